#pragma once

#include "app/Screen.h"
#include "scores/HighScores.h"

class QLabel;

namespace mogura {

// The clear-scores screen: announces the clearing, empties the high-score file, pauses two seconds
// and closes; the main screen then reloads and reads out the empty table. When the file cannot be
// cleared, that is said after the first sentence, and the screen stays until it has been said.
class Form5 final : public Screen {
    Q_OBJECT
public:
    explicit Form5(ScoreFile& scoreFile);
    static QString spokenMessage();
    // Said after the first sentence when the clearing fails, and shown on the main screen.
    static QString failureMessage();

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;

private:
    ScoreFile& m_scoreFile;
    QLabel* Label1 = nullptr;
};

} // namespace mogura
