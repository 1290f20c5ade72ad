#include "screens/KeyCode.h"

#include "core/game/CharacterSets.h"

#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace mogura {

namespace {

constexpr int kFirstHalfWidthCode = 0xA1;
constexpr int kLastHalfWidthCode = 0xDF;
constexpr char16_t kFirstHalfWidthKatakana = 0xFF61;  // code 0xA1
constexpr char16_t kLastHalfWidthKatakana = 0xFF9F;   // code 0xDF
constexpr quint32 kFirstKanaKeysym = 0x4A1;
constexpr quint32 kLastKanaKeysym = 0x4DF;
constexpr quint32 kKanaKeysymToCode = 0x400;
constexpr char16_t kFirstHiragana = 0x3041;
constexpr char16_t kLastHiragana = 0x3096;
constexpr char16_t kHiraganaToKatakana = 0x60;

// Keys that type nothing, whichever control has the focus: Delete makes no character, and Tab and
// Shift+Tab move the focus. Qt hands them over with a text all the same ("\x7f", "\t"), so they are
// known by their X keysym or, where an event has none, by that text. Backspace, Enter and Esc do
// type a character and stay keys of the game.
struct KeyTypingNothing {
    quint32 keysym;
    char16_t text;
};
constexpr KeyTypingNothing kKeysTypingNothing[] = {
    {0xffff, 0x7f},  // Delete
    {0xff9f, 0x7f},  // KP_Delete
    {0xff09, u'\t'}, // Tab
    {0xfe20, u'\t'}, // ISO_Left_Tab: Shift+Tab
    {0xff89, u'\t'}, // KP_Tab
};

bool typesNothing(const QString& text, quint32 nativeVirtualKey)
{
    for (const KeyTypingNothing& key : kKeysTypingNothing) {
        if (nativeVirtualKey == key.keysym || (text.size() == 1 && text.at(0) == QChar(key.text)))
            return true;
    }
    return false;
}

// Full-width forms of the half-width signs (ア, ー, 「, 、 ...) and the voicing marks, each to its code.
const QHash<char16_t, int>& fullWidthCodes()
{
    static const QHash<char16_t, int> table = [] {
        QHash<char16_t, int> codes;
        for (int code = kFirstHalfWidthCode; code <= kLastHalfWidthCode; ++code) {
            const QString half(QChar(char16_t(kFirstHalfWidthKatakana + (code - kFirstHalfWidthCode))));
            const QString full = half.normalized(QString::NormalizationForm_KC);
            if (full.size() == 1)
                codes.insert(full.at(0).unicode(), code);
        }
        // NFKC turns ﾞ and ﾟ into combining marks; keyboards type the spacing ones.
        codes.insert(0x309B, 0xDE);  // ゛
        codes.insert(0x309C, 0xDF);  // ゜
        return codes;
    }();
    return table;
}

int codeOfCharacter(char16_t c)
{
    if (c < 0x80)
        return c;
    if (c >= kFirstHalfWidthKatakana && c <= kLastHalfWidthKatakana)
        return kFirstHalfWidthCode + (c - kFirstHalfWidthKatakana);
    if (c >= kFirstHiragana && c <= kLastHiragana)
        c = char16_t(c + kHiraganaToKatakana);
    return fullWidthCodes().value(c, kUnmatchedKey);
}

} // namespace

QList<int> keyCodesOfCommittedText(const QString& text)
{
    QList<int> codes;
    // Decomposed, ガ is カ followed by the voicing mark, as the kana keyboard types it.
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        codes.append(codeOfCharacter(c.unicode()));
    return codes;
}

std::optional<int> keyCodeFrom(const QString& text, quint32 nativeVirtualKey)
{
    if (nativeVirtualKey >= kFirstKanaKeysym && nativeVirtualKey <= kLastKanaKeysym)
        return static_cast<int>(nativeVirtualKey - kKanaKeysymToCode);
    if (text.isEmpty() || typesNothing(text, nativeVirtualKey))
        return std::nullopt;
    const QList<int> codes = keyCodesOfCommittedText(text);
    return codes.size() == 1 ? codes.front() : kUnmatchedKey;
}

std::optional<int> keyCodeOf(const QKeyEvent& event)
{
    return keyCodeFrom(event.text(), event.nativeVirtualKey());
}

QString characterOf(int code)
{
    return characterOfCode(code);
}

bool forwardKey(QKeyEvent* event, const std::function<void(int)>& handler)
{
    const std::optional<int> code = keyCodeOf(*event);
    if (!code)
        return false;
    handler(*code);
    event->accept();
    return true;
}

void forwardCommittedText(QInputMethodEvent* event, const std::function<void(int)>& handler)
{
    for (int code : keyCodesOfCommittedText(event->commitString()))
        handler(code);
    event->accept();
}

} // namespace mogura
