/*
 * Keeps synthesized clips on disk: each clip file is named by hashing a content identity with the
 * clip key, written through a save file and trimmed from a folder oldest first down to a byte
 * limit. The installed cache's identity is a hash of the synthesizer's voice and dictionary files
 * together with the clip recipes. To avoid hashing, the constructor first compares cheap path,
 * size and time stamps with those in the cache's identity file, then looks in a small memo in the
 * player's cache, and only then hashes on a background thread. identity(), waitForIdentity(),
 * find() and contains() read the result under a mutex; the destructor cancels and joins that
 * thread.
 */
#include "speech/SpeechCache.h"

#include "speech/ClipFile.h"
#include "speech/SpacePauses.h"
#include "speech/SpeechLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace mogura {

namespace {

// How a synthesizer's WAV becomes a clip (trimmedOfSilence, 48 kHz mono 16-bit): part of the
// content identity, so that clips cut another way are never mixed with these.
constexpr char kClipRecipe[] = "clip: trimmed at -50 dBFS, from 2 ms before 3 audible milliseconds in a row "
                               "to 10 ms after the last audible 10 ms frame; s16 48000 mono";

// Remembered identities kept in the player's cache; more would only be voices tried once.
constexpr int kMostRememberedIdentities = 8;

// An empty memo path means no memo: rememberedIdentity finds nothing and remember writes nothing.
QString memoFileIn(const QString& dir)
{
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/content-identities");
}

// Everything that decides how a synthesizer's WAV becomes the clip kept: part of every identity.
QByteArray clipRecipes()
{
    return QByteArray(kClipRecipe) + spacePauseRecipe().toUtf8();
}

// What an identity is remembered under: the data files' stamps and how clips are made, since an
// identity includes the recipe. A program that makes its clips another way (an older or newer
// release sharing the player's cache) never takes up an identity remembered by this one.
QString memoKey(const QString& stamps)
{
    // Only the first 16 hex digits (64 bits) of the recipe hash go into the key.
    const QByteArray recipe = QCryptographicHash::hash(clipRecipes(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("recipe-") + QString::fromLatin1(recipe) + u'|' + stamps;
}

// The identity remembered for these stamps, or empty.
QString rememberedIdentity(const QString& memoFile, const QString& stamps)
{
    const QString key = memoKey(stamps);
    QFile file(memoFile);
    if (memoFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        // The last tab splits the line, so the identity is the text after it; tab > 0 rejects
        // lines that start with a tab or have none (-1).
        const qsizetype tab = text.lastIndexOf(u'\t');
        if (tab > 0 && text.left(tab) == key)
            return text.mid(tab + 1);
    }
    return {};
}

void remember(const QString& memoFile, const QString& stamps, const QString& identity)
{
    if (memoFile.isEmpty() || !QDir().mkpath(QFileInfo(memoFile).path()))
        return;
    const QString key = memoKey(stamps);
    QStringList lines;
    QFile old(memoFile);
    if (old.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : old.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            // Any earlier entry for the same key is dropped, so each key appears once and its
            // newest identity is appended last.
            if (!text.isEmpty() && !text.startsWith(key + u'\t'))
                lines.append(text);
        }
    }
    lines.append(key + u'\t' + identity);
    // Entries are dropped from the front, oldest written first; the one just appended always
    // stays.
    while (lines.size() > kMostRememberedIdentities)
        lines.removeFirst();
    // QSaveFile renames its temporary file over the memo only on commit, so a reader never sees
    // half a memo.
    QSaveFile file(memoFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    file.commit();
}

} // namespace

QString clipKey(const QString& piece, const VoiceSound& sound)
{
    // The voice settings' key comes first, so the same piece said with other settings gets another
    // key.
    return sound.key() + u'\n' + piece;
}

QString clipFileName(const QString& identity, const QString& key)
{
    // The file name is 64 hex digits plus ".clip"; a new identity changes every name, so clips
    // made from other data are never found.
    const QByteArray hash =
        QCryptographicHash::hash((identity + u'\n' + key).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash) + QStringLiteral(".clip");
}

void removeOldFormatClipFiles(const QString& dir)
{
    // Only names of exactly 64 lowercase hex digits plus ".pcm" are removed; other .pcm files
    // stay.
    static const QRegularExpression oldName(QStringLiteral("^[0-9a-f]{64}\\.pcm$"));
    QDir folder(dir);
    for (const QString& name : folder.entryList({QStringLiteral("*.pcm")}, QDir::Files)) {
        if (oldName.match(name).hasMatch())
            folder.remove(name);
    }
}

// True also when the time cannot be set but the file exists, so false means the clip is gone.
bool touchClipFile(const QString& path)
{
    // A null time is "now", which needs only write access, not ownership.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) == 0 || QFileInfo::exists(path);
}

void trimClipFolder(const QString& dir, qint64 mostBytes,
                    const std::function<bool(const QString& fileName)>& removeUnlessInUse)
{
    const QDir folder(dir);
    // The total counts every file, hidden ones included, but only .clip files are removed to bring
    // it down.
    qint64 total = 0;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden))
        total += file.size();
    // QDir::Time lists newest first; Reversed turns it to oldest modification first, and
    // touchClipFile refreshes that time on use.
    const QFileInfoList oldestFirst =
        folder.entryInfoList({QStringLiteral("*.clip")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& clip : oldestFirst) {
        if (total <= mostBytes)
            return;
        // A clip the callback keeps still counts, so the folder may stay above mostBytes once the
        // list runs out.
        if (removeUnlessInUse(clip.fileName()))
            total -= clip.size();
    }
}

// Missing stands for any failure to open, not only absence; Damaged for bytes that do not parse as
// a clip.
std::optional<Clip> readClipFile(const QString& path, ClipFileState* state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (state)
            *state = ClipFileState::Missing;
        return std::nullopt;
    }
    std::optional<Clip> clip = clipFromFileBytes(file.readAll());
    if (state)
        *state = clip ? ClipFileState::Whole : ClipFileState::Damaged;
    return clip;
}

