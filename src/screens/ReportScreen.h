#pragma once

#include "core/game/CharacterSets.h"
#include "screens/Screen.h"

#include <QStringList>

class QLabel;

namespace mogura {

class RecordKeeper;
class Speech;

// The report screen ("成績"): shows and says what the record of play tells about the current
// character set (its weakest characters first, its fastest, whether the player is getting faster, and
// the lessons reached), then waits ten seconds for a key and closes by itself. Its keys: P starts a practice round of the weak
// characters (the main screen plays it), C then Y clears the record, space or a click on ＯＫ closes
// it at any time; other keys are ignored.
class ReportScreen final : public Screen {
    Q_OBJECT
public:
    ReportScreen(Platform& platform, Speech& speech, RecordKeeper& records, CharacterSetKind characters);

    // The text shown, one line under another.
    QString shownText() const;

    static constexpr double kKeyWaitSeconds = 10;

signals:
    // The player asked for a practice round; the screen has closed.
    void practiceRequested();

protected:
    void onActivate() override;
    void onKeyPress(int code) override;
    void onUnload() override;

private:
    void readRecord();
    void show(const QStringList& lines);
    void say(const QString& text);
    void askToClear();
    void answerToClear(bool clear);
    // Returns once speech has ended and no key has been pressed for the key wait, or the screen closes.
    void waitForQuiet();

    Speech& m_speech;
    RecordKeeper& m_records;
    const CharacterSetKind m_characters;
    QStringList m_reportLines;
    bool m_confirmingClear = false;
    // Counts what the screen has said: a key that says something new restarts the waits.
    int m_utterances = 0;

    QLabel* m_reportText = nullptr;
    QLabel* m_okButton = nullptr;
};

} // namespace mogura
