/*
 * Runs the lesson screen for one character set: each activation says a pending announcement (the
 * next lesson's opening or the last drill's result), other keys are answered by name, and space
 * runs the lesson. startLesson runs a KeyIntroduction to its end, says the sentence before the
 * drill and waits on it, then playDrill shows a GameScreen and takes its result from the finished
 * signal. judgeDrill records a pass and builds the next m_announcement, which onActivate says when
 * the screen comes back. The flags m_lessonRunning, m_drillPlayed, m_resultOwed and
 * m_startFromLeadIn carry state between key handling and activation, and m_introduction is set
 * only while an introduction runs, so keys and unloading reach it.
 */
#include "screens/LessonScreen.h"

#include "core/game/RandomSource.h"
#include "core/lessons/ExploredKeys.h"
#include "core/lessons/KeyIntroduction.h"
#include "core/lessons/KeyPhrases.h"
#include "core/lessons/Lessons.h"
#include "core/texts/Phrases.h"
#include "core/record/RecordKeeper.h"
#include "platform/PacedWait.h"
#include "screens/GameScreen.h"
#include "screens/KeyCode.h"
#include "screens/Look.h"
#include "speech/Speech.h"

#include <QLabel>

#include <algorithm>
#include <utility>

namespace mogura {

namespace {

// Codes that onKeyPress compares against: Escape unloads the screen and space starts the lesson.
constexpr int kEscape = 27;
constexpr int kSpaceBar = 32;
// The longest the screen waits for a sentence before the drill to end, at the normal speed.
constexpr double kLongestSentenceSeconds = 10;

// What a key that types no character is called; a function key by its number.
QString keyWithoutCharacterSentence(int key)
{
    using phrases::NamedKey;
    // Function keys are numbered from 1, so Key_F1 + 2 gives functionKeySentence(3); a function
    // key at or past kFunctionKeys above F1 falls through to the switch and is named Other.
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + phrases::kFunctionKeys)
        return phrases::functionKeySentence(key - Qt::Key_F1 + 1);
    // The immediately invoked lambda turns the key into a const NamedKey; several Qt keys share
    // one name, e.g. Henkan and Mode_switch both read as Henkan, and any key not listed is Other.
    const auto named = [&]() -> NamedKey {
        switch (key) {
        case Qt::Key_Shift: return NamedKey::Shift;
        case Qt::Key_Control: return NamedKey::Control;
        case Qt::Key_Alt: return NamedKey::Alt;
        case Qt::Key_CapsLock: return NamedKey::CapsLock;
        // The jp layout's Caps Lock key sends Eisu_toggle.
        case Qt::Key_Eisu_toggle:
        case Qt::Key_Eisu_Shift: return NamedKey::Eisu;
        case Qt::Key_Hiragana_Katakana:
        case Qt::Key_Hiragana:
        case Qt::Key_Katakana:
        case Qt::Key_Romaji: return NamedKey::Kana;
        case Qt::Key_Henkan:
        case Qt::Key_Mode_switch: return NamedKey::Henkan;
        case Qt::Key_Muhenkan: return NamedKey::Muhenkan;
        case Qt::Key_Zenkaku_Hankaku:
        case Qt::Key_Zenkaku:
        case Qt::Key_Hankaku:
        case Qt::Key_Kanji: return NamedKey::ZenkakuHankaku;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return NamedKey::Tab;
        case Qt::Key_Delete: return NamedKey::Delete;
        case Qt::Key_Insert: return NamedKey::Insert;
        case Qt::Key_Home: return NamedKey::Home;
        case Qt::Key_End: return NamedKey::End;
        case Qt::Key_PageUp: return NamedKey::PageUp;
        case Qt::Key_PageDown: return NamedKey::PageDown;
        case Qt::Key_Up: return NamedKey::Up;
        case Qt::Key_Down: return NamedKey::Down;
        case Qt::Key_Left: return NamedKey::Left;
        case Qt::Key_Right: return NamedKey::Right;
        default: return NamedKey::Other;
        }
    }();
    return phrases::namedKeySentence(named);
}

} // namespace

