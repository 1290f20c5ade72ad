#pragma once

#include <QString>
#include <QStringList>

namespace mogura {

// Keys reach the game as one code page 932 single-byte code each: ASCII as it is, and the
// half-width katakana 0xA1-0xDF that a keyboard in kana input mode types. The text of a code is
// the one-character string the game shows and compares (empty for anything else).
QString characterOfCode(int code);
// The code of such a one-character string; -1 for any other text.
int codeOfCharacter(const QString& character);

// The two character sets of the game and the mnemonic spoken for each character.
struct CharacterSet {
    int size;  // N: the characters are the codes base + 1 ... base + N
    int base;
    // Index 0 unused; index i is the prompt of the character with code base + i.
    const QStringList& prompts;

    // The code and the text of character i (1 ... size).
    int code(int index) const { return base + index; }
    QString character(int index) const { return characterOfCode(code(index)); }
};

// The sets a player chooses between, in the order the main screen's switch goes round them. The
// romaji set is of hiragana syllables typed by their spelling (Syllables.h).
enum class CharacterSetKind { Alphabet, Kana, Romaji };

// 26 capitals, codes 65-90: "アメリカ Ａ。" ... "ゼブラ Ｚ。"
const CharacterSet& alphabetSet();
// 48 half-width katakana signs, codes 0xB0-0xDF: "長音", "朝日の あ" ... "半濁点"
const CharacterSet& kanaSet();
// The keys of a set: the romaji set is typed on the letters' keys, so it has the alphabet's.
const CharacterSet& characterSet(CharacterSetKind kind);
// What a set draws, in its order: its characters, or the romaji set's syllables.
QStringList drawnItemsOf(CharacterSetKind kind);

} // namespace mogura
