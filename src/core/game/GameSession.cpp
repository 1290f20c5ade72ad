#include "core/game/GameSession.h"

#include "core/game/RandomSource.h"
#include "core/lessons/ExploredKeys.h"
#include "core/lessons/KeyPhrases.h"
#include "core/record/RecordKeeper.h"
#include "core/scores/HighScoreTable.h"
#include "core/texts/Phrases.h"
#include "platform/PacedWait.h"
#include "speech/Speech.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mogura {

namespace {

constexpr int kSpaceBar = 32;
constexpr int kEscape = 27;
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

// The longest the key and the way said after a wrong key in practice may sound before the mark's
// pause starts.
constexpr double kLongestKeyAndWaySeconds = 10;

} // namespace

GameSession::GameSession(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
                         RecordKeeper& records, CharacterSetKind characters, Round round)
    : m_platform(platform)
    , m_speech(speech)
    , m_random(random)
    , m_scores(scores)
    , m_records(records)
    , m_characters(characterSet(characters))
    , m_lettersInEitherCase(characters == CharacterSetKind::Alphabet)
    , m_round(std::move(round))
{
    m_played.characters = characters;
    m_played.practice = m_round.practice;
    for (const QString& character : m_round.firstCharacters) {
        for (int index = 1; index <= m_characters.size; ++index) {
            if (m_characters.character(index) == character
                && (m_round.drill || !m_plannedIndices.contains(index)) && m_plannedIndices.size() < kTurns)
                m_plannedIndices.append(index);
        }
    }
}

void GameSession::applyVoices()
{
    apply(m_speech, kGameVoice1);
    apply(m_speech, kGameVoice0);
}

void GameSession::play(const std::function<void()>& waitForLeadIn)
{
    m_waitForLeadIn = waitForLeadIn;
    m_keyForPrompt = 0;
    applyVoices();
    // A practice score never enters the table.
    if (!m_round.practice)
        m_scores.keepInMemory();
    m_score = 0;
    m_correctPoints = 0;
    m_random.reseedFromClock(m_platform.clock());
    m_deduction = 0;
    m_played.turns.clear();
    m_speech.stop();
    for (int turn = 1; turn <= kTurns; ++turn) {
        playTurn(turn);
        if (m_abandoned)
            break;
    }
    if (!m_abandoned)
        finish();
    else if (!m_drillLeft)
        m_records.addGame(m_played);  // the turns judged count, also when the player left early
    m_phase = Phase::Over;
}

bool GameSession::draw(int turn)
{
    m_drawnIndex = turn <= m_plannedIndices.size() ? m_plannedIndices[turn - 1]
                                                    : static_cast<int>(m_random.nextUniform() * m_characters.size) + 1;
    m_drawnCharacter = m_characters.character(m_drawnIndex);
    m_usedCharacters[turn] = m_drawnCharacter;
    if (m_round.drill)
        return true;
    for (int earlier = 1; earlier < turn; ++earlier) {
        if (m_usedCharacters[earlier] == m_drawnCharacter)
            return false;
    }
    return true;
}

void GameSession::playTurn(int& turn)
{
    if (!draw(turn)) {
        --turn;  // the game's loop raises it again: this turn is drawn anew
        return;
    }
    m_turnResult = TurnResult::None;
    emit characterDrawn(m_drawnCharacter);
    if (const auto waitForLeadIn = std::exchange(m_waitForLeadIn, nullptr)) {
        m_phase = Phase::LeadIn;
        waitForLeadIn();
        if (m_abandoned)
            return;
    }

    m_phase = Phase::Prompt;
    m_speech.stop();
    apply(m_speech, kPromptVoice);
    m_speech.speak(kPromptVoice.voice, m_characters.prompts[m_drawnIndex]);
    if (!waitForEndOfPrompt() || !waitForAnswer())
        return;
    m_speech.stop();
    if (m_turnResult != TurnResult::None)
        speakMark();
}

bool GameSession::waitForEndOfPrompt()
{
    m_referenceTime = nearestLong(m_platform.clock());
    PacedWait wait(m_platform, kPromptEndWaitSeconds * m_speech.timeScale());
    if (const int key = std::exchange(m_keyForPrompt, 0))
        onAnswerKey(key);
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
    m_promptEnd = wait.speechEnd();
    m_referenceTime = nearestLong(m_referenceTime + wait.speechEnd() - wait.start());
    return true;
}

