// The clip store on a scripted synthesizer: where clips come from, in which order they are made,
// what stays in memory, and what the player is told.
#include "speech/ClipStore.h"
#include "speech/RealSpeech.h"
#include "speech/SpeechCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

using namespace mogura;
using namespace std::chrono_literals;

namespace {

// One clip's length; the memory bounds below are given in multiples of it.
constexpr std::size_t kSamplesPerClip = 1000;

// Every piece becomes kSamplesPerClip samples of a value of its own; pieces named in `failing` make
// nothing. While held, a run waits (after noting its piece) until let go.
class ScriptedSynthesizer {
public:
    // Notes the piece and wakes waitForStarted before waiting, so a test can see a run begin while
    // it is still held; the wait releases m_mutex.
    std::optional<Clip> operator()(const QString& piece, const VoiceSound&)
    {
        std::unique_lock lock(m_mutex);
        m_started.push_back(piece);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_held && !m_heldPieces.contains(piece); });
        // Checked after the wait, so a held failing piece still counts as started.
        if (failing.contains(piece))
            return std::nullopt;
        return clipFor(piece);
    }

    // Same piece, same clip; the value lies between 1 and 30000, never 0, so a clip is never all
    // silence and always fits an int16_t.
    static Clip clipFor(const QString& piece)
    {
        Clip clip;
        clip.samples.assign(kSamplesPerClip, static_cast<std::int16_t>(qHash(piece) % 30000 + 1));
        return clip;
    }

    // Every run that starts from now on waits until letGo; a run already past its wait goes on.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        // notify_all, because runs on different pieces may be waiting at once.
        m_changed.notify_all();
    }
    // Runs on these pieces wait until each is let go; the others do not wait.
    void holdOnly(const QStringList& pieces)
    {
        // Replaces the list; a piece named here waits even when hold is off.
        std::lock_guard lock(m_mutex);
        m_heldPieces = pieces;
    }
    void letGoOf(const QString& piece)
    {
        std::lock_guard lock(m_mutex);
        m_heldPieces.removeAll(piece);
        m_changed.notify_all();
    }
    // Waits until a run has started on `count` pieces in all.
    bool waitForStarted(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // Counts every start, repeats included; false after 20 s without enough.
        return m_changed.wait_for(lock, 20s, [&] { return static_cast<std::size_t>(m_started.size()) >= count; });
    }
    QStringList started()
    {
        std::lock_guard lock(m_mutex);
        // A copy, so the caller reads it while runs go on.
        return m_started;
    }

    // Set before the store is made, as the failing-piece test does.
    QStringList failing;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    QStringList m_heldPieces;
    QStringList m_started;
};

class ClipStoreTest : public ::testing::Test {
protected:
    // Every store in a test shares the fixture's synthesizer and counters; an empty cacheDir gives
    // a store without files, as the WithoutOne memory case shows by synthesizing again.
    std::unique_ptr<ClipStore> makeStore(const QString& cacheDir, std::size_t mostSamples = kSamplesPerClip * 100,
                                         int synthesisThreads = 1)
    {
        ClipStore::Options options;
        options.synthesize = [this](const QString& piece, const VoiceSound& sound) { return synthesizer(piece, sound); };
        options.synthesisThreads = synthesisThreads;
        options.playerCacheDir = cacheDir;
        options.playerCacheIdentity = QStringLiteral("scripted synthesizer");
        options.mostSamplesInMemory = mostSamples;
        options.mostBytesOnDisk = mostBytesOnDisk;
        // Called by the store when a clip arrives; the pause stands for a slow player, and
        // arrivals goes up only after it.
        options.clipArrived = [this] {
            std::this_thread::sleep_for(arrivalPause);
            ++arrivals;
        };
        return std::make_unique<ClipStore>(options);
    }

