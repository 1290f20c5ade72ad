#pragma once

// Whole games and what their counters must show, played both on the game session alone and through
// the game screen with real key events.

#include "fakes/Answer.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace mogura::testing {

struct GameCase {
    const char* name;
    bool kana;
    double startFraction;  // the first prompt starts this far into a whole second
    double promptSeconds;
    std::vector<Answer> answers;  // cycled over the turns
    std::int32_t correctPoints, deduction;
    // The counters' captions as the result is announced ("" while a counter has shown nothing).
    const char* correctLabel;
    const char* deductionLabel;
    const char* scoreLabel;
};

inline void PrintTo(const GameCase& c, std::ostream* os)
{
    *os << c.name;
}

inline const Answer right0{Answer::Right, 0.0};
inline const Answer right1{Answer::Right, 1.0};
inline const Answer right2{Answer::Right, 2.0};
inline const Answer wrong{Answer::Wrong, 0.5};
inline const Answer none{Answer::None};

// Prompts start at a whole second + 0.2 and last 1 s: the prompt's end second is whole + 1, so a key
// d seconds after the end costs d points, and a key at x.49 / x.51 rounds down / up.
inline const std::vector<GameCase>& gameCases()
{
    static const std::vector<GameCase> cases = {
        GameCase{"AllRightAtOnce", false, 0.2, 1.0, {right0}, 100, 0, "100", "0", "100"},
        GameCase{"AllRightOneSecondLate", false, 0.2, 1.0, {right1}, 100, 10, "100", "10", "90"},
        GameCase{"MixedDelays", false, 0.2, 1.0, {right0, right1, right2}, 100, 0 + 1 + 2 + 0 + 1 + 2 + 0 + 1 + 2 + 0,
                 "100", "9", "91"},
        GameCase{"KanaMixedDelays", true, 0.2, 1.0, {right2, right1}, 100, 15, "100", "15", "85"},
        // A key off the whole second shifts every later turn: these answer the first turn only.
        GameCase{"RoundsDownJustBeforeTheHalf", false, 0.2, 1.0,
                 {{Answer::Right, 0.29}, none, none, none, none, none, none, none, none, none}, 10, 0, "10", "0", "10"},
        GameCase{"RoundsUpJustAfterTheHalf", false, 0.2, 1.0,
                 {{Answer::Right, 0.31}, none, none, none, none, none, none, none, none, none}, 10, 1, "10", "1", "9"},
        GameCase{"SmallLettersAreRight", false, 0.2, 1.0, {{Answer::SmallLetter, 1.0}}, 100, 10, "100", "10", "90"},
        // A key while the prompt still sounds counts from the second speaking began (x.2 -> x).
        GameCase{"KeyDuringThePrompt", false, 0.2, 1.0, {{Answer::Right, -0.6}}, 100, 10, "100", "10", "90"},
        // Speaking from x.7 to x+1.3: the rounded end second (x+2) lies after a key at x+1.35 (x+1).
        // A right key still never earns more than its ten points.
        GameCase{"NoBonusBeforeTheRoundedEnd", false, 0.7, 0.6, {{Answer::Right, 0.05}}, 100, 0, "100", "0", "100"},
        GameCase{"ThreeWrongSevenUnanswered", false, 0.2, 1.0, {wrong, wrong, wrong, none, none, none, none, none, none, none},
                 0, 6, "", "6", "-6"},
        GameCase{"NoKeyAtAll", false, 0.2, 1.0, {none}, 0, 0, "", "", ""},
        GameCase{"KanaAsciiKeyIsWrong", true, 0.2, 1.0, {{Answer::Keys, 0.0, {QStringLiteral("a")}}}, 0, 20, "", "20", "-20"},
        GameCase{"OnlyTheFirstKeyCounts", false, 0.2, 1.0, {{Answer::Keys, 0.0, {QStringLiteral("#"), QStringLiteral("A")}}},
                 0, 20, "", "20", "-20"},
        // A prompt that sounds past the 3-second wait: the delay counts from the moment the wait ended
        // (x+3.2, second x+3), not from the end of an earlier prompt.
        GameCase{"PromptLongerThanItsWait", false, 0.2, 5.0, {{Answer::Right, -1.0}}, 100, 10, "100", "10", "90"},
    };
    return cases;
}

} // namespace mogura::testing
