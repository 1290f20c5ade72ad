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
constexpr int kDelete = 0x7F;
// A keyboard in kana input mode types the codes of half-width katakana.
constexpr int kFirstKanaCode = 0xA1;
constexpr int kLastKanaCode = 0xDF;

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
    , m_kind(characters)
    , m_characters(characterSet(characters))
    , m_lettersInEitherCase(characters == CharacterSetKind::Alphabet)
    , m_round(std::move(round))
{
    m_played.characters = characters;
    m_played.practice = m_round.practice;
    for (const QString& character : m_round.firstCharacters) {
        for (int index = 1; index <= drawableCount(); ++index) {
            if (drawableText(index) == character
                && (m_round.drill || !m_plannedIndices.contains(index)) && m_plannedIndices.size() < kTurns)
                m_plannedIndices.append(index);
        }
    }
}

int GameSession::drawableCount() const
{
    return m_kind == CharacterSetKind::Romaji ? static_cast<int>(syllables().size()) : m_characters.size;
}

QString GameSession::drawableText(int index) const
{
    return m_kind == CharacterSetKind::Romaji ? syllables()[static_cast<size_t>(index - 1)].kana
                                              : m_characters.character(index);
}

QString GameSession::drawablePrompt(int index) const
{
    return m_kind == CharacterSetKind::Romaji ? syllables()[static_cast<size_t>(index - 1)].prompt
                                              : m_characters.prompts[index];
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
    m_kanaInputSaid = false;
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
                                                    : static_cast<int>(m_random.nextUniform() * drawableCount()) + 1;
    m_drawnCharacter = drawableText(m_drawnIndex);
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
    m_keysTyped.clear();
    emit characterDrawn(m_drawnCharacter);
    if (m_kind == CharacterSetKind::Romaji)
        emit keysTypedChanged(m_keysTyped);
    if (const auto waitForLeadIn = std::exchange(m_waitForLeadIn, nullptr)) {
        m_phase = Phase::LeadIn;
        waitForLeadIn();
        if (m_abandoned)
            return;
    }
    enterPrompting();
    runTurn();
}

void GameSession::runTurn()
{
    while (!m_abandoned && m_phase != Phase::Between) {
        if (const auto event = dueEvent()) {
            advance(*event);
            continue;
        }
        m_platform.pumpEvents(m_deadline);
        m_pumpedInState = true;
    }
}

std::optional<GameSession::Event> GameSession::dueEvent() const
{
    const bool timeUp = m_platform.clock() > m_deadline;
    switch (m_phase) {
    case Phase::Prompting:
        // The speech is looked at once events have run: it may not have begun when the prompt is asked for.
        if (m_pumpedInState && !m_speech.speaking())
            return Event::PromptEnded;
        break;
    case Phase::Marking:
        if (m_markListening && !m_speech.speaking())
            return Event::MarkHeard;
        break;
    default:
        break;
    }
    return timeUp ? std::optional(Event::TimeUp) : std::nullopt;
}

void GameSession::advance(Event event)
{
    switch (m_phase) {
    case Phase::Prompting:
        // If the prompt is still sounding when the wait runs out, the delay counts from that moment:
        // the end of an earlier prompt would have nothing to do with this turn.
        m_promptEnd = m_platform.clock();
        m_referenceTime = nearestLong(m_referenceTime + m_promptEnd - m_stateStart);
        enterAnswering();
        break;
    case Phase::Answering:
        // Only the clock moves an answer wait on: the keys are handled by onTurnKey.
        record({m_drawnCharacter, TurnOutcome::Unanswered, {}, 0, false});
        finishTurn();
        break;
    case Phase::Marking:
        if (event == Event::MarkHeard || m_markListening)
            startMarkPause();
        else
            finishTurn();
        break;
    default:
        break;
    }
}

void GameSession::enterPrompting()
{
    m_phase = Phase::Prompting;
    m_speech.stop();
    apply(m_speech, kPromptVoice);
    m_speech.speak(kPromptVoice.voice, drawablePrompt(m_drawnIndex));
    m_stateStart = m_platform.clock();
    m_referenceTime = nearestLong(m_stateStart);
    m_deadline = m_stateStart + kPromptEndWaitSeconds * m_speech.timeScale();
    m_pumpedInState = false;
    if (const int key = std::exchange(m_keyForPrompt, 0))
        onAnswerKey(key);
}

void GameSession::enterAnswering()
{
    m_phase = Phase::Answering;
    m_stateStart = m_platform.clock();
    m_deadline = m_stateStart + kAnswerWaitSeconds;
    m_pumpedInState = false;
    // A turn answered while its prompt sounded is marked as soon as the prompt is over.
    if (m_turnResult != TurnResult::None)
        enterMarking();
}

