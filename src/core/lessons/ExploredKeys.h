#pragma once

// What the game says of a key the player presses outside a turn: the key explored on the lesson
// screen, and the way from a wrong key to the wanted one. Which sentence fits which key is decided
// here; how a place is worded is KeyPhrases' job.

#include "core/game/CharacterSets.h"

#include <QString>

namespace mogura::phrases {

// The way from the key of a typed code to a character of the set; the character's place when the code
// comes from no known key; that kana input is off when a letter is typed while the kana set is played.
QString wayToCharacter(CharacterSetKind set, int pressedCode, const QString& wanted);

inline const QString kKanaInputOff = QStringLiteral("かなキー入力モードが オフです。");
inline const QString kNotInGame = QStringLiteral("ゲームには 出ない キーです。");

// Keys that type no character, said by their names when explored.
enum class NamedKey { Shift, Control, Alt, CapsLock, Tab, Enter, Backspace, Delete, Up, Down, Left, Right, Other };
QString namedKeySentence(NamedKey key);
// What an explored key is while the set is played: a character of the set with its place; that kana
// input is off; Enter and Backspace by their names; any other character as the game says it.
QString exploredKey(CharacterSetKind set, int code);

} // namespace mogura::phrases
