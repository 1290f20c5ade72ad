#pragma once

#include "core/GameSession.h"
#include "screens/Screen.h"

#include <QLineEdit>

class QFrame;
class QLabel;

namespace mogura {

class HighScoreTable;
class RandomSource;
class Speech;

// The hidden text box that takes every key of a game.
class AnswerBox final : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void keyPressed(int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

// The game screen: shows the drawn character in very large type and the three counters, and
// hands every key to the game session, which plays the whole game when the screen is activated.
class GameScreen final : public Screen {
    Q_OBJECT
public:
    GameScreen(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
               CharacterSetKind characters);

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;

private:
    void buildControls();

    Speech& m_speech;
    GameSession m_session;

    QLabel* m_characterLabel = nullptr;
    QLabel* m_correctPointsCaption = nullptr;
    QLabel* m_correctPointsValue = nullptr;
    QLabel* m_deductionCaption = nullptr;
    QLabel* m_deductionValue = nullptr;
    QFrame* m_separator = nullptr;
    QLabel* m_scoreCaption = nullptr;
    QLabel* m_scoreValue = nullptr;
    AnswerBox* m_answerBox = nullptr;
};

} // namespace mogura