    // The key comes from the text and the message voice, so the same text always asks for the same
    // clip.
    static ClipRequest piece(const QString& text) { return {clipKey(text, messageVoice()), text, messageVoice()}; }
    static std::vector<ClipRequest> pieces(const QStringList& texts)
    {
        std::vector<ClipRequest> all;
        for (const QString& text : texts)
            all.push_back(piece(text));
        return all;
    }

    // What fetch finds once it finds anything, as the player asks: again after every arrival.
    static ClipSource::Fetched fetchOnceThere(ClipStore& store, const QString& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        ClipSource::Fetched fetched = store.fetch(piece(text).key);
        // Polls every 1 ms while NotYet; after 20 s it returns whatever fetch last said, NotYet
        // included.
        while (fetched.found == ClipSource::Found::NotYet && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            fetched = store.fetch(piece(text).key);
        }
        return fetched;
    }

    // Wants the text and fetches it; its samples, or empty when there were none.
    static std::vector<std::int16_t> say(ClipStore& store, const QString& text)
    {
        // Wanting first matters: fetch alone starts no run, as the failing-piece test shows.
        store.want({piece(text)});
        const ClipSource::Fetched fetched = fetchOnceThere(store, text);
        return fetched.clip ? fetched.clip->samples : std::vector<std::int16_t>{};
    }

    QTemporaryDir cache;
    ScriptedSynthesizer synthesizer;
    std::atomic<int> arrivals{0};
    std::chrono::milliseconds arrivalPause{0};  // how long the player takes to hear of an arrival
    // Upkeep tests set this before makeStore, which copies it into the options.
    qint64 mostBytesOnDisk = kPlayerCacheBytes;
};

// The last call decides, so a condition met just at the deadline still counts.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return condition();
}

TEST_F(ClipStoreTest, AClipIsSynthesizedOnceThenFoundInMemoryAndByTheNextStoreInItsFile)
{
    const QString text = QStringLiteral("朝日の あ");
    const std::vector<std::int16_t> expected = ScriptedSynthesizer::clipFor(text).samples;
    {
        const auto store = makeStore(cache.path());
        EXPECT_EQ(say(*store, text), expected);
        EXPECT_EQ(say(*store, text), expected);
        // The second say found the clip in memory.
        EXPECT_EQ(store->synthesisRuns(), 1);
    }
    // The store is gone once the block ends; its one clip remains as one file.
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files).size(), 1);

    const auto next = makeStore(cache.path());
    EXPECT_EQ(say(*next, text), expected);
    // The new store reads the file and does not synthesize.
    EXPECT_EQ(next->synthesisRuns(), 0);
}

TEST_F(ClipStoreTest, WantedPiecesOvertakeThePreparedOnesAndADroppedTextsPiecesFallBehind)
{
    const auto store = makeStore({});
    synthesizer.hold();
    store->prepare(pieces({"p1", "p2", "p3", "p4", "p5"}));
    // Held, so p1 stays in progress and every request below only reorders the pieces still
    // waiting.
    ASSERT_TRUE(synthesizer.waitForStarted(1));  // p1 is being made; the rest wait in line

    store->want(pieces({"p4", "w1", "w2"}));  // p4 was prepared and is now wanted
    store->unwantAll();                       // that text is dropped...
    store->want(pieces({"x"}));               // ...for another one
    synthesizer.letGo();
    ASSERT_TRUE(store->waitUntilIdle(20s));

    // p1 was already running; x, wanted last and the only piece still wanted, goes next; then the
    // prepared p2, p3 and p5; last the dropped text's p4, w1 and w2, p4 among them although it was
    // also prepared.
    EXPECT_EQ(synthesizer.started(), QStringList({"p1", "x", "p2", "p3", "p5", "p4", "w1", "w2"}));
}