LessonScreen::LessonScreen(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
                           RecordKeeper& records, CharacterSetKind characters)
    : Screen(QStringLiteral("レッスン"), platform)
    , m_speech(speech)
    , m_random(random)
    , m_scores(scores)
    , m_records(records)
    , m_characters(characters)
{
    setObjectName(QStringLiteral("Form7"));
    // The rectangle is in twips and makeLabel converts it to pixels; word wrap lets a long
    // announcement fill the box.
    m_text = makeLabel(this, QStringLiteral("lblレッスン"), QString(), QRect(435, 195, 10005, 6105),
                       {kBodyFont, 18, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
    m_text->setWordWrap(true);
    const int lessons = static_cast<int>(lessonsOf(m_characters).size());
    // Starts at the first lesson not yet passed, clamped to the last: with 8 lessons and 8 passed,
    // m_lesson is 7, so the last lesson is offered again.
    m_lesson = std::min(m_records.lessonsPassed(m_characters), lessons - 1);
    // Built once here and rebuilt only after a drill, so every activation before then says the
    // same opening.
    m_announcement = opening();
}

LessonScreen::~LessonScreen() = default;

QString LessonScreen::shownText() const
{
    return m_text->text();
}

QString LessonScreen::opening() const
{
    // Only when every lesson is passed is the opening prefixed with kAllLessonsPassed; the title
    // is 1-based, so m_lesson 0 reads as lesson 1.
    const QString allPassed = m_records.lessonsPassed(m_characters) >= static_cast<int>(lessonsOf(m_characters).size())
                                  ? phrases::kAllLessonsPassed
                                  : QString();
    return allPassed + phrases::lessonTitle(m_lesson + 1)
           + phrases::newKeysSentence(m_characters, lessonsOf(m_characters)[static_cast<size_t>(m_lesson)])
           + phrases::kLessonScreenKeys;
}

void LessonScreen::onActivate()
{
    // Speech is reopened on this window on each activation, because playDrill and onUnload close
    // it.
    m_speech.open(winId());
    m_speech.applyVoice(1, 80, 170);
    m_speech.stop();
    // The text is shown at once, even when the lead-in wait is cut short and the announcement is
    // never spoken.
    m_text->setText(m_announcement);
    // A key during the wait for the screen reader acts at once, and the announcement is then not said;
    // but a drill's result is always said, and keys explored meanwhile are answered after it.
    m_resultOwed = std::exchange(m_drillPlayed, false);
    // waitForLeadIn returns false when a key ended the wait early; if that key was space, the
    // lesson starts here, from the activation, instead of inside onKeyPress.
    if (waitForLeadIn()) {
        say(m_announcement);
        for (const QString& answer : std::exchange(m_answersAfterResult, {}))
            m_speech.speakAfter(1, answer);
    } else if (std::exchange(m_startFromLeadIn, false) && !isClosing()) {
        startLesson();
    }
}

void LessonScreen::answerExplored(const QString& answer)
{
    // While a result is owed and the lead-in still runs, the answer is queued for onActivate to
    // say after the result; while the result is being spoken, the answer follows it.
    if (m_resultOwed && inLeadIn()) {
        m_answersAfterResult << answer;
        return;
    }
    if (m_resultOwed && m_speech.speaking()) {
        m_speech.speakAfter(1, answer);
        return;
    }
    // Otherwise nothing is owed any more: the lead-in ends and say stops any speech, so the answer
    // replaces it.
    m_resultOwed = false;
    endLeadIn();
    say(answer);
}

void LessonScreen::say(const QString& text)
{
    // The label always holds the last text said, which is what shownText reports; stopping first
    // makes the new text replace speech already under way.
    m_text->setText(text);
    m_speech.stop();
    m_speech.speak(1, text);
}

bool LessonScreen::onKeyWithoutCharacter(int qtKey)
{
    // Returning false leaves the key unhandled while a lesson runs; otherwise it is named and
    // reported as handled.
    if (m_lessonRunning)
        return false;
    answerExplored(keyWithoutCharacterSentence(qtKey));
    return true;
}

void LessonScreen::onKeyPress(int code)
{
    // Escape is checked first so that it leaves even in the middle of an introduction; other keys
    // go to a running introduction before anything else.
    if (code == kEscape) {
        unload();
    } else if (m_introduction) {
        m_introduction->onKey(code);
    } else if (m_lessonRunning) {
        // With no introduction but a lesson running, the sentence before the drill is being spoken
        // or the drill runs, and keys are dropped.
        return;  // the sentence before the drill
    } else if (code == kSpaceBar) {
        // Started in the announcement's place once the wait for the screen reader has ended.
        if (inLeadIn()) {
            // Here space only sets the flag and ends the lead-in; onActivate, still in its wait,
            // then starts the lesson in the announcement's place.
            m_startFromLeadIn = true;
            endLeadIn();
        } else {
            startLesson();
        }
    } else {
        answerExplored(phrases::exploredKey(m_characters, code));
    }
}

void LessonScreen::startLesson()
{
    // Set first, so that space and non-character keys are refused until the drill is over.
    m_lessonRunning = true;
    // A romaji lesson brings in its new letter keys as the alphabet's lessons do, then its syllables.
    const bool romaji = m_characters == CharacterSetKind::Romaji;
    // The last argument is true only for the first lesson.
    m_introduction = std::make_unique<KeyIntroduction>(platform(), m_speech,
                                                       romaji ? CharacterSetKind::Alphabet : m_characters,
                                                       keysIntroducedBy(m_characters, m_lesson), m_lesson == 0);
    // Each sentence the introduction says also appears on the label.
    connect(m_introduction.get(), &KeyIntroduction::said, m_text, &QLabel::setText);
    // run returns only when the introduction ends; abandoned() tells whether it was left, e.g. by
    // onUnload, and resetting the pointer stops onKeyPress from forwarding keys to it.
    m_introduction->run();
    const bool introduced = !m_introduction->abandoned();
    m_introduction.reset();
    if (!introduced || isClosing())
        return;
    // Only a romaji lesson says its spellings before kDrillComing.
    const QStringList spellings = romaji ? phrases::lessonSpellings(lessonsOf(m_characters)[static_cast<size_t>(m_lesson)])
                                         : QStringList();
    say(spellings.join(QString()) + phrases::kDrillComing);
    // The wait limit grows with the spellings and the speech time scale: with two spellings and a
    // scale of 1 it is 10 × 3 = 30 s, and it ends sooner once speech stops or the screen closes.
    waitWhile(platform(), kLongestSentenceSeconds * static_cast<double>(1 + spellings.size()) * m_speech.timeScale(),
              [this] { return !isClosing() && m_speech.speaking(); });
    if (isClosing())
        return;
    const std::optional<PlayedGame> drill = playDrill();
    // Set even when the drill was left early, so that the next activation's announcement (then the
    // rebuilt opening) is owed too and no key cuts it.
    m_drillPlayed = true;
    if (drill)
        judgeDrill(*drill);
    else
        m_announcement = opening();
    m_lessonRunning = false;
}

std::optional<PlayedGame> LessonScreen::playDrill()
{
    Round round;
    round.practice = true;
    round.drill = true;
    // The random source is reseeded from the platform clock before drillCharacters draws this
    // lesson's drill characters.
    m_random.reseedFromClock(platform().clock());
    round.firstCharacters = drillCharacters(m_characters, m_lesson, m_random);
    auto game = std::make_unique<GameScreen>(platform(), m_speech, m_random, m_scores, m_records, m_characters,
                                             std::move(round));
    std::optional<PlayedGame> played;
    // The lambda writes the local by reference; played stays nullopt unless the game emits
    // finished before showModally returns, which the header describes as the player leaving early.
    connect(game.get(), &GameScreen::finished, this, [&played](const PlayedGame& game) { played = game; });
    // The lesson's voice must not talk on over the game's window.
    m_speech.silence();
    m_speech.close();
    showModally(std::move(game));
    return played;
}

void LessonScreen::judgeDrill(const PlayedGame& drill)
{
    const DrillResult result = drillResult(drill);
    // A pass is recorded and the lesson advanced, clamped to the last; kNextLesson is added only
    // while lessons remain, e.g. passing the last of 5 leaves m_lesson at 4, and opening then adds
    // kAllLessonsPassed.
    if (result.passed()) {
        m_records.passLesson(m_characters, m_lesson);
        const int lessons = static_cast<int>(lessonsOf(m_characters).size());
        m_lesson = std::min(m_lesson + 1, lessons - 1);
        const bool more = m_records.lessonsPassed(m_characters) < lessons;
        m_announcement = phrases::kLessonPassed + (more ? phrases::kNextLesson : QString()) + opening();
        return;
    }
    // A failed drill with fewer rights than kRightsToPass is reported by its count of rights and
    // turns; a failure with enough rights is reported as too slow.
    QString why = result.rights < LessonRules::kRightsToPass ? phrases::drillRightsSentence(result.rights, result.turns)
                                                             : phrases::kTooSlow;
    m_announcement = why + phrases::kLessonAgain + opening();
}

void LessonScreen::onUnload()
{
    // Abandoning a running introduction lets its run() return, and startLesson then stops instead
    // of going on to the drill.
    if (m_introduction)
        m_introduction->abandon();
    m_speech.silence();
    m_speech.close();
}

} // namespace mogura
