#include "app/Form1.h"

namespace mogura {

Form1::Form1()
    : Screen(QStringLiteral("音声もぐらたたきゲーム"))
{
    setObjectName(QStringLiteral("Form1"));
}

} // namespace mogura
