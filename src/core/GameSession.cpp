#include "core/GameSession.h"

#include "core/HighScoreTable.h"
#include "core/Phrases.h"
#include "core/RandomSource.h"
#include "platform/PacedWait.h"
#include "speech/Speech.h"

#include <QDateTime>

#include <algorithm>

namespace mogura {

namespace {

constexpr int kSpaceBar = 32;
constexpr int kSmallLetterOffset = 32;  // 'a' - 'A'

// The voices of a game: the prompts, the marks, and the rest.
struct Voice {
    int voice, pitch, speed;
};
constexpr Voice kGameVoice1{1, 150, 240};
constexpr Voice kGameVoice0{0, 120, 220};
constexpr Voice kPromptVoice{1, 110, 180};
constexpr Voice kMarkVoice{1, 130, 230};

void apply(Speech& speech, const Voice& v)
{
    speech.applyVoice(v.voice, v.pitch, v.speed);
}

} // namespace

GameSession::GameSession(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
                         CharacterSetKind characters)
    : m_platform(platform)
    , m_speech(speech)
    , m_random(random)
    , m_scores(scores)
    , m_characters(characterSet(characters))
    , m_lettersInEitherCase(characters == CharacterSetKind::Alphabet)
{
}

void GameSession::applyVoices()
{
    apply(m_speech, kGameVoice1);
    apply(m_speech, kGameVoice0);
}

void GameSession::play(double firstWordsNotBefore)
{
    m_firstWordsNotBefore = firstWordsNotBefore;
    applyVoices();
    m_scores.keepInMemory();
    m_score = 0;
    m_correctPoints = 0;
    m_random.reseedFromClock(m_platform.clock());
    m_deduction = 0;
    m_speech.stop();
    for (int turn = 1; turn <= kTurns; ++turn) {
        m_answered = false;
        playTurn(turn);
        if (m_abandoned)
            return;
    }
    finish();
}

void GameSession::playTurn(int& turn)
{
    m_drawnIndex = static_cast<int>(m_random.nextUniform() * m_characters.size) + 1;
    m_drawnCharacter = m_characters.character(m_drawnIndex);
    m_usedCharacters[turn] = m_drawnCharacter;
    for (int earlier = 1; earlier < turn; ++earlier) {
        if (m_usedCharacters[earlier] == m_drawnCharacter) {
            --turn;  // the game's loop raises it again: this turn is drawn anew
            return;
        }
    }
    emit characterDrawn(m_drawnCharacter);
    if (m_platform.clock() < m_firstWordsNotBefore) {
        m_answered = true;  // no key is judged before its prompt
        pause(m_platform, m_firstWordsNotBefore - m_platform.clock(), [this] { return m_abandoned; });
        m_answered = false;
        if (m_abandoned)
            return;
    }

    m_speech.stop();
    apply(m_speech, kPromptVoice);
    m_speech.speak(kPromptVoice.voice, m_characters.prompts[m_drawnIndex]);
    if (!waitForEndOfPrompt() || !waitForAnswer())
        return;
    m_speech.stop();
    if (m_turnResult == TurnResult::Right)
        speakMark(phrases::kRight);
    else if (m_turnResult == TurnResult::Wrong)
        speakMark(phrases::kWrong);
}

bool GameSession::waitForEndOfPrompt()
{
    m_referenceTime = nearestLong(m_platform.clock());
    PacedWait wait(m_platform, kPromptEndWaitSeconds * m_speech.timeScale());
    bool promptEnded = false;
    while (wait.running()) {
        wait.pump();
        if (m_abandoned)
            return false;
        if (!m_speech.speaking()) {
            wait.markSpeechEnd();
            promptEnded = true;
            break;
        }
    }
    // If the prompt is still sounding when the wait runs out, the delay counts from that moment:
    // the end of an earlier prompt would have nothing to do with this turn.
    if (!promptEnded)
        wait.markSpeechEnd();
    m_referenceTime = nearestLong(m_referenceTime + wait.speechEnd() - wait.start());
    return true;
}

bool GameSession::waitForAnswer()
{
    PacedWait wait(m_platform, kAnswerWaitSeconds);
    while (!m_answered && wait.running()) {
        wait.pump();
        if (m_abandoned)
            return false;
    }
    return true;
}

void GameSession::speakMark(const QString& mark)
{
    apply(m_speech, kMarkVoice);
    m_speech.speak(kMarkVoice.voice, mark);
    m_turnResult = TurnResult::None;
    pause(m_platform, kMarkPauseSeconds, [this] { return m_abandoned; });
    m_speech.stop();
}

void GameSession::onAnswerKey(int code)
{
    if (code == kSpaceBar)
        return;
    m_speech.stop();
    if (m_answered)
        return;
    m_answered = true;
    const int rightCode = m_characters.code(m_drawnIndex);
    const bool right = code == rightCode || (m_lettersInEitherCase && code == rightCode + kSmallLetterOffset);
    const std::int32_t keyTime = nearestLong(m_platform.clock());
    if (right) {
        m_turnResult = TurnResult::Right;
        m_correctPoints += kPointsForRightKey;
        emit correctPointsChanged(m_correctPoints);
        // Rounding both ends to whole seconds can put a key just before the prompt's rounded end;
        // a right key never earns more than its ten points.
        m_deduction += std::max(0, keyTime - m_referenceTime);
    } else {
        m_turnResult = TurnResult::Wrong;
        m_deduction += kPointsForWrongKey;
    }
    m_score = m_correctPoints - m_deduction;
    emit deductionAndScoreChanged(m_deduction, m_score);
}

void GameSession::finish()
{
    const HighScoreTable::Entry entry = m_scores.enter(m_score, QDateTime::currentDateTime());
    m_speech.speak(0, phrases::resultSentence(m_score, entry.rank, entry.saved));
    pause(m_platform, kResultPauseSeconds, [this] { return m_abandoned; });
    // The game's window stays until the result has been said whole: leaving it silences the voice.
    waitWhile(m_platform, kLongestResultSeconds, [this] { return !m_abandoned && m_speech.speaking(); });
}

} // namespace mogura
