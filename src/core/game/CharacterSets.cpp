/*
 * Maps single-byte key codes (ASCII and half-width katakana) to one-character strings and back,
 * and builds the alphabet and kana sets once each from prompt tables indexed from 1. drawnItemsOf
 * lists what a set draws, taking the romaji set's items from the syllables instead.
 */
#include "core/game/CharacterSets.h"

#include "core/game/Syllables.h"

namespace mogura {

namespace {

// Entry 0 is empty so that entry i belongs to code base + i: with base 64, entry 1 is code 65.
const QStringList kAlphabetPrompts = {
    QString(),
    QStringLiteral("アメリカ Ａ。"),     QStringLiteral("ボンベイ Ｂ。"),     QStringLiteral("チャイナ Ｃ。"),
    QStringLiteral("デンマーク Ｄ。"),   QStringLiteral("イングランド Ｅ。"), QStringLiteral("フランス Ｆ。"),
    QStringLiteral("ジャーマニー Ｇ。"), QStringLiteral("ホンコン Ｈ。"),     QStringLiteral("アイス Ｉ。"),
    QStringLiteral("ジャパン Ｊ。"),     QStringLiteral("神戸 Ｋ。"),         QStringLiteral("ロンドン Ｌ。"),
    QStringLiteral("メキシコ Ｍ。"),     QStringLiteral("ニューヨーク Ｎ。"), QStringLiteral("大阪 Ｏ。"),
    QStringLiteral("ペキン Ｐ。"),       QStringLiteral("クィーン Ｑ。"),     QStringLiteral("ローマ Ｒ。"),
    QStringLiteral("シャンハイ Ｓ。"),   QStringLiteral("東京 Ｔ。"),         QStringLiteral("ユニオン Ｕ。"),
    QStringLiteral("ヴィクトリー Ｖ。"), QStringLiteral("ワシントン Ｗ。"),   QStringLiteral("エックスレイ Ｘ。"),
    QStringLiteral("横浜 Ｙ。"),         QStringLiteral("ゼブラ Ｚ。"),
};

// 48 prompts after the empty entry 0; with base 175, entry 1 is code 176 (0xB0) and entry 48 is
// code 223 (0xDF).
const QStringList kKanaPrompts = {
    QString(),
    QStringLiteral("長音"),          QStringLiteral("朝日の あ"),   QStringLiteral("伊呂波の い"),
    QStringLiteral("上野の う"),     QStringLiteral("英語の え"),   QStringLiteral("大阪の お"),
    QStringLiteral("カエルの か"),   QStringLiteral("切手の き"),   QStringLiteral("クラブの く"),
    QStringLiteral("景色の け"),     QStringLiteral("子供の こ"),   QStringLiteral("桜の さ"),
    QStringLiteral("新聞の し"),     QStringLiteral("雀の す"),     QStringLiteral("世界の せ"),
    QStringLiteral("そろばんの そ"), QStringLiteral("煙草の た"),   QStringLiteral("千鳥の ち"),
    QStringLiteral("燕の つ"),       QStringLiteral("手紙の て"),   QStringLiteral("東京の と"),
    QStringLiteral("名古屋の な"),   QStringLiteral("日本の に"),   QStringLiteral("塗り絵の ぬ"),
    QStringLiteral("鼠の ね"),       QStringLiteral("野原の の"),   QStringLiteral("葉書の ハ"),
    QStringLiteral("光の ひ"),       QStringLiteral("布団の ふ"),   QStringLiteral("平和の ヘ"),
    QStringLiteral("保険の ほ"),     QStringLiteral("マッチの ま"), QStringLiteral("蜜柑の み"),
    QStringLiteral("無線の む"),     QStringLiteral("明治の め"),   QStringLiteral("もみじの も"),
    QStringLiteral("大和の や"),     QStringLiteral("弓矢の ゆ"),   QStringLiteral("吉野の よ"),
    QStringLiteral("ラジオの ら"),   QStringLiteral("林檎の り"),   QStringLiteral("留守番の る"),
    QStringLiteral("レモンの れ"),   QStringLiteral("ローマの ろ"), QStringLiteral("蕨の わ"),
    QStringLiteral("おしまいの うん"), QStringLiteral("濁点"),      QStringLiteral("半濁点"),
};

} // namespace

// Codes 0xA1-0xDF map by a fixed offset onto the half-width block, e.g. 0xB1 gives 0xFF61 + 0x10 =
// 0xFF71; negative codes, 0x80-0xA0 and anything above 0xDF give an empty string.
QString characterOfCode(int code)
{
    constexpr int kFirstHalfWidthCode = 0xA1;
    constexpr int kLastHalfWidthCode = 0xDF;
    constexpr char16_t kFirstHalfWidthKatakana = 0xFF61;  // code 0xA1
    if (code >= 0 && code < 0x80)
        return QString(QChar(char16_t(code)));
    if (code >= kFirstHalfWidthCode && code <= kLastHalfWidthCode)
        return QString(QChar(char16_t(kFirstHalfWidthKatakana + (code - kFirstHalfWidthCode))));
    return QString();
}

// Exact inverse of characterOfCode over both ranges: U+FF9F gives 0xA1 + 0x3E = 0xDF.
int codeOfCharacter(const QString& character)
{
    constexpr char16_t kFirstHalfWidthKatakana = 0xFF61;
    constexpr char16_t kLastHalfWidthKatakana = 0xFF9F;
    constexpr int kFirstHalfWidthCode = 0xA1;
    if (character.size() != 1)
        return -1;
    const char16_t c = character.at(0).unicode();
    // char16_t is unsigned, so no lower bound is needed.
    if (c < 0x80)
        return c;
    if (c >= kFirstHalfWidthKatakana && c <= kLastHalfWidthKatakana)
        return kFirstHalfWidthCode + (c - kFirstHalfWidthKatakana);
    return -1;
}

const CharacterSet& alphabetSet()
{
    // Built on the first call only; code(1) ... code(26) are 65-90.
    static const CharacterSet set{26, 64, kAlphabetPrompts};
    return set;
}

const CharacterSet& kanaSet()
{
    static const CharacterSet set{48, 175, kKanaPrompts};
    return set;
}

const CharacterSet& characterSet(CharacterSetKind kind)
{
    // Both the alphabet and the romaji kind get the alphabet's set.
    return kind == CharacterSetKind::Kana ? kanaSet() : alphabetSet();
}

QStringList drawnItemsOf(CharacterSetKind kind)
{
    QStringList items;
    if (kind == CharacterSetKind::Romaji) {
        for (const Syllable& syllable : syllables())
            items << syllable.kana;
        return items;
    }
    const CharacterSet& set = characterSet(kind);
    // Indices 1 ... size, so the empty prompt entry 0 never yields an item and the list follows
    // ascending codes.
    for (int i = 1; i <= set.size; ++i)
        items << set.character(i);
    return items;
}

} // namespace mogura
