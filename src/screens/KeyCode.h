#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QInputMethodEvent;
class QKeyEvent;

namespace mogura {

// Key presses reach the screens' handlers as one code page 932 single-byte character each: ASCII as
// it is (control characters included) and the half-width katakana 0xA1-0xDF that a keyboard in kana
// input mode types. A character outside those is kUnmatchedKey: a key press that equals no character
// of the game (ignored by the menu, a wrong answer in a game).
inline constexpr int kUnmatchedKey = 0x100;

// The code of a key press, or nullopt for keys that type no character (Shift, arrows, F1, Delete,
// Tab and Shift+Tab ...).
// nativeVirtualKey is the X11 keysym where there is one; kana keysyms (0x4A1-0x4DF) carry the code
// page 932 byte directly.
std::optional<int> keyCodeFrom(const QString& text, quint32 nativeVirtualKey);
std::optional<int> keyCodeOf(const QKeyEvent& event);

// The codes of text committed by an input method, one per sign (a voiced kana gives two: the sign and
// its voicing mark, as the keyboard types them).
QList<int> keyCodesOfCommittedText(const QString& text);

// The text of a code: the one-character string the handlers compare (empty for kUnmatchedKey).
QString characterOf(int code);

// Hands the code of a key press to handler and accepts the event; false (and the event left alone)
// for a key that types no character.
bool forwardKey(QKeyEvent* event, const std::function<void(int code)>& handler);
// Hands the codes of text committed by an input method to handler, and accepts the event.
void forwardCommittedText(QInputMethodEvent* event, const std::function<void(int code)>& handler);

} // namespace mogura
