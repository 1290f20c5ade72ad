#pragma once

// The lists of what the game says that is known in advance, so that it can be synthesized before it
// is needed (the ready speech made at build time, and the clips prepared as the game starts). The
// sentences themselves are made by Phrases, KeyPhrases and ExploredKeys.

#include <QStringList>

namespace mogura::phrases {

// Every result sentence for the scores lowest…highest: each score without a rank and with each of
// the ten, saved and not.
QStringList resultSentences(int lowest, int highest);

// The lessons' and the keys' sentences that the game can say, once each.
QStringList keyPhrases();

// The settings screen's sentences that are known in advance, the opening ones first.
QStringList settingsPhrasesInOrderOfUse();

// The romaji set's own sentences: its switch, its prompts, its spellings in both styles, its report.
QStringList romajiPhrases();

// Everything the game says that is known in advance, in the order a player meets it, so that it can
// be synthesized before it is needed: the menu, the game (the alphabet first, which every game uses
// until the player switches), the help, the clearing, the goodbye, the report and practice, and the
// keys' places and the lessons, the settings, then the romaji set.
QStringList fixedPhrasesInOrderOfUse();

} // namespace mogura::phrases
