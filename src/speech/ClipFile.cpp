#include "speech/ClipFile.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace mogura {

namespace {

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

quint32 fieldAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

quint32 crc32Of(const char* data, qsizetype size)
{
    static const std::array<quint32, 256> table = crcTable();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray clipFileBytes(const Clip& clip)
{
    QByteArray samples(static_cast<qsizetype>(clip.samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < clip.samples.size(); ++i)
        qToLittleEndian(clip.samples[i], samples.data() + 2 * i);
    QByteArray bytes;
    bytes.reserve(clipfile::kHeaderBytes + samples.size());
    bytes.append(clipfile::kMagic, 4);
    appendLittleEndian(bytes, clipfile::kVersion);
    appendLittleEndian(bytes, Clip::kRate);
    appendLittleEndian(bytes, static_cast<quint32>(clip.samples.size()));
    appendLittleEndian(bytes, crc32Of(samples.constData(), samples.size()));
    return bytes + samples;
}

std::optional<Clip> clipFromFileBytes(const QByteArray& bytes)
{
    if (bytes.size() < clipfile::kHeaderBytes || std::memcmp(bytes.constData(), clipfile::kMagic, 4) != 0)
        return std::nullopt;
    if (fieldAt(bytes, 4) != clipfile::kVersion || fieldAt(bytes, 8) != Clip::kRate)
        return std::nullopt;
    const quint32 count = fieldAt(bytes, 12);
    if (count == 0 || bytes.size() - clipfile::kHeaderBytes != qsizetype(count) * 2)
        return std::nullopt;
    const char* samples = bytes.constData() + clipfile::kHeaderBytes;
    if (crc32Of(samples, qsizetype(count) * 2) != fieldAt(bytes, 16))
        return std::nullopt;
    Clip clip;
    clip.samples.resize(count);
    for (quint32 i = 0; i < count; ++i)
        clip.samples[i] = qFromLittleEndian<qint16>(samples + 2 * i);
    return clip;
}

} // namespace mogura
