#pragma once

#include "app/Screen.h"

#include <QLineEdit>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;

namespace mogura {

class Form1;
struct CharacterSet;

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

// The game screen: its Activate handler plays one whole game of ten turns, then FinishGame enters the
// score in the main screen's table and announces it.
class Form2 final : public Screen {
    Q_OBJECT
public:
    explicit Form2(Form1& mainScreen);

    // The fixed texts of a game: the prompts of both sets and the two marks.
    static QStringList spokenPhrases();

    // The key handler of the text box.
    void Text1_KeyPress(int code);

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;

private:
    void buildControls();
    void PlayAlphabetTurn();
    void PlayKanaTurn();
    void playTurn(const CharacterSet& set);
    // Each returns false when the game window was closed during the wait.
    bool waitForEndOfPrompt();
    bool waitForAnswer();
    void speakMark(const QString& mark);
    void FinishGame();
    void showCounters();

    Form1& m_mainScreen;

    std::int16_t DrawnIndex = 0;
    QString DrawnChar;
    std::array<QString, 11> UsedChars;
    std::array<QString, 224> PromptTable;
    std::int16_t Answered = 0;
    std::int16_t TurnResult = 0;
    std::int32_t KeyTime = 0;
    std::int32_t ReferenceTime = 0;
    QString ScoreMessage;
    QString RankMessage;
    QString RankText;

    QLabel* Label2 = nullptr;
    QLabel* lbl正解数3 = nullptr;
    QLabel* lbl正解数 = nullptr;
    QLabel* lbl減点3 = nullptr;
    QLabel* lbl減点 = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* lbl得点3 = nullptr;
    QLabel* lbl得点 = nullptr;
    AnswerBox* Text1 = nullptr;
};

} // namespace mogura
