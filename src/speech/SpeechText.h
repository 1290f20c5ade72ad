#pragma once

#include <QString>
#include <QStringList>

namespace mogura {

// What the synthesizer is given for a text the game speaks. Open JTalk reads only the first line and
// about 1022 bytes of its input, pauses at every leading space, and reads a sentence-final kana
// without a full stop as a particle ("平和の ヘ" → …エ). So a text is cut into sentences, each
// trimmed, closed with "。" and fitted under the byte limit; the game's own texts never change.
QStringList synthesisPieces(const QString& text);

// The most UTF-8 bytes of one piece handed to the synthesizer: it drops everything after ~1022
// and aborts on long texts of many short phrases (a menu of seven score rows, ~725 bytes).
inline constexpr int kMaxPieceBytes = 400;

} // namespace mogura
