#pragma once

#include "core/game/GameSession.h"
#include "screens/Screen.h"

class QLabel;

namespace mogura {

class HighScoreTable;
class RandomSource;
class RecordKeeper;
class Speech;

// The game screen: shows the drawn character in very large type and the three counters, and hands
// every key to the game session, which plays the whole game when the screen is activated. The
// window takes the keys itself: no control on it takes the focus or can be typed into.
class GameScreen final : public Screen {
    Q_OBJECT
public:
    GameScreen(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
               RecordKeeper& records, CharacterSetKind characters, Round round = {});

signals:
    // The round was played to its end (not left early): its judged turns.
    void finished(const PlayedGame& played);

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;
    void onKeyPress(int code) override;

private:
    // A counter: its caption drawn on the window and its value in a label, which a screen reader
    // reads as one object ("得点 82").
    struct Counter {
        QString name;
        QLabel* value = nullptr;
    };
    Counter makeCounter(const QString& designedName, const QString& caption, const QRect& captionTwips,
                        const QRect& valueTwips);
    static void showValue(Counter& counter, int value);
    void buildControls(CharacterSetKind characters);

    Speech& m_speech;
    // How long a drill's window stays quiet before its first prompt (see GameScreen.cpp).
    const double m_firstPromptPause;
    GameSession m_session;

    void showDrawn(const QString& drawn);
    void showKeysTyped(const QString& keys);

    QLabel* m_characterLabel = nullptr;
    // The romaji set: the keys typed so far in the turn, under the syllable.
    QLabel* m_keysTypedLabel = nullptr;
    Counter m_correctPoints;
    Counter m_deduction;
    Counter m_score;
};

} // namespace mogura
