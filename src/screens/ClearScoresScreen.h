#pragma once

#include "screens/Screen.h"

class QLabel;

namespace mogura {

class HighScoreTable;
class Speech;

// The clear-scores screen: announces the clearing, empties the high-score table, pauses two seconds
// and closes; the main screen then reads out the empty table. When the file cannot be cleared, that
// is said after the first sentence, and the screen stays until it has been said.
class ClearScoresScreen final : public Screen {
    Q_OBJECT
public:
    ClearScoresScreen(Platform& platform, Speech& speech, HighScoreTable& scores);

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;

private:
    Speech& m_speech;
    HighScoreTable& m_scores;
    QLabel* m_message = nullptr;
};

} // namespace mogura
