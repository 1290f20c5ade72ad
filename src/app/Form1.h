#pragma once

#include "app/Screen.h"

namespace mogura {

// The main screen: the menu, the character-set switch and the high-score table.
class Form1 final : public Screen {
    Q_OBJECT
public:
    Form1();
};

} // namespace mogura
