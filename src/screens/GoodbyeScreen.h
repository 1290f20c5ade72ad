#pragma once

#include "screens/Screen.h"

class QLabel;

namespace mogura {

class Speech;

// The goodbye screen: says "さようなら", pauses about a second and ends the program. It is the only way
// the program ends.
class GoodbyeScreen final : public Screen {
    Q_OBJECT
public:
    GoodbyeScreen(Platform& platform, Speech& speech);

protected:
    void onActivate() override;
    // Closing it only cuts the pause short: the program still ends, with no Unload handler.
    void onCloseRequested() override {}

private:
    Speech& m_speech;
    QLabel* m_goodbyeLabel = nullptr;
};

} // namespace mogura