bool GameSession::waitForAnswer()
{
    m_phase = Phase::AnswerWait;
    PacedWait wait(m_platform, kAnswerWaitSeconds);
    while (m_turnResult == TurnResult::None && wait.running()) {
        wait.pump();
        if (m_abandoned)
            return false;
    }
    if (m_turnResult == TurnResult::None)
        record({m_drawnCharacter, TurnOutcome::Unanswered, {}, 0, false});
    return true;
}

void GameSession::speakMark()
{
    m_phase = Phase::Mark;
    const bool right = m_turnResult == TurnResult::Right;
    apply(m_speech, kMarkVoice);
    m_speech.speak(kMarkVoice.voice, right ? phrases::kRight : phrases::kWrong);
    // In practice the player hears where their finger was and the way from there to the wanted key,
    // and the pause starts after it.
    if (m_round.practice && !right) {
        m_speech.speakAfter(kMarkVoice.voice, phrases::pressedKeySentence(m_pressedCode)
                                                  + phrases::wayToCharacter(m_played.characters, m_pressedCode,
                                                                            m_drawnCharacter));
        waitWhile(m_platform, kLongestKeyAndWaySeconds * m_speech.timeScale(),
                  [this] { return !m_abandoned && m_speech.speaking(); });
    }
    pauseUnlessAbandoned(kMarkPauseSeconds);
    m_speech.stop();
}

void GameSession::pauseUnlessAbandoned(double seconds)
{
    pause(m_platform, seconds, [this] { return m_abandoned; });
}

void GameSession::onAnswerKey(int code)
{
    // A key that arrives after the window was closed is no longer part of the game.
    if (code == kSpaceBar || m_abandoned)
        return;
    // Escape leaves a lesson's drill before its end: nothing of it is judged or kept.
    if (m_round.drill && code == kEscape && m_phase != Phase::Result && m_phase != Phase::Over) {
        m_drillLeft = true;
        abandon();
        return;
    }
    if (m_phase == Phase::LeadIn) {
        if (m_keyForPrompt == 0)
            m_keyForPrompt = code;
        return;
    }
    m_speech.stop();
    // The first key of a turn is judged, from its prompt on; after an unanswered last turn, also
    // during the spoken result (kept on purpose: docs/kept-on-purpose.md).
    const bool turnOpen = m_phase == Phase::Prompt || m_phase == Phase::AnswerWait;
    if (m_turnResult != TurnResult::None || !(turnOpen || m_phase == Phase::Result))
        return;
    judge(code);
    if (!turnOpen)
        return;
    JudgedTurn turn{m_drawnCharacter, TurnOutcome::Wrong, characterOfCode(code), 0, false};
    if (m_turnResult == TurnResult::Right) {
        turn.outcome = TurnOutcome::Right;
        turn.pressed.clear();
        turn.duringPrompt = m_phase == Phase::Prompt;
        if (!turn.duringPrompt)
            turn.reactionMs = std::max(0, static_cast<int>(std::lround((m_platform.clock() - m_promptEnd) * 1000)));
    }
    record(turn);
}

void GameSession::judge(int code)
{
    m_pressedCode = code;
    const int rightCode = m_characters.code(m_drawnIndex);
    const bool right = code == rightCode || (m_lettersInEitherCase && code == rightCode + kSmallLetterOffset);
    // Whole seconds on the clock at both ends (kept on purpose: docs/kept-on-purpose.md).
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

void GameSession::record(const JudgedTurn& turn)
{
    m_played.turns.push_back(turn);
}

void GameSession::finish()
{
    m_phase = Phase::Result;
    if (m_round.drill) {
        m_records.addGame(m_played);
        return;
    }
    QString sentence;
    if (m_round.practice) {
        sentence = phrases::practiceResultSentence(m_score);
    } else {
        const HighScoreTable::Entry entry = m_scores.enter(m_score, QDateTime::currentDateTime());
        sentence = phrases::resultSentence(m_score, entry.rank, entry.saved);
    }
    m_speech.speak(0, sentence);
    // Written while the result sounds, so that the player hears it no later than before.
    m_records.addGame(m_played);
    pauseUnlessAbandoned(kResultPauseSeconds);
    // The game's window stays until the result has been said whole: leaving it silences the voice.
    waitWhile(m_platform, kLongestResultSeconds, [this] { return !m_abandoned && m_speech.speaking(); });
}

} // namespace mogura
