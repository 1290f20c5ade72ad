#pragma once

#include <QString>
#include <QStringList>

namespace mogura {

// The two character sets of the game and the mnemonic spoken for each character.
struct CharacterSet {
    int size;  // N: the characters are the codes base + 1 ... base + N
    int base;
    // Index 0 unused; index i is the prompt of the character with code base + i.
    const QStringList& prompts;
};

// 26 capitals, codes 65-90: "アメリカ Ａ。" ... "ゼブラ Ｚ。"
const CharacterSet& alphabetSet();
// 48 half-width katakana signs, codes 0xB0-0xDF: "長音", "朝日の あ" ... "半濁点"
const CharacterSet& kanaSet();

} // namespace mogura
