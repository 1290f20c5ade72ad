#pragma once

#include "app/Screen.h"
#include "app/StatusMessages.h"
#include "scores/HighScores.h"

#include <array>
#include <memory>

class QFrame;
class QLabel;

namespace mogura {

// The main screen: the menu, the character-set switch, and the high-score table, whose working copy
// is the captions of the columns lbl得点, lbl日付 and lbl時刻.
class Form1 final : public Screen {
    Q_OBJECT
public:
    explicit Form1(ScoreFile scoreFile);

    // The table as the captions hold it, and back.
    ScoreRows scoreRows() const;
    void setScoreRows(const ScoreRows& rows);
    // Load and Save of the high-score file, through the captions.
    void LoadScores();
    bool SaveScores();
    ScoreFile& scoreFile() { return m_scoreFile; }
    // A game's result entered into the table as the file holds it now (see ScoreFile::enterResult);
    // the captions then show that table.
    ScoreFile::Entry enterScore(int score, const QString& date, const QString& time);

    // A line of our own in the free strip at the bottom: what went wrong (saving, a damaged file,
    // speech) or where the high-score file was made, by the order of StatusMessages.
    QString statusText() const;

    // The fixed texts the main screen speaks, in the order a player usually hears them.
    static QStringList spokenPhrases();

    // The utterance of the last activation.
    const QString& announcement() const { return Announcement; }

protected:
    void onLoad() override;
    void onActivate() override;
    void onKeyPress(int code) override;
    void onCloseRequested() override;

private:
    void buildControls();
    // Shows on the status line how a save or clear went; failure is the text for a failed one.
    void noteWrite(bool written, const QString& failure);
    void showStatusMessages();

    QString composeAnnouncement() const;
    void switchCharacterSet(bool longMessages);
    void startGame(bool keyForm);
    void showHelp();
    void clearScores();
    void leaveAndShow(std::unique_ptr<Screen> screen);
    void sayGoodbye();
    // Runs a command unless another one is still in its pause.
    template <typename Command>
    void runCommand(Command&& command);

    ScoreFile m_scoreFile;
    bool m_commandRunning = false;
    bool m_goodbyeShown = false;
    QString Announcement;
    StatusMessages m_status;
    // Said before the next menu: that the high-score file was found damaged, or its bytes kept.
    QString m_toldBeforeMenu;
    // The damage found in the file has been told, and its bytes are not yet kept.
    bool m_damageTold = false;

    QLabel* lbl切り替え = nullptr;
    QLabel* lblヘルプ = nullptr;
    QLabel* lbl開始 = nullptr;
    QLabel* lbl終了 = nullptr;
    QLabel* lblクリア = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label4 = nullptr;
    std::array<QLabel*, 10> lbl順位{};
    std::array<QLabel*, kScoreRows> lbl得点{};
    std::array<QLabel*, kScoreRows> lbl日付{};
    std::array<QLabel*, kScoreRows> lbl時刻{};
    QLabel* lblStatus = nullptr;
};

} // namespace mogura
