// Clip files of the speech cache, through the functions every cache uses to read and write them.
// The input is read as a clip file; and its bytes are made into a clip, written, read back, and
// written again with one byte flipped, cut short or lengthened, which must be refused. Its first
// five bytes choose the damage (where, how); the rest are the samples.

#include "FuzzTarget.h"

#include "speech/SpeechCache.h"

#include <QTemporaryDir>
#include <QtEndian>

using mogura::fuzz::contentOf;
using mogura::fuzz::expect;
using mogura::fuzz::writeFile;

namespace {

mogura::Clip clipOf(const QByteArray& bytes)
{
    mogura::Clip clip;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        clip.samples.push_back(qFromLittleEndian<qint16>(bytes.constData() + i));
    return clip;
}

bool refused(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    mogura::ClipFileState state = mogura::ClipFileState::Whole;
    return !mogura::readClipFile(path, &state) && state == mogura::ClipFileState::Damaged;
}

void readAnyBytes(const QTemporaryDir& folder, const QByteArray& bytes)
{
    const QString path = folder.filePath(QStringLiteral("input.pcm"));
    writeFile(path, bytes);
    mogura::ClipFileState state = mogura::ClipFileState::Missing;
    const std::optional<mogura::Clip> clip = mogura::readClipFile(path, &state);
    expect(clip.has_value() == (state == mogura::ClipFileState::Whole), "the state says whether a clip was read");
    if (!clip)
        return;
    expect(!clip->samples.empty(), "a clip read has samples");
    const QString copy = folder.filePath(QStringLiteral("copy.pcm"));
    expect(mogura::writeClipFile(copy, *clip), "a clip read can be written");
    const std::optional<mogura::Clip> again = mogura::readClipFile(copy);
    expect(again && again->samples == clip->samples, "a clip read, written and read again is the same");
}

void damageAWrittenClip(const QTemporaryDir& folder, const QByteArray& input)
{
    if (input.size() < 5)
        return;
    const quint16 where = qFromLittleEndian<quint16>(input.constData());
    const auto flip = static_cast<char>(static_cast<unsigned char>(input[2]) | 1);  // never zero
    const auto cut = static_cast<unsigned char>(input[3]);
    const auto extra = static_cast<unsigned char>(input[4]);
    const mogura::Clip clip = clipOf(input.mid(5));

    const QString path = folder.filePath(QStringLiteral("made.pcm"));
    if (clip.samples.empty()) {
        expect(!mogura::writeClipFile(path, clip), "a clip without samples is not written");
        return;
    }
    expect(mogura::writeClipFile(path, clip), "a clip can be written");
    const QByteArray whole = contentOf(path);
    const std::optional<mogura::Clip> read = mogura::readClipFile(path);
    expect(read && read->samples == clip.samples, "a clip written reads back the same");

    QByteArray flipped = whole;
    flipped[where % whole.size()] = static_cast<char>(flipped[where % whole.size()] ^ flip);
    expect(refused(path, flipped), "a clip with one byte flipped is refused");
    expect(refused(path, whole.left(cut % whole.size())), "a clip cut short is refused");
    expect(refused(path, whole + QByteArray(extra % 4 + 1, static_cast<char>(extra))), "a lengthened clip is refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = mogura::fuzz::bytesOf(data, size);
    QTemporaryDir folder;
    expect(folder.isValid(), "a temporary folder can be made");
    readAnyBytes(folder, bytes);
    damageAWrittenClip(folder, bytes);
    return 0;
}
