#pragma once

#include "speech/OpenJTalk.h"

#include <QByteArray>

#include <optional>

namespace mogura {

// A clip as the speech caches keep it in a file: a header, then the clip's sound. The header says
// what the file holds, so that a clip cut short, overwritten or of another format is never played:
//   bytes 0-3    "MOGC"
//   bytes 4-7    how the sound is kept, 32-bit little-endian, as are the fields below:
//                1, as 16-bit little-endian samples (the player's cache: written as fast as it is made);
//                2, as an Ogg Opus stream (the installed cache: a tenth of the size)
//   bytes 8-11   sample rate (48000)
//   bytes 12-15  number of samples, exactly as many as the stream decodes to
//   bytes 16-19  CRC-32 (the one of zlib and PNG) of the bytes after the header
namespace clipfile {
inline constexpr char kMagic[4] = {'M', 'O', 'G', 'C'};
enum class Coding : quint32 { Samples = 1, Opus = 2 };
inline constexpr int kHeaderBytes = 20;
// The longest clip a file may hold: ten minutes (a piece of text is at most about 1000 bytes, a
// minute or two of speech). A stream that claims more is refused before it is decoded.
inline constexpr qint64 kMostSamples = qint64(Clip::kRate) * 600;
} // namespace clipfile

// The clip's samples behind a header.
QByteArray clipFileBytes(const Clip& clip);
// An Ogg Opus stream that decodes to sampleCount samples, behind a header.
QByteArray opusClipFileBytes(const QByteArray& oggOpus, quint32 sampleCount);
// The clip, or nullopt when the bytes are not a whole, intact, non-empty clip of either coding at
// this rate (a stream that decodes to another number of samples than its header says included).
// Decoding Opus takes time: never on the audio thread.
std::optional<Clip> clipFromFileBytes(const QByteArray& bytes);
// The samples an Ogg Opus stream decodes to, or nullopt when it is not a whole mono 48 kHz stream.
std::optional<Clip> decodedOpus(QByteArrayView oggOpus);
// CRC-32 of the bytes.
quint32 crc32Of(const char* data, qsizetype size);

} // namespace mogura
