/*
 * Remembers, across runs of the cache tool, how a speech folder's clips were coded and the
 * loudness figures of each clip. The constructor reads both from the folder. keeps then decides
 * clip by clip whether a clip can stay, record adds figures for newly coded clips, total sums
 * them, and save writes back the figures of the wanted clips only.
 */
#include "app/ClipLedger.h"

#include "speech/SpeechCache.h"

#include <QFile>
#include <QSaveFile>

namespace mogura {

namespace {

// The identity file's lines: the content identity, the data's stamps, the coding, the packages.
constexpr int kCodingLine = 2;

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

ClipLedger::ClipLedger(const QDir& dir) : m_dir(dir)
{
    // value() gives an empty string when the identity file is missing or has fewer than three
    // lines. An empty coding line matches only an empty codingLine in keeps.
    m_codingLine = linesOf(m_dir.filePath(InstalledSpeechCache::identityFileName())).value(kCodingLine);
    // One clip a line: its file, whether its length was kept, its audible frames, those within 1 dB.
    for (const QString& line : linesOf(m_dir.filePath(fileName()))) {
        const QStringList fields = line.split(u' ');
        bool audibleRead = false;
        bool withinRead = false;
        LoudnessComparison figures;
        // Any second field other than "1" reads as false.
        figures.sameLength = fields.value(1) == QStringLiteral("1");
        figures.audibleFrames = fields.value(2).toULongLong(&audibleRead);
        figures.framesWithin1Db = fields.value(3).toULongLong(&withinRead);
        // A line is kept only with exactly four fields, both counts parsed, and within not above
        // audible: "a.clip 1 120 118" is kept, "a.clip 1 120 130" is dropped.
        if (fields.size() == 4 && audibleRead && withinRead && figures.framesWithin1Db <= figures.audibleFrames)
            m_figures.insert(fields[0], figures);
    }
}

bool ClipLedger::keeps(const QString& file, clipfile::Coding coding, const QString& codingLine) const
{
    if (m_codingLine != codingLine)
        return false;
    // Samples clips need no entry here; an Opus clip without figures is coded again.
    if (coding == clipfile::Coding::Opus && !m_figures.contains(file))
        return false;
    QFile clip(m_dir.filePath(file));
    if (!clip.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = clip.readAll();
    // The file must be longer than the header, have byte 4 equal to the wanted coding, and decode
    // as a clip.
    return bytes.size() > clipfile::kHeaderBytes && bytes[4] == char(coding) && clipFromFileBytes(bytes);
}

void ClipLedger::record(const QString& file, const LoudnessComparison& comparison)
{
    m_figures.insert(file, comparison);
}

LoudnessComparison ClipLedger::total(const QStringList& files) const
{
    LoudnessComparison all;
    for (const QString& file : files)
        all += m_figures.value(file);
    return all;
}

bool ClipLedger::save(const QStringList& files) const
{
    QStringList lines;
    for (const QString& file : files) {
        if (const auto figures = m_figures.constFind(file); figures != m_figures.constEnd())
            lines.append(QStringLiteral("%1 %2 %3 %4")
                             .arg(file)
                             .arg(figures->sameLength ? 1 : 0)
                             .arg(figures->audibleFrames)
                             .arg(figures->framesWithin1Db));
    }
    QSaveFile out(m_dir.filePath(fileName()));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // With no lines this writes a lone newline, which the constructor's SkipEmptyParts reads back
    // as an empty ledger.
    out.write((lines.join(u'\n') + u'\n').toUtf8());
    return out.commit();
}

} // namespace mogura
