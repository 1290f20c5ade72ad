#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace mogura {

// What the synthesizer is given for a text the game speaks. Open JTalk reads only the first line and
// about 1022 bytes of its input, pauses at every leading space, and reads a sentence-final kana
// without a full stop as a particle ("平和の ヘ" → …エ). So a text is cut into sentences, each
// trimmed, closed with "。" and fitted under the byte limit; the game's own texts never change.
QStringList synthesisPieces(const QString& text);

// The parts of one piece that the synthesizer is given one at a time. It pauses about half a second
// at a half-width space inside a sentence, as long as at a comma, and 41 % of a report would be
// silence: so the piece is cut at those spaces, and its clip is the parts' clips joined by a short
// pause (kSpacePause). Parts with nothing to say are left out; a piece without such a space is one part.
QStringList synthesisParts(const QString& piece);
inline constexpr std::chrono::milliseconds kSpacePause{150};
// How pieces are made into clips by synthesisParts, for the caches' identities: clips made another
// way are never mixed with these.
QString synthesisPartsRecipe();

// The most UTF-8 bytes of one piece handed to the synthesizer: it drops everything after ~1022
// and aborts on long texts of many short phrases (a menu of seven score rows, ~725 bytes).
inline constexpr int kMaxPieceBytes = 400;

} // namespace mogura
