#pragma once

#include "core/game/CharacterSets.h"
#include "core/game/Syllables.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace mogura::testing {

// What the player does in one turn.
struct Answer {
    enum Kind {
        Right,       // the drawn character's key (a full-width kana as a kana keyboard delivers it)
        SmallLetter, // the small letter of the drawn capital
        Wrong,       // a key that is never right
        None,        // no key at all
        Keys,        // the texts in keys, one after another, 0.1 s apart
    };
    Kind kind = Right;
    double delay = 0;  // seconds after the prompt's end; negative = while it is still sounding
    QStringList keys = {};
};

// True when the text is one of the game's prompts: the 74 characters' and the syllables'.
inline bool isPrompt(const QString& text)
{
    if (text.isEmpty())
        return false;
    if (alphabetSet().prompts.contains(text) || kanaSet().prompts.contains(text))
        return true;
    return std::any_of(syllables().begin(), syllables().end(), [&text](const Syllable& s) { return s.prompt == text; });
}

} // namespace mogura::testing