bool writeClipFile(const QString& path, const Clip& clip)
{
    // An empty clip is never written and reports failure.
    return !clip.samples.empty() && writeClipFileBytes(path, clipFileBytes(clip));
}

bool writeClipFileBytes(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // Unbuffered: on a full disk the write fails here and no cut clip is renamed into the cache.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // A short write cancels, so the temporary file is discarded and a clip already at path stays.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace content {

// The voice comes first, then the dictionary's files sorted by name, so stamps and hash do not
// depend on listing order.
QStringList dataFiles(const OpenJTalk::Paths& paths)
{
    QStringList files{paths.voice};
    const QDir dictionary(paths.dictionary);
    for (const QString& name : dictionary.entryList(QDir::Files, QDir::Name))
        files.append(dictionary.filePath(name));
    return files;
}

QString stamps(const QStringList& files)
{
    QStringList parts;
    for (const QString& path : files) {
        const QFileInfo info(path);
        // One "path:size:milliseconds" part per file; a change in any of the three changes the
        // stamps.
        parts.append(QStringLiteral("%1:%2:%3")
                         .arg(path)
                         .arg(info.size())
                         .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return parts.join(u'|');
}

QString identityOf(const QStringList& files, const std::atomic<bool>* stop)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The recipes are hashed first, so changing how clips are made changes every identity.
    hash.addData(clipRecipes());
    for (const QString& path : files) {
        QFile file(path);
        // Any unreadable file makes the identity empty, which callers treat as unknown.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Only the name counts, not the folder: the same data installed elsewhere is the same.
        hash.addData(QFileInfo(path).fileName().toUtf8() + '\0' + QByteArray::number(file.size()) + '\0');
        // Read 1 MiB at a time; stop is checked before each read, so a cancel takes effect within
        // one chunk.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            if (stop && stop->load())
                return {};
            const qint64 read = file.read(chunk.data(), chunk.size());
            if (read < 0)
                return {};
            if (read == 0)
                break;
            hash.addData(QByteArrayView(chunk.constData(), read));
        }
    }
    return QStringLiteral("content-sha256:") + QString::fromLatin1(hash.result().toHex());
}

} // namespace content

