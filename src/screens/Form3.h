#pragma once

#include "app/Screen.h"

#include <array>

class QLabel;

namespace mogura {

// The help screen: shows the rules and reads them aloud, then closes by itself; space or a click on
// "ＯＫ" closes it earlier.
class Form3 final : public Screen {
    Q_OBJECT
public:
    Form3();

    // The help as it is spoken.
    static QString spokenHelp();

    // The display text (with its line breaks) and the spoken text of the last activation.
    const QString& announcement() const { return Announcement; }
    const QString& helpSpeech() const { return HelpSpeech; }

protected:
    void onActivate() override;
    void onKeyPress(int code) override;
    void onUnload() override;

private:
    void fillHelpLines();
    void waitForEndOfSpeech();

    std::array<QString, 12> HelpLines;
    std::array<QString, 12> HelpBreaks;
    QString Announcement;
    QString HelpSpeech;

    QLabel* lbl説明 = nullptr;
    QLabel* Label1 = nullptr;
};

} // namespace mogura
