#pragma once

#include "core/game/CharacterSets.h"
#include "core/scores/HighScores.h"
#include "core/texts/StatusMessages.h"
#include "screens/Screen.h"

#include <array>
#include <functional>
#include <memory>

class QLabel;

namespace mogura {

class HighScoreTable;
class LiveSettings;
class RandomSource;
class RecordKeeper;
class Speech;

// The main screen: the menu, the character-set switch, and the high-score table, shown and read
// out every time the screen comes back. Its commands come from keys (in either keyboard mode) and
// from clicks on the framed labels.
class MainScreen final : public Screen {
    Q_OBJECT
public:
    MainScreen(Platform& platform, Speech& speech, HighScoreTable& scores, RandomSource& random,
               RecordKeeper& records);

    CharacterSetKind characterSet() const { return m_characterSet; }
    // The settings the settings screen changes; without them its key and label do nothing.
    void setLiveSettings(LiveSettings* settings) { m_liveSettings = settings; }

    // A line of our own in the free strip at the bottom: what went wrong (saving, a damaged file,
    // speech) or where the high-score file was made, by the order of StatusMessages. It exists only
    // while it has something to say.
    QString statusText() const;
    StatusMessages& statusMessages() { return m_status; }
    // A sentence said once, before the menu of the first opening (the status line shows the details).
    void tellOnFirstOpening(const QString& sentence) { m_firstOpeningNotice = sentence; }
    void showStatusMessages();

    // The utterance of the last activation.
    const QString& announcement() const { return m_announcement; }

protected:
    void onLoad() override;
    void onActivate() override;
    void onKeyPress(int code) override;
    void onCloseRequested() override;

private:
    void buildControls();
    void showScores();
    void noteLoad(const ScoreFile::LoadNotes& notes);
    // Shows on the status line how a save or clear went; failure is the text for a failed one.
    void noteWrite(bool written, const QString& failure);
    void noteRecordWrite(bool written, const filecare::FileError& failure, const QString& keptDamagedCopy);

    void applyVoices();
    void switchCharacterSet(bool longMessages);
    void startGame(bool practice = false);
    void showHelp();
    void showReport();
    void showLessons();
    void showSettings();
    void clearScores();
    void leaveAndShow(std::unique_ptr<Screen> screen);
    void sayGoodbye();
    // Runs a command unless another one is still in its pause.
    template <typename Command>
    void runCommand(Command&& command);

    Speech& m_speech;
    HighScoreTable& m_scores;
    RandomSource& m_random;
    RecordKeeper& m_records;
    LiveSettings* m_liveSettings = nullptr;
    CharacterSetKind m_characterSet = CharacterSetKind::Alphabet;
    bool m_commandRunning = false;
    bool m_goodbyeShown = false;
    // The report asked for a practice round: the next activation starts it instead of the menu.
    bool m_practiceRequested = false;
    // The first command given while the screen waited for the screen reader: it runs when the wait
    // has ended, instead of the menu.
    std::function<void()> m_commandFromLeadIn;
    QString m_announcement;
    StatusMessages m_status;
    // Said before the next menu: that the high-score file was found damaged, or its bytes kept.
    QString m_toldBeforeMenu;
    QString m_firstOpeningNotice;
    // The damage found in the file has been told, and its bytes are not yet kept.
    bool m_damageTold = false;

    QLabel* m_characterSetButton = nullptr;
    QLabel* m_helpButton = nullptr;
    QLabel* m_startButton = nullptr;
    QLabel* m_endButton = nullptr;
    QLabel* m_clearButton = nullptr;
    QLabel* m_reportButton = nullptr;
    QLabel* m_lessonButton = nullptr;
    QLabel* m_settingsButton = nullptr;
    QLabel* m_tableHeading = nullptr;
    // Ranks 1-10. The table's eleventh row is never shown (docs/kept-on-purpose.md).
    static constexpr int kShownRows = kScoreRows - 1;
    std::array<QLabel*, kShownRows> m_rankLabels{};
    std::array<QLabel*, kShownRows> m_scoreLabels{};
    std::array<QLabel*, kShownRows> m_dateLabels{};
    std::array<QLabel*, kShownRows> m_timeLabels{};
    // Made when there is something to say, and gone while there is not.
    QLabel* m_statusLine = nullptr;
};

} // namespace mogura
