#pragma once

#include "screens/Screen.h"

class QLabel;

namespace mogura {

class Speech;

// The help screen: shows the rules and reads them aloud, then closes by itself; space or a click on
// "ＯＫ" closes it earlier.
class HelpScreen final : public Screen {
    Q_OBJECT
public:
    HelpScreen(Platform& platform, Speech& speech);

    // The text shown (with its line breaks) at the last activation.
    const QString& shownText() const { return m_shownText; }

protected:
    void onActivate() override;
    void onKeyPress(int code) override;
    void onUnload() override;

private:
    void waitForEndOfSpeech();

    Speech& m_speech;
    QString m_shownText;

    QLabel* m_helpText = nullptr;
    QLabel* m_okButton = nullptr;
};

} // namespace mogura