InstalledSpeechCache::InstalledSpeechCache(QString dir, OpenJTalk::Paths synthesizer, QString memoDir)
    : m_dir(std::move(dir)), m_memoFile(memoFileIn(memoDir))
{
    // The identity file's first line is the identity the cache was made with, its second the
    // stamps, its fourth a "label: source" line.
    QFile identityFile(m_dir + u'/' + identityFileName());
    // Without a directory or an identity file there is no installed cache: m_present stays false
    // and find and contains answer nothing.
    if (m_dir.isEmpty() || !identityFile.open(QIODevice::ReadOnly)) {
        m_settled = true;
        return;
    }
    m_present = true;
    const QStringList lines = QString::fromUtf8(identityFile.readAll()).split(u'\n');
    const QStringList files = content::dataFiles(synthesizer);
    const QString stamps = content::stamps(files);
    m_madeWith = lines.value(0);
    m_madeFrom = lines.value(3).section(QStringLiteral(": "), 1);
    // Unchanged files: the identity the cache was made with, or the one remembered for them.
    if (lines.size() >= 2 && lines[1] == stamps) {
        // Stamps match: the cache's own identity is used without hashing, and nothing is reported.
        m_identity = lines[0];
        m_settled = true;
        return;
    }
    // A remembered identity may differ from the one the cache was made with, hence tellIfUnused.
    if (const QString remembered = rememberedIdentity(m_memoFile, stamps); !remembered.isEmpty()) {
        m_identity = remembered;
        m_settled = true;
        tellIfUnused();
        return;
    }
    // Until the thread finishes, m_settled stays false and waiters block.
    computeInBackground(files, stamps);
}

void InstalledSpeechCache::tellIfUnused() const
{
    // Silent while the identity is unknown or equals the cache's own.
    if (m_identity.isEmpty() || m_identity == m_madeWith)
        return;
    const QString madeFrom = m_madeFrom.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_madeFrom);
    qCWarning(speechLog,
              "the installed speech in %s was made from another version of the voice or the dictionary%s than the "
              "one installed now; its clips are not used, and every sentence is synthesized as it is first needed.",
              qUtf8Printable(m_dir), qUtf8Printable(madeFrom));
}

InstalledSpeechCache::~InstalledSpeechCache()
{
    // Cancelling first makes the thread stop at its next chunk instead of hashing to the end
    // before join returns.
    cancel();
    if (m_hashing.joinable())
        m_hashing.join();
}

void InstalledSpeechCache::computeInBackground(QStringList files, QString stamps)
{
    // The thread captures this; the destructor joins it, so the object outlives it.
    m_hashing = std::thread([this, files = std::move(files), stamps = std::move(stamps)] {
        const QString identity = content::identityOf(files, &m_cancelled);
        // An empty identity (unreadable or cancelled) is not remembered.
        if (!identity.isEmpty())
            remember(m_memoFile, stamps, identity);
        {
            std::lock_guard lock(m_mutex);
            m_identity = identity;
            m_settled = true;
            tellIfUnused();
        }
        // Notified after the lock is released, so woken waiters can take it at once.
        m_known.notify_all();
    });
}

void InstalledSpeechCache::cancel()
{
    m_cancelled = true;
    {
        std::lock_guard lock(m_mutex);
        // Settling here wakes waiters at once with whatever identity is known then.
        m_settled = true;
    }
    m_known.notify_all();
}

QString InstalledSpeechCache::identity() const
{
    std::lock_guard lock(m_mutex);
    return m_identity;
}

bool InstalledSpeechCache::waitForIdentity(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // Returns false on timeout while hashing, and also when the settled identity is empty.
    m_known.wait_for(lock, timeout, [this] { return m_settled; });
    return !m_identity.isEmpty();
}

std::optional<Clip> InstalledSpeechCache::find(const QString& key) const
{
    const QString identity = this->identity();
    // m_present is set only in the constructor, before any thread starts, so it is read without
    // the lock.
    if (!m_present || identity.isEmpty())
        return std::nullopt;
    const QString path = m_dir + u'/' + clipFileName(identity, key);
    ClipFileState state;
    std::optional<Clip> clip = readClipFile(path, &state);
    // A missing clip is silent; a damaged one warns; either way the caller gets nothing and
    // synthesizes.
    if (state == ClipFileState::Damaged)
        qCWarning(speechLog, "the installed speech clip %s is damaged; it is synthesized instead.", qUtf8Printable(path));
    return clip;
}

bool InstalledSpeechCache::contains(const QString& key) const
{
    const QString identity = this->identity();
    // Only the file's existence is checked; its bytes are not read.
    return m_present && !identity.isEmpty() && QFileInfo::exists(m_dir + u'/' + clipFileName(identity, key));
}

QString installedSpeechCacheDir()
{
    if (qEnvironmentVariableIsSet("MOGURA_INSTALLED_SPEECH"))
        return qEnvironmentVariable("MOGURA_INSTALLED_SPEECH");
    const QString appDir = QCoreApplication::applicationDirPath();
    if (appDir.isEmpty())
        return {};
    // Relative to the executable: a program in bin/ finds share/onsei-mogura/speech beside it.
    return QDir::cleanPath(appDir + QStringLiteral("/../share/onsei-mogura/speech"));
}

} // namespace mogura
