// The installed speech cache: found by the content of the synthesizer's data, not its file times;
// the identity remembered in the player's cache; the service playing installed clips unsynthesized.
#include "core/game/GameSession.h"
#include "core/texts/Phrases.h"
#include "core/texts/ReadySpeech.h"
#include "speech/ClipFile.h"
#include "speech/RealSpeech.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechService.h"
#include "speech/SpeechText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace mogura;
using namespace std::chrono_literals;

namespace {

// QIODevice::WriteOnly truncates, so each call replaces the whole file. A failed open fails the
// test but returns only from this helper, so the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

Clip clipOf(std::initializer_list<std::int16_t> samples)
{
    Clip clip;
    clip.samples = samples;
    return clip;
}

// Fake synthesizer data (a voice and a two-file dictionary) and an installed cache made from it
// holding one clip, as the build-time tool makes it.
class InstalledCacheTest : public ::testing::Test {
protected:
    // Each case of OnlyTheContentOfTheDataDecides calls this again, so it must rebuild every data
    // file and the installed cache from scratch. The paths are, in order, the synthesizer program,
    // the dictionary directory and the voice; /bin/false as the program makes every real synthesis
    // fail.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("dic"));
        paths = {QStringLiteral("/bin/false"), root.filePath(QStringLiteral("dic")), root.filePath(QStringLiteral("voice"))};
        writeFile(paths.voice, "voice data");
        // 3 << 20 is 3,145,728 bytes; one case later rewrites it at the same size with the byte at
        // 1 << 20 changed.
        writeFile(paths.dictionary + QStringLiteral("/sys.dic"), QByteArray(3 << 20, 'd'));
        writeFile(paths.dictionary + QStringLiteral("/matrix.bin"), "matrix");
        installedDir = root.filePath(QStringLiteral("installed"));
        memoDir = root.filePath(QStringLiteral("user-cache"));
        const QStringList files = content::dataFiles(paths);
        const QString identity = content::identityOf(files);
        ASSERT_FALSE(identity.isEmpty());
        // The clip is filed under the identity of the data as just written, so it is found only
        // while the data's content still yields that identity.
        ASSERT_TRUE(writeClipFile(installedDir + u'/' + clipFileName(identity, key), clip));
        // Four lines: the identity, the stamps of the data files, the coding, and the versions the
        // clips were made from. The matching stamps let a fresh cache know its identity at once.
        // The versions line reappears in the message about unused clips.
        writeFile(installedDir + QStringLiteral("/identity"),
                  (QStringList{identity, content::stamps(files), QStringLiteral("coding: Ogg Opus 64000 bit/s"),
                               QStringLiteral("made from: voice-package 1.0-1, dictionary-package 2.0-1")}
                       .join(u'\n')
                   + u'\n')
                      .toUtf8());
    }

    // setFileTime needs an open file, so ReadWrite opens it without changing a byte; only the
    // modification time moves.
    void setModified(const QString& path, const QDateTime& time)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    QTemporaryDir root;
    OpenJTalk::Paths paths;
    QString installedDir;
    QString memoDir;
    // The key covers both the text and the voice, so the same text in another voice is a different
    // key.
    const QString key = clipKey(QStringLiteral("まる。"), messageVoice());
    const Clip clip = clipOf({1, -2, 300, -4000});
};

// Nothing was touched after SetUp, so the recorded stamps match and no content has to be read.
TEST_F(InstalledCacheTest, DataAsItWasMadeIsRecognisedAtOnce)
{
    const InstalledSpeechCache cache(installedDir, paths, memoDir);
    EXPECT_TRUE(cache.present());
    EXPECT_FALSE(cache.identity().isEmpty());  // no waiting: the stamps match
    ASSERT_TRUE(cache.find(key));
    EXPECT_EQ(cache.find(key)->samples, clip.samples);
    EXPECT_FALSE(cache.find(clipKey(QStringLiteral("ばつ。"), messageVoice())));
    EXPECT_FALSE(cache.find(clipKey(QStringLiteral("まる。"), voiceSoundFor(150, 240, 65535, 65535))));
}

