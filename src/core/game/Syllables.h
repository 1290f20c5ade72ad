#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace mogura {

// The spelling the game teaches and says for a syllable: Hepburn (shi, tsu, cha) or the
// Cabinet-ordered one (si, tu, tya). The game accepts every spelling either way.
enum class SpellingStyle { Hepburn, Kunrei };

// One hiragana syllable of the romaji set: its prompt, the spelling taught in each style, and every
// spelling that the input methods of the desktop turn into it.
struct Syllable {
    QString kana;
    QString prompt;
    QString hepburn;
    QString kunrei;
    // The other spellings that are accepted, never taught.
    QStringList alsoAccepted;

    const QString& taught(SpellingStyle style) const { return style == SpellingStyle::Kunrei ? kunrei : hepburn; }
    // Every accepted spelling, the Hepburn one first.
    QStringList spellings() const;
};

// How far the keys typed in a turn have got towards a syllable.
enum class SpellingProgress {
    Partial,   // an accepted spelling begins with them
    Complete,  // they are an accepted spelling
    Dead,      // no accepted spelling begins with them
};
SpellingProgress spellingProgress(const Syllable& syllable, const QString& typed);

// The key that was wanted where `typed` went wrong at its last key: the next letter of the taught
// spelling when it begins like the keys before, else of the first accepted spelling that does.
QChar wantedKey(const Syllable& syllable, const QString& typed, SpellingStyle style);

// The romaji set, in the order of the kana table: the vowels, the plain rows with を and ん, the rows
// with ゛ and ゜, then the contracted syllables.
const std::vector<Syllable>& syllables();
// The syllable of the set written so; nullptr for any other text.
const Syllable* findSyllable(const QString& kana);

} // namespace mogura
