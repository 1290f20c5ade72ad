#pragma once

#include "core/game/CharacterSets.h"

#include <QString>
#include <QStringList>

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

// True when the text is one of the game's 74 prompts.
inline bool isPrompt(const QString& text)
{
    return !text.isEmpty() && (alphabetSet().prompts.contains(text) || kanaSet().prompts.contains(text));
}

} // namespace mogura::testing