TEST_F(ClipStoreTest, WantedPiecesKeepTheirOrderAheadOfThePrepared)
{
    const auto store = makeStore({});
    synthesizer.hold();
    store->prepare(pieces({"p1", "p2", "p3"}));
    ASSERT_TRUE(synthesizer.waitForStarted(1));
    store->want(pieces({"p3", "w"}));
    synthesizer.letGo();
    ASSERT_TRUE(store->waitUntilIdle(20s));

    // The wanted p3 and w move ahead of p2 in the order asked, and p3 is not made a second time.
    EXPECT_EQ(synthesizer.started(), QStringList({"p1", "p3", "w", "p2"}));
}

// Memory holds one and a half clips: saying a third clip lets the oldest go.
struct MemoryCase {
    const char* name;
    bool playerCache;
    int runsToSayTheFirstAgain;  // a clip kept in a file is read again, any other synthesized again
};

void PrintTo(const MemoryCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClipStoreMemoryTest : public ClipStoreTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(ClipStoreMemoryTest, PastTheBoundTheOldestClipLeavesMemoryAndComesBackWhenWanted)
{
    // A bound of 1500 samples: room for one clip, not two.
    const auto store = makeStore(GetParam().playerCache ? cache.path() : QString(), kSamplesPerClip * 3 / 2);
    for (const char* text : {"a", "b", "c"})
        ASSERT_FALSE(say(*store, text).empty());
    // Saying c made a and b leave memory.
    EXPECT_LE(store->samplesInMemory(), kSamplesPerClip * 3 / 2);

    EXPECT_EQ(say(*store, "a"), ScriptedSynthesizer::clipFor("a").samples);
    // Three runs for a, b and c, and a fourth only when a has no file to be read from.
    EXPECT_EQ(store->synthesisRuns(), 3 + GetParam().runsToSayTheFirstAgain);
}

INSTANTIATE_TEST_SUITE_P(Caches, ClipStoreMemoryTest,
                         ::testing::Values(MemoryCase{"WithThePlayersCache", true, 0},
                                           MemoryCase{"WithoutOne", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipStoreTest, WantedAndPreparedClipsWithoutAFileStayWhateverTheBound)
{
    // A bound of 500 samples, below a single clip.
    const auto store = makeStore({}, kSamplesPerClip / 2);
    store->prepare(pieces({"p1", "p2"}));
    store->want(pieces({"w1", "w2", "w3"}));
    ASSERT_TRUE(store->waitUntilIdle(20s));
    // All five clips, 5000 samples, stay in spite of the bound, because none has a file to come
    // back from.
    EXPECT_EQ(store->samplesInMemory(), 5 * kSamplesPerClip);

    for (const char* text : {"w1", "w2", "w3", "p1", "p2"})
        EXPECT_EQ(fetchOnceThere(*store, text).found, ClipSource::Found::Clip) << text;
    // Each fetch found its clip in memory: no runs beyond the first five.
    EXPECT_EQ(store->synthesisRuns(), 5);
}

TEST_F(ClipStoreTest, APreparedPieceWithAFileWaitsThereUntilWanted)
{
    const auto store = makeStore(cache.path());
    store->prepare(pieces({"p"}));
    ASSERT_TRUE(store->waitUntilIdle(20s));
    EXPECT_TRUE(store->isReady(pieces({"p"})));
    // With a player cache, a prepared clip goes to its file and memory holds none of it.
    EXPECT_EQ(store->samplesInMemory(), 0u);

    EXPECT_EQ(say(*store, "p"), ScriptedSynthesizer::clipFor("p").samples);
    // Saying p reads the file: still the one run.
    EXPECT_EQ(store->synthesisRuns(), 1);
}

TEST_F(ClipStoreTest, AClipWhoseFileIsDamagedWhenItIsReadIsSynthesizedAgainAndWrittenWhole)
{
    const auto store = makeStore(cache.path());
    store->prepare(pieces({"p"}));
    ASSERT_TRUE(store->waitUntilIdle(20s));
    const QStringList files = QDir(cache.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(cache.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // Cut to half its bytes, so the next read finds it damaged.
    ASSERT_TRUE(file.resize(whole.size() / 2));
    file.close();

    EXPECT_EQ(say(*store, "p"), ScriptedSynthesizer::clipFor("p").samples);
    EXPECT_EQ(store->synthesisRuns(), 2);
    // Waits for the file to be written again before comparing its bytes with the whole ones.
    ASSERT_TRUE(store->waitUntilIdle(20s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

// What Qt's log is told while it lives: category and message.
class LogCapture {
public:
    // The handler is a plain function, so messages go to a static list; the destructor puts the
    // earlier handler back and empties the list for the next capture.
    LogCapture() { m_previous = qInstallMessageHandler(&LogCapture::note); }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        told().clear();
    }
    static std::vector<std::pair<std::string, QString>>& told()
    {
        static std::vector<std::pair<std::string, QString>> messages;
        return messages;
    }

private:
    static void note(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // A message without a category is kept under an empty name.
        told().emplace_back(context.category ? context.category : "", message);
    }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ClipStoreTest, ADamagedClipIsToldInTheSpeechLogWhichItsLoggingRuleSilences)
{
    // Once with the default rules, once with the speech category's warnings switched off.
    for (const char* rules : {"", "onsei-mogura.speech.warning=false"}) {
        QLoggingCategory::setFilterRules(QString::fromUtf8(rules));
        const LogCapture log;
        // The file name the store uses for p, holding the right magic and nothing after it.
        const QString path = cache.filePath(clipFileName(QStringLiteral("scripted synthesizer"), piece("p").key));
        ASSERT_TRUE(writeClipFileBytes(path, "MOGC but nothing behind it"));
        const auto store = makeStore(cache.path());
        // The damaged file does not stop the speech: p is synthesized instead.
        EXPECT_FALSE(say(*store, "p").empty());
        if (*rules) {
            EXPECT_TRUE(LogCapture::told().empty()) << rules;
        } else {
            ASSERT_EQ(LogCapture::told().size(), 1u);
            EXPECT_EQ(LogCapture::told()[0].first, "onsei-mogura.speech");
            EXPECT_TRUE(LogCapture::told()[0].second.contains(path)) << qPrintable(LogCapture::told()[0].second);
        }
        // Removed so the second round writes the same damaged file afresh.
        QFile::remove(path);
    }
    // Puts back the default rules for the tests that follow.
    QLoggingCategory::setFilterRules({});
}

TEST_F(ClipStoreTest, APieceTheSynthesizerFailsOnIsFoundToHaveNothingOnce)
{
    synthesizer.failing = {QStringLiteral("x")};
    const auto store = makeStore(cache.path());
    // Fetching alone starts nothing.
    EXPECT_EQ(store->fetch(piece("x").key).found, ClipSource::Found::NotYet) << "never wanted, never made";
    store->want(pieces({"x"}));
    const ClipSource::Fetched fetched = fetchOnceThere(*store, "x");
    EXPECT_EQ(fetched.found, ClipSource::Found::Nothing);
    EXPECT_EQ(fetched.clip, nullptr);
    // The failure is final: a single run, and no file is written.
    EXPECT_EQ(store->synthesisRuns(), 1);
    EXPECT_TRUE(QDir(cache.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ClipStoreTest, WhenThePlayerIsToldOfAnArrivalTheClipCanBeFetched)
{
    const auto store = makeStore({});
    synthesizer.hold();
    store->want(pieces({"a"}));
    ASSERT_TRUE(synthesizer.waitForStarted(1));
    // Still being made: not fetchable yet, and the player has not been told.
    EXPECT_EQ(store->fetch(piece("a").key).found, ClipSource::Found::NotYet);
    EXPECT_EQ(arrivals, 0);

    synthesizer.letGo();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (arrivals == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(arrivals, 1);
    // Once the arrival has been counted, fetch returns the clip.
    EXPECT_EQ(store->fetch(piece("a").key).found, ClipSource::Found::Clip);
}

TEST_F(ClipStoreTest, ClipFilesOfTheEarlierFormatAreRemovedFromThePlayersCacheAfterTheFirstSoundAndNothingElse)
{
    // Only this file should go: 64 characters with ".pcm"; each kept one differs from it in name,
    // extension or length by one.
    const QString old = cache.filePath(QString(64, u'a') + QStringLiteral(".pcm"));
    const QStringList kept = {cache.filePath(QStringLiteral("notes.pcm")),
                              cache.filePath(QString(64, u'b') + QStringLiteral(".clip")),
                              cache.filePath(QString(63, u'c') + QStringLiteral(".pcm"))};
    for (const QString& path : kept + QStringList{old}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto store = makeStore(cache.path());
    // The first sound sets off the removal.
    ASSERT_FALSE(say(*store, "a").empty());
    EXPECT_TRUE(eventually([&] { return !QFile::exists(old); }));
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
}

TEST_F(ClipStoreTest, ANewPieceIsTakenUpAtOnceWhileSomeoneWaitsForTheStoreToBeIdle)
{
    // Two synthesis threads, one busy with "slow". The other finishes "warm" and goes back to
    // waiting for work after the idle waiter does (the arrival takes a while to be heard): the
    // next piece must still wake it, not the waiter.
    arrivalPause = 100ms;
    // Two synthesis threads, so warm can finish while slow is held.
    const auto store = makeStore({}, kSamplesPerClip * 100, 2);
    synthesizer.holdOnly({"slow", "warm"});
    store->prepare(pieces({"slow", "warm"}));
    ASSERT_TRUE(synthesizer.waitForStarted(2));
    // Runs in another thread, since it blocks until slow is done.
    auto idle = std::async(std::launch::async, [&] { return store->waitUntilIdle(60s); });
    std::this_thread::sleep_for(100ms);  // the waiter waits
    synthesizer.letGoOf("warm");
    ASSERT_TRUE(eventually([&] { return arrivals == 1; }));
    std::this_thread::sleep_for(100ms);  // the synthesis thread waits too

    store->prepare(pieces({"quick"}));
    // The new piece must start while slow is still held; had the waiter taken the wake-up, quick
    // would wait for slow.
    EXPECT_TRUE(synthesizer.waitForStarted(3)) << "the new piece waits for \"slow\" to be done";
    synthesizer.letGoOf("slow");
    // Once slow is let go, nothing is left to make and the waiter gets true.
    EXPECT_TRUE(idle.get());
}

// A player's cache as long play leaves it: clips of texts this run never says, each last used a day
// before the one after it ("old 0" yesterday), and the clips the previous run used an hour ago.
class ClipStoreUpkeepTest : public ClipStoreTest {
protected:
    static constexpr int kOldClips = 40;
    static constexpr int kPreviousClips = 5;

    void SetUp() override
    {
        // old i is 24(i + 1) hours old: old 0 one day, old 39 forty days.
        for (int i = 0; i < kOldClips; ++i)
            writeClip(oldText(i), std::chrono::hours(24 * (i + 1)));
        for (int i = 0; i < kPreviousClips; ++i)
            writeClip(previousText(i), std::chrono::hours(1));
        // Every clip has kSamplesPerClip samples, so one file's size is the size of each.
        clipBytes = QFileInfo(fileOf(oldText(0))).size();
    }

    static QString oldText(int i) { return QStringLiteral("old %1").arg(i); }
    static QString previousText(int i) { return QStringLiteral("previous %1").arg(i); }

    QString fileOf(const QString& text) const
    {
        // The file name the store uses, with the identity makeStore passes.
        return cache.filePath(clipFileName(QStringLiteral("scripted synthesizer"), piece(text).key));
    }

    void writeClip(const QString& text, std::chrono::hours age) const
    {
        ASSERT_TRUE(writeClipFile(fileOf(text), ScriptedSynthesizer::clipFor(text)));
        setAge(fileOf(text), age);
    }

    static void setAge(const QString& path, std::chrono::hours age)
    {
        // A file's modification time stands for when it was last used; age is taken off the
        // present time.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * age.count()),
                                     QFileDevice::FileModificationTime));
    }

    qint64 folderBytes() const
    {
        qint64 total = 0;
        // Hidden files count too, so every byte in the folder is measured.
        for (const QFileInfo& file : QDir(cache.path()).entryInfoList(QDir::Files | QDir::Hidden))
            total += file.size();
        return total;
    }

    int filesInFolder() const { return QDir(cache.path()).entryList(QDir::Files | QDir::Hidden).size(); }

    bool trimmedTimes(ClipStore& store, int times)
    {
        // Idle first, so every write is done, then wait until the number of trims reaches times.
        return store.waitUntilIdle(20s) && eventually([&] { return store.cacheTrims() >= times; });
    }

    qint64 clipBytes = 0;
};

struct UpkeepCase {
    const char* name;
    // The bound as a number of clips' worth of bytes.
    int boundInClips;
    bool previousRunKept;  // those of its clips this run has not asked for
    // Old clips 0 up to this value minus one remain after the trim.
    int newestOldKept;
};

void PrintTo(const UpkeepCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClipStoreUpkeepCaseTest : public ClipStoreUpkeepTest, public ::testing::WithParamInterface<UpkeepCase> {};

TEST_P(ClipStoreUpkeepCaseTest, AfterTheFirstSoundTheFolderLosesItsLeastRecentlyUsedClipsButNoneThisRunAskedFor)
{
    // For example 20 clips' worth of bytes in the first case.
    mostBytesOnDisk = GetParam().boundInClips * clipBytes;
    const auto store = makeStore(cache.path());
    store->prepare(pieces({previousText(0), previousText(1)}));
    ASSERT_TRUE(store->waitUntilIdle(20s));
    // Reading previous 0 and 1 from their files is not a first sound.
    EXPECT_EQ(store->cacheTrims(), 0) << "nothing is trimmed before the first sound";
    EXPECT_EQ(filesInFolder(), kOldClips + kPreviousClips);

    // The oldest clip is read, and two pieces are new: all wanted at once, as one text.
    store->want(pieces({oldText(kOldClips - 1), "new 1", "new 2"}));
    // The oldest clip comes from its file; new 1 and new 2 are synthesized.
    for (const QString& text : {oldText(kOldClips - 1), QStringLiteral("new 1"), QStringLiteral("new 2")})
        EXPECT_EQ(fetchOnceThere(*store, text).found, ClipSource::Found::Clip) << qPrintable(text);
    // One trim follows the first sound.
    ASSERT_TRUE(trimmedTimes(*store, 1));

    // This run's five clips stay even past the bound, as with a bound of 0.
    EXPECT_LE(folderBytes(), std::max(mostBytesOnDisk, 5 * clipBytes)) << "only this run's clips may exceed it";
    for (const QString& text : {previousText(0), previousText(1), oldText(kOldClips - 1), QStringLiteral("new 1"),
                                QStringLiteral("new 2")})
        EXPECT_TRUE(QFile::exists(fileOf(text))) << "asked for in this run: " << qPrintable(text);
    for (int i = 2; i < kPreviousClips; ++i)
        EXPECT_EQ(QFile::exists(fileOf(previousText(i))), GetParam().previousRunKept) << i;
    // With a bound of 20, nine tenths is 18 clips: this run's 5 and previous 2 to 4 make 8, which
    // leaves 10 for old 0 to old 9.
    for (int i = 0; i < kOldClips - 1; ++i)
        EXPECT_EQ(QFile::exists(fileOf(oldText(i))), i < GetParam().newestOldKept) << qPrintable(oldText(i));
    // Only new 1 and new 2 were synthesized; the others came from files.
    EXPECT_EQ(store->synthesisRuns(), 2);
}

// Trimmed to nine tenths of the bound: the five clips of this run, the previous run's other three,
// then the most recently used old ones.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ClipStoreUpkeepCaseTest,
    ::testing::Values(UpkeepCase{"RoomForSomeOldClips", 20, true, 18 - 8},
                      UpkeepCase{"NoRoomButForThisRun", 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipStoreUpkeepTest, AReadOrPreparedClipIsMarkedAsUsedNowAndATenthOfTheBoundWrittenTrimsAgain)
{
    mostBytesOnDisk = 20 * clipBytes;
    const auto store = makeStore(cache.path());
    // One second early, so a file time of coarse resolution does not compare as before it.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    store->prepare(pieces({oldText(10)}));
    // old 20 comes from its file, not from synthesis.
    EXPECT_EQ(say(*store, oldText(20)), ScriptedSynthesizer::clipFor(oldText(20)).samples);
    ASSERT_TRUE(trimmedTimes(*store, 1));
    for (const QString& text : {oldText(10), oldText(20)})
        EXPECT_GE(QFileInfo(fileOf(text)).lastModified(), started) << qPrintable(text);
    // Old clips left after the first trim besides old 10 and old 20, with all five of the previous
    // run's still there.
    const int oldFilesLeft = filesInFolder() - kPreviousClips - 2;

    // Two clips' worth written since: another trim makes room for them.
    for (const char* text : {"new 1", "new 2", "new 3"})
        ASSERT_FALSE(say(*store, text).empty());
    ASSERT_TRUE(trimmedTimes(*store, 2));
    EXPECT_LE(folderBytes(), mostBytesOnDisk);
    // The three new clips cost three old ones, and the other old clips stay.
    EXPECT_EQ(filesInFolder() - kPreviousClips - 2 - 3, oldFilesLeft - 3);
}

TEST_F(ClipStoreUpkeepTest, TwoHundredMegabytesOfOldClipsLeaveAfterAStartAndThePreviousRunsClipsStay)
{
    // Files of the size of a clip of one second, their bytes never written (the folder's size is
    // what counts): three months of old clips behind the previous run's.
    constexpr int kBigClips = 2000;
    constexpr qint64 kBigClipBytes = 100'000;
    for (int i = 0; i < kBigClips; ++i) {
        const QString path = fileOf(QStringLiteral("said long ago %1").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize gives the file its size without its bytes ever being written.
        ASSERT_TRUE(file.resize(kBigClipBytes));
        file.close();
        // 100 days plus i hours: each is older than the oldest of the 40 old clips.
        setAge(path, std::chrono::hours(24 * 100 + i));
    }
    // 2000 times 100,000 is exactly 200,000,000; the 45 clips from SetUp take it past.
    ASSERT_GT(folderBytes(), 200'000'000);

    // Made with the default kPlayerCacheBytes, since mostBytesOnDisk is left as it was.
    const auto store = makeStore(cache.path());  // the game's own bound
    store->prepare(pieces({previousText(0), previousText(1), previousText(2)}));
    EXPECT_EQ(say(*store, previousText(3)), ScriptedSynthesizer::clipFor(previousText(3)).samples);
    ASSERT_TRUE(trimmedTimes(*store, 1));

    // The big files, being the least recently used, are the ones that went.
    EXPECT_LE(folderBytes(), kPlayerCacheBytes);
    for (int i = 0; i < kPreviousClips; ++i)
        EXPECT_TRUE(QFile::exists(fileOf(previousText(i)))) << i;
    for (int i = 0; i < kOldClips; ++i)
        EXPECT_TRUE(QFile::exists(fileOf(oldText(i)))) << "younger than the ones that went: " << i;
    // Every clip said or prepared came from its file.
    EXPECT_EQ(store->synthesisRuns(), 0);
}

} // namespace
