#pragma once

// What the game says of a key the player presses outside a turn: the key explored on the lesson
// screen, and the way from a wrong key to the wanted one. Which sentence fits which key is decided
// here; how a place is worded is KeyPhrases' job.

#include "core/game/CharacterSets.h"

#include <QString>

namespace mogura::phrases {

// The way from the key of a typed code to a character of the set; the character's place when the code
// comes from no known key; that kana input is off when a sign of the letter layout is typed while the
// kana set is played.
QString wayToCharacter(CharacterSetKind set, int pressedCode, const QString& wanted);

inline const QString kKanaInputOff = QStringLiteral("かなキー入力モードが オフです。");
inline const QString kNotInGame = QStringLiteral("ゲームには 出ない キーです。");

// Keys that type no character, said by their names when explored; Other is a key the game has no
// name for.
enum class NamedKey {
    Shift, Control, Alt, CapsLock, Eisu, Kana, Henkan, Muhenkan, ZenkakuHankaku, Tab, Enter, Backspace,
    Delete, Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right, Other,
};
QString namedKeySentence(NamedKey key);
// A function key by its number: "Ｆ５ キーです。"
QString functionKeySentence(int number);
inline constexpr int kFunctionKeys = 12;
// What an explored key is while the set is played: a character of the set with its place; that kana
// input is off; Enter and Backspace by their names; a sign of the letter layout by its name and place;
// any other character as the game says it.
QString exploredKey(CharacterSetKind set, int code);

} // namespace mogura::phrases