TEST_F(InstalledCacheTest, OnlyTheContentOfTheDataDecides)
{
    // A day ahead, so every touched file's stamp differs from the one recorded at install and the
    // content must be examined.
    const QDateTime later = QDateTime::currentDateTime().addDays(1);
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool clipsStillValid;
    };
    const std::vector<Case> cases = {
        {"the dictionary rebuilt unchanged", [&] { setModified(paths.dictionary + QStringLiteral("/sys.dic"), later); }, true},
        {"the voice reinstalled unchanged", [&] { setModified(paths.voice, later); }, true},
        {"a byte of the dictionary changed",
         [&] {
             // Same size and same name; only the content differs, so size alone cannot tell the
             // files apart.
             QByteArray bytes(3 << 20, 'd');
             bytes[1 << 20] = 'x';
             writeFile(paths.dictionary + QStringLiteral("/sys.dic"), bytes);
             setModified(paths.dictionary + QStringLiteral("/sys.dic"), later);
         },
         false},
        {"another voice of the same size",
         [&] {
             // Ten bytes, like "voice data", so the voice keeps its size.
             writeFile(paths.voice, "voice dat!");
             setModified(paths.voice, later);
         },
         false},
        {"a file added to the dictionary", [&] { writeFile(paths.dictionary + QStringLiteral("/unk.dic"), "u"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The memo directory is removed too, so no identity remembered by an earlier case can
        // answer for this one.
        SetUp();
        QDir(memoDir).removeRecursively();
        c.apply();
        // Clips that are not used are named once on stderr, with the versions they were made from.
        const std::string unused = c.clipsStillValid ? "" : "made from another version of the voice or the dictionary "
                                                             "(voice-package 1.0-1, dictionary-package 2.0-1)";
        // Where the clips are still valid, the phrase must be absent. Otherwise the full message
        // must appear, and no second copy may follow the first phrase: "made from another version
        // … (voice-package 1.0-1, dictionary-package 2.0-1)" printed once passes; printed twice
        // fails.
        const auto toldOnce = [&](const std::string& told) {
            const std::size_t at = told.find("made from another version");
            return unused.empty() ? at == std::string::npos
                                  : told.find(unused) != std::string::npos && told.find(unused, at + 1) == std::string::npos;
        };
        {
            ::testing::internal::CaptureStderr();
            // The block ends this cache's life before a second one is built from the same
            // directories.
            const InstalledSpeechCache cache(installedDir, paths, memoDir);
            EXPECT_TRUE(cache.identity().isEmpty());  // being computed: nothing is found meanwhile
            ASSERT_TRUE(cache.waitForIdentity(10s));
            EXPECT_EQ(bool(cache.find(key)), c.clipsStillValid);
            EXPECT_TRUE(toldOnce(::testing::internal::GetCapturedStderr()));
        }
        // Remembered in the player's cache: the next start knows it without reading the data.
        ::testing::internal::CaptureStderr();
        // A second start in the same directories; the identity must be known at once, with no
        // wait.
        const InstalledSpeechCache next(installedDir, paths, memoDir);
        EXPECT_FALSE(next.identity().isEmpty());
        EXPECT_EQ(bool(next.find(key)), c.clipsStillValid);
        EXPECT_TRUE(toldOnce(::testing::internal::GetCapturedStderr()));
    }
}

// The player's cache may hold identities remembered by a release that cut its clips another way
// (before the short pauses at spaces, a memo line was only "stamps<TAB>identity"). Such an identity
// names none of these clips: taken up, it would leave the installed speech unused.
TEST_F(InstalledCacheTest, AnIdentityRememberedByAReleaseThatMadeClipsAnotherWayIsNotTakenUp)
{
    // Moving the voice's stamp makes the recorded stamps stale, so the memo lines below are the
    // only place an identity could come from without reading the data.
    setModified(paths.voice, QDateTime::currentDateTime().addDays(1));
    const QString stamps = content::stamps(content::dataFiles(paths));
    const QString elsewhere = QStringLiteral("content-sha256:") + QString(64, u'0');
    ASSERT_TRUE(QDir().mkpath(memoDir));
    // Both lines pair the current stamps with an identity that names no installed clip: the first
    // in the bare "stamps<TAB>identity" form, the second behind a recipe prefix.
    writeFile(memoDir + QStringLiteral("/content-identities"),
              (stamps + u'\t' + elsewhere + u'\n' + QStringLiteral("recipe-0123456789abcdef|") + stamps + u'\t'
               + elsewhere + u'\n')
                  .toUtf8());
    // The second pass runs against whatever memo the first pass left behind.
    for (const char* start : {"first start", "next start, remembered by this release"}) {
        SCOPED_TRACE(start);
        ::testing::internal::CaptureStderr();
        const InstalledSpeechCache cache(installedDir, paths, memoDir);
        ASSERT_TRUE(cache.waitForIdentity(10s));
        EXPECT_NE(cache.identity(), elsewhere);
        EXPECT_TRUE(cache.find(key));
        EXPECT_EQ(::testing::internal::GetCapturedStderr().find("made from another version"), std::string::npos);
    }
}

TEST_F(InstalledCacheTest, ADamagedInstalledClipIsNeverPlayed)
{
    const InstalledSpeechCache cache(installedDir, paths, memoDir);
    // The stamps match here, so the identity is known at once and the name is that of the file
    // SetUp wrote.
    const QString path = installedDir + u'/' + clipFileName(cache.identity(), key);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // The one cache object serves all three cases, each writing its bytes over the same file
    // before find is asked.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", whole.left(whole.size() - 2)},
        {"a sample changed", whole.left(whole.size() - 1) + 'x'},
        {"bare samples without a header", whole.mid(clipfile::kHeaderBytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(cache.find(key));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
    }
}

TEST_F(InstalledCacheTest, NoInstalledCacheFindsNothing)
{
    // An empty path and a path that does not exist are both taken as no installed cache.
    for (const QString& dir : {QString(), root.filePath(QStringLiteral("nowhere"))}) {
        const InstalledSpeechCache cache(dir, paths, memoDir);
        EXPECT_FALSE(cache.present());
        EXPECT_FALSE(cache.find(key));
    }
}

// Keeps every sample; each counts as heard at once.
class RecordingSink final : public AudioSink {
public:
    void append(const std::int16_t* samples, std::size_t count) override
    {
        std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), samples, samples + count);
    }
    void clear() override {}
    Clock::duration timeLeft() override { return Clock::duration::zero(); }
    std::vector<std::int16_t> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
};

TEST_F(InstalledCacheTest, TheServicePlaysInstalledClipsWithoutSynthesizing)
{
    QTemporaryDir userCache;
    auto sink = std::make_shared<RecordingSink>();
    SpeechService::Options options;
    // /bin/false fails every run, so any samples reaching the sink can only have come from the
    // installed clip.
    options.synthesizer = paths;  // /bin/false: every synthesis fails
    options.sink = sink;
    options.diskCacheDir = userCache.path();
    options.installedCacheDir = installedDir;
    SpeechService service(options);
    ASSERT_TRUE(service.problem().isEmpty());

    // The installed key was made from "まる。" while the service is given "まる". The samples can match
    // only if the service looks this text up under that key.
    service.speak(QStringLiteral("まる"), messageVoice());
    ASSERT_TRUE(service.waitUntilSynthesized(10s));
    // Polls at most about a second for playback to end before reading the sink.
    for (int i = 0; i < 1000 && service.speaking(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(service.synthesisRuns(), 0);
    EXPECT_EQ(sink->samples(), clip.samples);

    // Not installed, so one synthesis run is counted, even though /bin/false makes it fail.
    service.prepare({QStringLiteral("ばつ")}, messageVoice());
    ASSERT_TRUE(service.waitUntilSynthesized(10s));
    EXPECT_EQ(service.synthesisRuns(), 1);  // not installed: the synthesizer is asked
}

#ifdef MOGURA_BUILT_SPEECH_CACHE
// The cache made by this build holds every piece the game will ask for, under the keys the
// service looks up, in the message voice.
TEST(BuiltSpeechCache, HoldsEveryPieceTheGameCanAskFor)
{
    // Uses the system's synthesizer paths and no memo directory, so the identity has to be
    // computed from the data; hence the longer wait.
    const InstalledSpeechCache cache(QStringLiteral(MOGURA_BUILT_SPEECH_CACHE), OpenJTalk::debianPaths(), QString());
    ASSERT_TRUE(cache.present());
    ASSERT_TRUE(cache.waitForIdentity(30s));
    QStringList texts = phrases::fixedPhrasesInOrderOfUse();
    // Result sentences at the score limits and with and without the optional value, added to every
    // fixed phrase.
    texts << phrases::resultSentence(GameSession::kLowestScore, 10, false)
          << phrases::resultSentence(GameSession::kLowestScore, std::nullopt, true)
          << phrases::resultSentence(-1, 1, true) << phrases::resultSentence(0, std::nullopt, true)
          << phrases::resultSentence(GameSession::kHighestScore, 1, false);
    int pieces = 0;
    for (const QString& text : texts) {
        for (const QString& piece : synthesisPieces(text)) {
            ++pieces;
            const std::optional<Clip> found = cache.find(clipKey(piece, messageVoice()));
            // Each piece needs a clip longer than a tenth of a second, so a near-empty clip does
            // not count as held.
            EXPECT_TRUE(found && found->seconds() > 0.1) << qPrintable(piece);
        }
    }
    // Keeps the test from passing on an empty or shrunken list of texts.
    EXPECT_GT(pieces, 100);
}
#endif

} // namespace
