// The speech cache's clip files: the header that lets a damaged clip be told from a whole one.
#include "speech/ClipFile.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace mogura;

namespace {

// 4800 samples spread over the whole 16-bit range: i = 0 gives -32768, i = 1 gives 7919 - 32768 =
// -24849, and the largest product, 4799 times 7919, fits an int.
Clip aClip()
{
    Clip clip;
    for (int i = 0; i < 4800; ++i)
        clip.samples.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
    return clip;
}

// Overwrites one little-endian 32-bit header field at byte offset at and leaves every other byte
// as it was, the check value included.
QByteArray withField(QByteArray bytes, int at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

} // namespace

TEST(ClipFile, AClipReadsBackSampleForSampleBehindItsHeader)
{
    const Clip clip = aClip();
    const QByteArray bytes = clipFileBytes(clip);
    // Header plus two bytes a sample; the fields read below sit at offsets 4 (coding), 8 (rate)
    // and 12 (count).
    ASSERT_EQ(bytes.size(), clipfile::kHeaderBytes + 2 * qsizetype(clip.samples.size()));
    EXPECT_TRUE(bytes.startsWith("MOGC"));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(clipfile::Coding::Samples));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 8), 48000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 12), 4800u);
    const std::optional<Clip> read = clipFromFileBytes(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->samples, clip.samples);
    // The check value is the usual CRC-32.
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
}

TEST(ClipFile, ADamagedOrForeignClipIsRefused)
{
    const Clip clip = aClip();
    const QByteArray good = clipFileBytes(clip);
    QByteArray flipped = good;
    // Flipping one bit halfway through damages a sample and leaves the header as written.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x10);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"the header alone", good.left(clipfile::kHeaderBytes)},
        {"cut short by one sample", good.chopped(2)},
        {"cut in the middle", good.left(good.size() / 2)},
        {"one byte more", good + '\0'},
        {"a sample changed", flipped},
        {"samples without a header, as older versions kept them", good.mid(clipfile::kHeaderBytes)},
        {"another coding", withField(good, 4, 3)},
        {"another sample rate", withField(good, 8, 44100)},
        {"a count that is not the length", withField(good, 12, 4799)},
        {"no samples", clipFileBytes(Clip{})},
    };
    // Every case must be refused.
    for (const auto& c : cases)
        EXPECT_FALSE(clipFromFileBytes(c.bytes)) << c.name;
}
