#pragma once

#include "core/game/CharacterSets.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace mogura {

class Platform;
class Speech;

// The first part of a lesson: its new keys brought in one after another. Each key's place is said and
// the player is asked to press it; a wrong key is answered with the way from it to the wanted key and
// the player tries again; after five wrong tries the place is said once more with the news that the
// lesson moves on, and it does. Space says the current instruction again. The first lesson says first,
// once, that each finger keeps to its own slanted column. Nothing is judged into the record.
//
// run() works inside paced waits, so keys arrive through onKey() while it runs.
class KeyIntroduction : public QObject {
    Q_OBJECT
public:
    KeyIntroduction(Platform& platform, Speech& speech, CharacterSetKind set, QStringList keys,
                    bool firstLesson = false);

    // Introduces every key; returns when done, or at once when abandoned.
    void run();
    // A key as a code page 932 code.
    void onKey(int code);
    void abandon() { m_abandoned = true; }
    bool abandoned() const { return m_abandoned; }

signals:
    // Each sentence as it is said, to be shown.
    void said(const QString& text);

private:
    void introduce(const QString& key);
    bool isWanted(int code) const;
    void say(const QString& text);
    void waitForEndOfSpeech();

    Platform& m_platform;
    Speech& m_speech;
    const CharacterSetKind m_set;
    const QStringList m_keys;
    const bool m_firstLesson;
    QString m_wanted;
    QString m_instruction;
    bool m_waitingForKey = false;
    int m_wrongTries = 0;
    bool m_abandoned = false;
};

} // namespace mogura
