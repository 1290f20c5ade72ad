#pragma once

// Clips kept in files: the player's own cache (filled as the game speaks) and the read-only cache
// made when the game is built and installed with it.
//
// A clip's file is named by clipFileName(identity, key): the key says what was said and how
// (clipKey: the voice's synthesis arguments and the piece of text); the identity says
// which synthesizer and data made it. The player's cache names its data by path, size and time
// (OpenJTalk::identity, known at once); the installed cache by the data's content
// (ContentIdentity), so that a rebuilt but unchanged voice or dictionary keeps it valid.

#include "speech/OpenJTalk.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace mogura {

// What a clip says and how: the voice's synthesis arguments and the piece of text (one of
// synthesisPieces). Every cache, in memory or in files, is looked up by this key.
QString clipKey(const QString& piece, const VoiceSound& sound);
// The file a clip is kept in, inside a cache folder.
QString clipFileName(const QString& identity, const QString& key);
// Every file of a cache goes through these two, in the format of ClipFile.h: the clip, or nullopt
// when the file is missing or not a whole, intact clip (state tells which); and a clip written so
// that it is whole or absent (temporary file and rename), false when it could not be.
enum class ClipFileState { Whole, Missing, Damaged };
std::optional<Clip> readClipFile(const QString& path, ClipFileState* state = nullptr);
bool writeClipFile(const QString& path, const Clip& clip);
// The same for a clip file's bytes made otherwise (ClipFile.h).
bool writeClipFileBytes(const QString& path, const QByteArray& bytes);
// Removes from a cache folder the clip files of the earlier format, named "<64 hex digits>.pcm",
// which nothing reads any more (a player's cache could hold a hundred megabytes of them); other
// files are left alone.
void removeOldFormatClipFiles(const QString& dir);

// The most the player's cache folder keeps, about nine minutes of speech as samples: a player's
// speeds, high-score rows and reports would otherwise pile up files seldom or never read again.
inline constexpr qint64 kPlayerCacheBytes = qint64(50) * 1000 * 1000;
// Marks a clip file as used now: its modification time becomes the time of its last use, which
// trimClipFolder goes by (access times are not reliably kept). False when there is no such file.
bool touchClipFile(const QString& path);
// Removes clip files from a cache folder, the least recently used first, until all its files
// together take at most mostBytes. removeUnlessInUse(fileName) removes one and says whether it did;
// a file in use is left whatever the size.
void trimClipFolder(const QString& dir, qint64 mostBytes,
                    const std::function<bool(const QString& fileName)>& removeUnlessInUse);

// What the synthesizer's output depends on besides the text and the voice's arguments: the
// contents of the voice file and of every file of the dictionary, and how clips are cut.
namespace content {
// The data files, in a fixed order: the voice, then the dictionary's files by name.
QStringList dataFiles(const OpenJTalk::Paths& paths);
// The files' paths, sizes and modification times, one line: cheap, for recognising unchanged files.
QString stamps(const QStringList& files);
// Reads every byte of the files (about 100 MB for the Debian dictionary): never on the start-up path.
// Empty when a file cannot be read, or when stop becomes true on the way.
QString identityOf(const QStringList& files, const std::atomic<bool>* stop = nullptr);
} // namespace content

// The installed, read-only cache, keyed by the content of the synthesizer's data. Its folder holds
// the clips and a file "identity" (the content identity on its first line, the stamps of the files
// it was made from on its second, how the clips are coded on its third, and after "made from: " on
// its fourth the Debian packages and versions of that data). The identity in use is known at once
// when the data files still have those stamps, or when the player's cache remembers it for their
// current stamps; otherwise it is computed in a background thread and remembered, and until then
// find() finds nothing. When it is not the one the clips were made with (another version of the
// voice or dictionary is installed), the speech log says so once.
class InstalledSpeechCache {
public:
    // dir: the installed cache (may not exist); memoDir: the player's cache folder, where the
    // identity of the data is remembered (empty: never remembered).
    InstalledSpeechCache(QString dir, OpenJTalk::Paths synthesizer, QString memoDir);
    ~InstalledSpeechCache();
    InstalledSpeechCache(const InstalledSpeechCache&) = delete;
    InstalledSpeechCache& operator=(const InstalledSpeechCache&) = delete;

    // False when there is no installed cache at all.
    bool present() const { return m_present; }
    // The clip for key, or nullopt (not installed, or the data's identity is not known yet).
    std::optional<Clip> find(const QString& key) const;
    // Whether it has a file for key, without reading it.
    bool contains(const QString& key) const;
    // Waits up to timeout for the identity to be known; true when it is.
    bool waitForIdentity(std::chrono::milliseconds timeout) const;
    // The content identity of the data in use, empty until known.
    QString identity() const;
    // Gives up computing the identity (the program is ending); waits end at once.
    void cancel();

    // The file that names an installed cache's identity.
    static QString identityFileName() { return QStringLiteral("identity"); }

private:
    void computeInBackground(QStringList files, QString stamps);
    // Says in the speech log that the clips are not used, when the identity in use is not theirs.
    void tellIfUnused() const;

    const QString m_dir;
    const QString m_memoFile;
    QString m_madeWith;  // the identity the clips were made with
    QString m_madeFrom;  // the packages they were made from, when recorded
    bool m_present = false;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_known;
    QString m_identity;
    bool m_settled = false;  // the identity is known, or will never be
    std::atomic<bool> m_cancelled{false};
    std::thread m_hashing;
};

// Where the installed cache is: share/onsei-mogura/speech beside the executable's folder
// (build/src/share/... in the build tree, /usr/share/... installed), or $MOGURA_INSTALLED_SPEECH
// when set (empty: none).
QString installedSpeechCacheDir();

} // namespace mogura
