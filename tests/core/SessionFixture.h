#pragma once

// A game session on its own, on virtual time, without any widget, with a scripted player who hears
// each prompt and answers with key codes; its high scores and record of play in a private folder.

#include "core/GameCases.h"

#include "core/game/GameSession.h"
#include "core/game/RandomSource.h"
#include "core/record/RecordKeeper.h"
#include "core/scores/HighScoreTable.h"
#include "core/texts/Phrases.h"
#include "fakes/FakeSpeech.h"
#include "fakes/VirtualPlatform.h"
#include "speech/Speech.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace mogura::testing {

inline constexpr double kMarkSeconds = 0.5;

class GameSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform.setTimerSlack(1e-6);
        facade.selectEngine(Speech::Engine::Messages);
        scores.load();
    }

    // A player who answers each prompt as the strategy says, with key codes at virtual times.
    using Strategy = std::function<Answer(int turn, const QString& drawn)>;

    // Plays one game with the given player; the first prompt starts at the given fraction of a second.
    void play(bool kana, double startFraction, double promptSeconds, Strategy strategy)
    {
        play(kana ? CharacterSetKind::Kana : CharacterSetKind::Alphabet, startFraction, promptSeconds,
             std::move(strategy));
    }

    void play(CharacterSetKind characters, double startFraction, double promptSeconds, Strategy strategy)
    {
        speech.setDuration([promptSeconds](const QString& text) {
            return text.isEmpty() ? 0.0 : isPrompt(text) ? promptSeconds : kMarkSeconds;
        });
        session = std::make_unique<GameSession>(platform, facade, random, scores, records, characters, round);
        drawn.clear();
        QObject::connect(session.get(), &GameSession::characterDrawn, [this](const QString& c) { drawn << c; });
        if (watch)
            watch(*session);
        const int listener = speech.onSpeak([this, strategy](const FakeSpeech::Utterance& u) {
            if (!isPrompt(u.text))
                return;
            const QString character = drawn.last();
            const Answer answer = strategy(static_cast<int>(drawn.size()), character);
            double at = u.startTime + speech.duration(u.text) + answer.delay;
            for (const QString& key : keysFor(answer, character)) {
                platform.at(at, [this, key] { session->onAnswerKey(codeOfCharacter(key)); });
                at += 0.1;
            }
        });
        const double now = platform.clock();
        platform.advance(std::ceil(now) + startFraction - now);
        firstUtterance = speech.utterances().size();
        session->play();
        speech.removeListener(listener);
    }

    void play(bool kana, double startFraction, double promptSeconds, const std::vector<Answer>& answers)
    {
        play(kana ? CharacterSetKind::Kana : CharacterSetKind::Alphabet, startFraction, promptSeconds, answers);
    }

    void play(CharacterSetKind characters, double startFraction, double promptSeconds,
              const std::vector<Answer>& answers)
    {
        play(characters, startFraction, promptSeconds, [answers](int turn, const QString&) {
            return answers[static_cast<size_t>(turn - 1) % answers.size()];
        });
    }

    static QStringList keysFor(const Answer& answer, const QString& drawn)
    {
        switch (answer.kind) {
        case Answer::Right: return spelledOrAsIs(drawn);
        case Answer::SmallLetter: return {drawn.toLower()};
        case Answer::Wrong: return {QStringLiteral("#")};
        case Answer::None: return {};
        case Answer::Keys: return answer.keys;
        }
        return {};
    }

    // A syllable's keys are the letters of its Hepburn spelling; a character's is itself.
    static QStringList spelledOrAsIs(const QString& drawn)
    {
        const Syllable* syllable = findSyllable(drawn);
        return syllable ? syllable->hepburn.split(QString(), Qt::SkipEmptyParts) : QStringList{drawn};
    }

    QStringList spokenInTheGame() const
    {
        return speech.spokenTexts().mid(static_cast<qsizetype>(firstUtterance));
    }

    VirtualPlatform platform{36000.0};
    FakeSpeech speech{platform};
    Speech facade{speech.factory()};
    RandomSource random;
    QTemporaryDir dir;
    HighScoreTable scores{ScoreFile(dir.filePath(QStringLiteral("data2.txt")))};
    RecordKeeper records{RecordFile(dir.filePath(QStringLiteral("record.json"))), true};
    std::unique_ptr<GameSession> session;
    // The kind of round the next sessions play.
    Round round;
    // Called with each new session before it plays.
    std::function<void(GameSession&)> watch;
    QStringList drawn;
    size_t firstUtterance = 0;
};

} // namespace mogura::testing
