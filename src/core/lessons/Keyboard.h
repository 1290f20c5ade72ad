#pragma once

// Where each character of the game is on a Japanese 106/109 keyboard, in the input mode of its set:
// the key, the finger that types it, and that finger's home key. Lessons and exploring say it aloud.

#include "core/game/CharacterSets.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace mogura {

// The rows of character keys, top to bottom.
enum class KeyRow { Number, Top, Home, Bottom };

// A key by its row and its column as the system's keyboard data numbers them: AE01, AD01, AC01 and
// AB01 are column 1 of their rows. The rows' stagger is left out: a key of the row above with the same
// column counts as straight up.
struct Key {
    KeyRow row = KeyRow::Home;
    int column = 1;

    // The keyboard data's name of the key: "AC04".
    QString name() const;
    bool operator==(const Key&) const = default;
};

enum class Hand { Left, Right };
enum class Finger { Little, Ring, Middle, Index };

// The finger that types a key, the same on every row by column: 1 left little finger, 2 left ring,
// 3 left middle, 4-5 left index, 6-7 right index, 8 right middle, 9 right ring, 10 and beyond right
// little finger; and that finger's key on the home row.
struct KeyFinger {
    Hand hand = Hand::Left;
    Finger finger = Finger::Index;
    Key home;

    bool operator==(const KeyFinger&) const = default;
};
KeyFinger fingerOf(const Key& key);

// Every character of the set with its key, in the set's order.
const std::vector<std::pair<QString, Key>>& keysOf(CharacterSetKind set);
// The key of a character of the set; nullopt for any other character.
std::optional<Key> keyOf(CharacterSetKind set, const QString& character);
// The key a typed code comes from while the set is played: a character of the set, or a sign of the
// letter layout (a letter in either case, a digit, ";" ...: the same keys in both sets); nullopt for
// any other code.
std::optional<Key> keyOfCode(CharacterSetKind set, int code);
// The key of an unshifted sign of the letter layout ("A", "1", ";", "/" ...); nullopt for any other.
std::optional<Key> keyOfLetterLayoutSign(const QString& sign);

} // namespace mogura
