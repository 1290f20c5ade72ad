#pragma once

#include "speech/OpenJTalk.h"

#include <QByteArray>

#include <optional>

namespace mogura {

// A clip as the speech cache keeps it in a file: a header, then the samples as 16-bit little-endian.
// The header says what the file holds, so that a clip cut short, overwritten or of another format is
// never played:
//   bytes 0-3    "MOGC"
//   bytes 4-7    format version (1), 32-bit little-endian, as are the fields below
//   bytes 8-11   sample rate (48000)
//   bytes 12-15  number of samples
//   bytes 16-19  CRC-32 (the one of zlib and PNG) of the sample bytes
namespace clipfile {
inline constexpr char kMagic[4] = {'M', 'O', 'G', 'C'};
inline constexpr quint32 kVersion = 1;
inline constexpr int kHeaderBytes = 20;
} // namespace clipfile

QByteArray clipFileBytes(const Clip& clip);
// The clip, or nullopt when the bytes are not a whole, intact, non-empty clip of this format and rate.
std::optional<Clip> clipFromFileBytes(const QByteArray& bytes);
// CRC-32 of the bytes.
quint32 crc32Of(const char* data, qsizetype size);

} // namespace mogura
