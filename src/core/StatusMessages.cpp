/*
 * The earliest non-empty entry of m_texts is shown; with none, an empty string.
 */
#include "core/StatusMessages.h"

namespace mogura {

QString StatusMessages::shown() const
{
    for (const QString& text : m_texts) {
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace mogura
