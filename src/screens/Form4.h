#pragma once

#include "app/Screen.h"

class QLabel;

namespace mogura {

// The goodbye screen: says "さようなら", pauses about a second and ends the program. It is the only way
// the program ends.
class Form4 final : public Screen {
    Q_OBJECT
public:
    Form4();
    static QString spokenWord();

protected:
    void onActivate() override;
    // Closing it only cuts the pause short: the program still ends, with no Unload handler.
    void onCloseRequested() override {}

private:
    QLabel* Label1 = nullptr;
};

} // namespace mogura