void GameSession::enterMarking()
{
    m_phase = Phase::Marking;
    m_speech.stop();
    const bool right = m_turnResult == TurnResult::Right;
    apply(m_speech, kMarkVoice);
    m_speech.speak(kMarkVoice.voice, right ? phrases::kRight : phrases::kWrong);
    const QString help = right ? QString() : afterWrongMark();
    if (help.isEmpty()) {
        startMarkPause();
        return;
    }
    // What follows the mark is heard whole before the pause starts.
    m_speech.speakAfter(kMarkVoice.voice, help);
    m_markListening = true;
    m_stateStart = m_platform.clock();
    m_deadline = m_stateStart + kLongestKeyAndWaySeconds * m_speech.timeScale();
}

QString GameSession::afterWrongMark() const
{
    if (m_kind == CharacterSetKind::Romaji) {
        // The syllable's spelling, letter by letter; in practice also the way to the key that was wanted.
        const Syllable& syllable = drawnSyllable();
        QString help = phrases::spellingSentence(syllable, m_round.spelling);
        if (m_round.practice) {
            const QChar wanted = wantedKey(syllable, m_keysTyped, m_round.spelling).toUpper();
            help += phrases::wayToCharacter(CharacterSetKind::Alphabet, m_pressedCode, QString(wanted));
        }
        return help;
    }
    // In practice the player hears where their finger was and the way from there to the wanted key.
    if (m_round.practice)
        return phrases::pressedKeySentence(m_pressedCode)
               + phrases::wayToCharacter(m_played.characters, m_pressedCode, m_drawnCharacter);
    return {};
}

void GameSession::startMarkPause()
{
    m_markListening = false;
    m_stateStart = m_platform.clock();
    m_deadline = m_stateStart + kMarkPauseSeconds;
}

void GameSession::finishTurn()
{
    m_speech.stop();
    m_phase = Phase::Between;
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
    if (m_kind == CharacterSetKind::Romaji) {
        onSyllableKey(code);
        return;
    }
    m_speech.stop();
    // The first key of a turn is judged, from its prompt on; after an unanswered last turn, also
    // during the spoken result (kept on purpose: docs/kept-on-purpose.md).
    const bool turnOpen = m_phase == Phase::Prompting || m_phase == Phase::Answering;
    if (m_turnResult != TurnResult::None || !(turnOpen || m_phase == Phase::Result))
        return;
    m_pressedCode = code;
    const int rightCode = m_characters.code(m_drawnIndex);
    judge(code == rightCode || (m_lettersInEitherCase && code == rightCode + kSmallLetterOffset));
    if (turnOpen)
        recordAnswer(m_turnResult == TurnResult::Right, characterOfCode(code));
}

void GameSession::onSyllableKey(int code)
{
    const bool turnOpen = m_phase == Phase::Prompting || m_phase == Phase::Answering;
    // A key after the turn was judged leaves what is being said alone: it is the spelling the player
    // needs to hear. Control keys (Enter, Backspace, Escape) spell nothing and are not judged.
    if (!turnOpen || m_turnResult != TurnResult::None || code < kSpaceBar || code == kDelete)
        return;
    m_speech.stop();
    if (code >= kFirstKanaCode && code <= kLastKanaCode) {
        // Kana input types no spelling: the player is told once a game, and the key is not judged.
        if (m_phase == Phase::Prompting)
            advance(Event::PromptEnded);
        if (!std::exchange(m_kanaInputSaid, true)) {
            apply(m_speech, kMarkVoice);
            m_speech.speak(kMarkVoice.voice, phrases::kKanaInputOn);
        }
        return;
    }
    const QString typed = characterOfCode(code).toLower();
    if (typed.isEmpty())
        return;
    m_pressedCode = code;
    m_keysTyped += typed;
    emit keysTypedChanged(m_keysTyped);
    const SpellingProgress progress = spellingProgress(drawnSyllable(), m_keysTyped);
    if (progress == SpellingProgress::Partial)
        return;
    judge(progress == SpellingProgress::Complete);
    recordAnswer(m_turnResult == TurnResult::Right, m_keysTyped);
}

void GameSession::judge(bool right)
{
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

void GameSession::recordAnswer(bool right, const QString& pressed)
{
    JudgedTurn turn{m_drawnCharacter, TurnOutcome::Wrong, pressed, 0, false};
    if (right) {
        turn.outcome = TurnOutcome::Right;
        turn.pressed.clear();
        turn.duringPrompt = m_phase == Phase::Prompting;
        if (!turn.duringPrompt)
            turn.reactionMs = std::max(0, static_cast<int>(std::lround((m_platform.clock() - m_promptEnd) * 1000)));
    }
    record(turn);
    // A turn answered after its prompt is marked at once; one answered during it, as the prompt ends.
    if (m_phase == Phase::Answering)
        enterMarking();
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
