#include "core/record/RecordFile.h"

#include "core/record/PlayRecordJson.h"

#include "core/shared/CoreLog.h"
#include "core/shared/FileCare.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace mogura {

namespace {

// A record of every character of both sets is a few tens of kilobytes; a file much larger was not
// written by this game.
constexpr qint64 kMaxFileBytes = 4 << 20;

// What the record file's bytes hold: nothing yet when it is missing, a newer version's record when
// they say so, and a damaged file when they are not a record of this game.
RecordFile::Loaded recordIn(const filecare::OnDisk& disk)
{
    if (disk.state == filecare::OnDisk::Missing)
        return {};
    if (disk.state != filecare::OnDisk::Readable)
        return {PlayRecord{}, true, false};
    if (const std::optional<PlayRecord> record = disk.whole ? parsePlayRecord(disk.bytes) : std::nullopt)
        return {*record, false, false};
    const std::optional<int> version = playRecordVersion(disk.bytes);
    const bool newer = version && *version > PlayRecord::kVersion;
    return {PlayRecord{}, !newer, newer};
}

} // namespace

RecordFile::RecordFile(QString path)
    : m_path(std::move(path))
{
}

QString RecordFile::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/onsei-mogura/record.json");
}

RecordFile::Loaded RecordFile::load() const
{
    return recordIn(filecare::readOnDisk(m_path, kMaxFileBytes));
}

bool RecordFile::rewrite(const std::function<void(PlayRecord&)>& change)
{
    m_keptDamagedCopy.clear();
    m_leftNewerAlone = false;
    const auto fail = [this] {
        qCWarning(coreLog).noquote()
            << QStringLiteral("Could not save the record of play to %1: %2").arg(m_path, m_lastError.text);
        return false;
    };
    const QString folder = QFileInfo(m_path).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const int number = errno;
        m_lastError = filecare::FileError::ofSystem(
            number, QStringLiteral("the folder %1 cannot be made: %2").arg(folder, filecare::systemError(number)));
        return fail();
    }
    filecare::WriteLock lock(m_path, kLockWaitMs);
    if (!lock.acquire(m_lastError))
        return fail();
    const filecare::OnDisk disk = filecare::readOnDisk(m_path, kMaxFileBytes);
    if (disk.state == filecare::OnDisk::NotAFile) {
        m_lastError = disk.error;
        return fail();
    }
    Loaded onDisk = recordIn(disk);
    if (onDisk.newer) {
        m_leftNewerAlone = true;
        m_lastError = filecare::FileError::other(
            QStringLiteral("%1 holds the record of a newer version of the game").arg(m_path));
        if (!std::exchange(m_newerTold, true))
            qCWarning(coreLog).noquote()
                << QStringLiteral("The record of play is left as it is: %1").arg(m_lastError.text);
        return false;
    }
    change(onDisk.record);
    if (!filecare::replaceKeepingDamaged(m_path, formatPlayRecord(onDisk.record), onDisk.damaged, m_lastError,
                                         m_keptDamagedCopy))
        return fail();
    if (!m_keptDamagedCopy.isEmpty())
        qCWarning(coreLog).noquote()
            << QStringLiteral("The damaged record of play's bytes are kept as %1").arg(m_keptDamagedCopy);
    m_lastError = {};
    return true;
}

bool RecordFile::addGame(const PlayedGame& game)
{
    return rewrite([&game](PlayRecord& record) { record.add(game); });
}

bool RecordFile::clear()
{
    // The lessons reached are how far the player has come, not figures of play: they stay.
    return rewrite([](PlayRecord& record) {
        PlayRecord cleared;
        for (const CharacterSetKind set : {CharacterSetKind::Alphabet, CharacterSetKind::Kana})
            cleared.of(set).lessonsPassed = record.of(set).lessonsPassed;
        record = cleared;
    });
}

bool RecordFile::passLesson(CharacterSetKind set, int lesson)
{
    return rewrite([set, lesson](PlayRecord& record) {
        int& passed = record.of(set).lessonsPassed;
        passed = std::max(passed, lesson + 1);
    });
}

} // namespace mogura
