#include "core/lessons/KeyIntroduction.h"

#include "core/lessons/ExploredKeys.h"
#include "core/lessons/KeyPhrases.h"
#include "core/lessons/Lessons.h"
#include "core/texts/Phrases.h"
#include "platform/PacedWait.h"
#include "speech/Speech.h"

namespace mogura {

namespace {

constexpr int kSpaceBar = 32;
constexpr int kSmallLetterOffset = 32;  // 'a' - 'A'
constexpr int kMessageVoice = 1;
// How long a key's answer may sound before the next key is introduced, at the normal speed.
constexpr double kLongestAnswerSeconds = 10;
// The wait for a key is renewed as long as the player takes; it only bounds each sleep.
constexpr double kKeyWaitSeconds = 60;

} // namespace

KeyIntroduction::KeyIntroduction(Platform& platform, Speech& speech, CharacterSetKind set, QStringList keys,
                                 bool firstLesson)
    : m_platform(platform)
    , m_speech(speech)
    , m_set(set)
    , m_keys(std::move(keys))
    , m_firstLesson(firstLesson)
{
}

void KeyIntroduction::run()
{
    for (const QString& key : m_keys) {
        introduce(key);
        if (m_abandoned)
            return;
    }
}

void KeyIntroduction::introduce(const QString& key)
{
    // A beginner hears once, before the first key, how the fingers move: the places that follow say
    // rows and columns of the finger, not steps across the board.
    const QString before = m_firstLesson && key == m_keys.first() ? phrases::kColumnsSlant : QString();
    m_wanted = key;
    m_wrongTries = 0;
    m_instruction = phrases::characterPlace(m_set, key) + phrases::kPressIt;
    say(before + m_instruction);
    m_waitingForKey = true;
    while (m_waitingForKey && !m_abandoned)
        waitWhile(m_platform, kKeyWaitSeconds, [this] { return m_waitingForKey && !m_abandoned; });
    waitForEndOfSpeech();
}

bool KeyIntroduction::isWanted(int code) const
{
    const int wanted = codeOfCharacter(m_wanted);
    return code == wanted || (m_set == CharacterSetKind::Alphabet && code == wanted + kSmallLetterOffset);
}

void KeyIntroduction::onKey(int code)
{
    if (!m_waitingForKey)
        return;
    if (code == kSpaceBar) {
        say(m_instruction);
    } else if (isWanted(code)) {
        m_waitingForKey = false;
        say(phrases::kRight);
    } else if (++m_wrongTries >= LessonRules::kTriesPerKey) {
        m_waitingForKey = false;
        say(phrases::characterPlace(m_set, m_wanted) + phrases::kMovingOn);
    } else {
        say(phrases::wayToCharacter(m_set, code, m_wanted));
    }
}

void KeyIntroduction::say(const QString& text)
{
    m_speech.stop();
    m_speech.speak(kMessageVoice, text);
    emit said(text);
}

void KeyIntroduction::waitForEndOfSpeech()
{
    waitWhile(m_platform, kLongestAnswerSeconds * m_speech.timeScale(),
              [this] { return !m_abandoned && m_speech.speaking(); });
}

} // namespace mogura
