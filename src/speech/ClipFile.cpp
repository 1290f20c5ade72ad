/*
 * Writes and reads clip files: a 20-byte header of magic, coding, rate, sample count and CRC, then
 * either little-endian samples or an Ogg Opus stream. Both writers go through withHeader.
 * clipFromFileBytes checks the header and the body's CRC before decoding by coding, and refuses a
 * body that yields another sample count than the header gives.
 */
#include "speech/ClipFile.h"

#include <QtEndian>

#include <opusfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace mogura {

namespace {

// Entry n is the CRC register after shifting the eight bits of n through it, lowest bit first, so
// crc32Of handles a whole byte per step.
std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

void appendLittleEndian(QByteArray& bytes, quint32 value)
{
    char field[4];
    qToLittleEndian(value, field);
    bytes.append(field, 4);
}

// The caller must make sure four bytes follow at; clipFromFileBytes checks the header length
// first.
quint32 fieldAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

quint32 crc32Of(const char* data, qsizetype size)
{
    // Built once, on the first call.
    static const std::array<quint32, 256> table = crcTable();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    // Empty input gives 0: the all-ones start inverted back.
    return crc ^ 0xFFFFFFFFu;
}

namespace {

QByteArray withHeader(clipfile::Coding coding, quint32 sampleCount, const QByteArray& body)
{
    QByteArray bytes;
    bytes.reserve(clipfile::kHeaderBytes + body.size());
    bytes.append(clipfile::kMagic, 4);
    // The fields land at offsets 4, 8, 12 and 16, the ones clipFromFileBytes reads. The CRC covers
    // the body only.
    appendLittleEndian(bytes, static_cast<quint32>(coding));
    appendLittleEndian(bytes, Clip::kRate);
    appendLittleEndian(bytes, sampleCount);
    appendLittleEndian(bytes, crc32Of(body.constData(), body.size()));
    return bytes + body;
}

std::optional<Clip> clipOfSamples(QByteArrayView body, quint32 count)
{
    // Two bytes per sample: a count of 3 needs a body of exactly 6 bytes. Any other length is
    // refused.
    if (body.size() != qsizetype(count) * 2)
        return std::nullopt;
    Clip clip;
    clip.samples.resize(count);
    for (quint32 i = 0; i < count; ++i)
        clip.samples[i] = qFromLittleEndian<qint16>(body.constData() + 2 * i);
    return clip;
}

struct OpusFileCloser {
    void operator()(OggOpusFile* file) const { op_free(file); }
};

} // namespace

QByteArray clipFileBytes(const Clip& clip)
{
    QByteArray samples(static_cast<qsizetype>(clip.samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < clip.samples.size(); ++i)
        qToLittleEndian(clip.samples[i], samples.data() + 2 * i);
    return withHeader(clipfile::Coding::Samples, static_cast<quint32>(clip.samples.size()), samples);
}

QByteArray opusClipFileBytes(const QByteArray& oggOpus, quint32 sampleCount)
{
    return withHeader(clipfile::Coding::Opus, sampleCount, oggOpus);
}

std::optional<Clip> decodedOpus(QByteArrayView oggOpus)
{
    int error = 0;
    const std::unique_ptr<OggOpusFile, OpusFileCloser> file(
        op_open_memory(reinterpret_cast<const unsigned char*>(oggOpus.constData()),
                       static_cast<std::size_t>(oggOpus.size()), &error));
    // Only a single-link mono stream is accepted.
    if (!file || op_channel_count(file.get(), -1) != 1 || op_link_count(file.get()) != 1)
        return std::nullopt;
    // A stream may claim any length: nothing longer than a clip can be is decoded.
    const ogg_int64_t total = op_pcm_total(file.get(), -1);
    if (total <= 0 || total > clipfile::kMostSamples)
        return std::nullopt;
    // Without dither the same stream always decodes to the same samples.
    op_set_dither_enabled(file.get(), 0);
    Clip clip;
    clip.samples.resize(static_cast<std::size_t>(total));
    std::size_t decoded = 0;
    while (decoded < clip.samples.size()) {
        // At most 1 << 20 samples per call keeps the count within int. op_read may return fewer,
        // so the loop continues, and zero or an error before total means a short or broken stream.
        const int read = op_read(file.get(), clip.samples.data() + decoded,
                                 static_cast<int>(std::min<std::size_t>(clip.samples.size() - decoded, 1 << 20)),
                                 nullptr);
        if (read <= 0)
            return std::nullopt;
        decoded += static_cast<std::size_t>(read);
    }
    return clip;
}

std::optional<Clip> clipFromFileBytes(const QByteArray& bytes)
{
    // Anything shorter than the header is refused before fieldAt reads it.
    if (bytes.size() < clipfile::kHeaderBytes || std::memcmp(bytes.constData(), clipfile::kMagic, 4) != 0)
        return std::nullopt;
    const quint32 coding = fieldAt(bytes, 4);
    const quint32 count = fieldAt(bytes, 12);
    if (fieldAt(bytes, 8) != Clip::kRate || count == 0 || count > clipfile::kMostSamples)
        return std::nullopt;
    const QByteArrayView body = QByteArrayView(bytes).sliced(clipfile::kHeaderBytes);
    // The CRC is checked before decoding, so a damaged body never reaches the Opus decoder.
    if (crc32Of(body.constData(), body.size()) != fieldAt(bytes, 16))
        return std::nullopt;
    std::optional<Clip> clip;
    if (coding == quint32(clipfile::Coding::Samples))
        clip = clipOfSamples(body, count);
    else if (coding == quint32(clipfile::Coding::Opus))
        clip = decodedOpus(body);
    // An unknown coding leaves clip empty. A stream that decodes to another count than the
    // header's is also refused here.
    if (!clip || clip->samples.size() != count)
        return std::nullopt;
    return clip;
}

} // namespace mogura
