// The speech player on a scripted clip source and a sink that keeps what it is given: the order of
// the pieces and their pauses, volume, interruptions, the end of speech and the device's rest.
#include "speech/SpeechPlayer.h"

#include <gtest/gtest.h>

#include <QHash>

#include <atomic>
#include <condition_variable>
#include <future>
#include <functional>
#include <mutex>
#include <thread>

using namespace mogura;
using namespace std::chrono_literals;

namespace {

using Samples = std::vector<std::int16_t>;

// Clips handed out as the test makes them available; what was wanted and dropped is noted.
class ScriptedClips final : public ClipSource {
public:
    // The keys are kept in request order so the test can compare them with the order of the
    // pieces.
    void want(const std::vector<ClipRequest>& pieces) override
    {
        std::lock_guard lock(m_mutex);
        for (const ClipRequest& piece : pieces)
            wanted.push_back(piece.key);
    }
    // Only the count of drops is kept; the keys already wanted stay in the list.
    void unwantAll() override
    {
        std::lock_guard lock(m_mutex);
        ++drops;
    }
    // A key that has not been given yet comes back as a default-constructed Fetched, and the
    // player holds the rest of the text at that piece until clipArrived().
    Fetched fetch(const QString& key) override
    {
        std::lock_guard lock(m_mutex);
        return m_available.value(key);
    }
    // Replaces any earlier entry for the key, under the lock because the player may be fetching at
    // the same time.
    void give(const QString& key, Samples samples)
    {
        std::lock_guard lock(m_mutex);
        m_available[key] = {Found::Clip, std::make_shared<const Clip>(Clip{std::move(samples)})};
    }
    // Marks a key as having no sound, so the player skips that piece and adds no pause for it.
    void giveNothing(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_available[key] = {Found::Nothing, nullptr};
    }

    std::vector<QString> wanted;
    int drops = 0;

private:
    std::mutex m_mutex;
    QHash<QString, Fetched> m_available;
};

// Keeps each append since the last clear; everything given counts as heard only once the test says so.
// While held, an append waits inside the sink's lock until let go, as a sink may while its device
// opens: clear() and every other call wait behind it.
class KeepingSink final : public AudioSink {
public:
    // The sink lock is taken before the gate and kept while waiting, so a held append blocks
    // clear() and appends() too. Starting an append bumps the count that waitForHeldAppend() looks
    // for, and the samples are stored only once the gate opens.
    void append(const std::int16_t* samples, std::size_t count) override
    {
        std::lock_guard lock(m_mutex);
        {
            std::unique_lock gate(m_gateMutex);
            ++m_appendsStarted;
            m_gateChanged.notify_all();
            m_gateChanged.wait(gate, [this] { return !m_held; });
        }
        m_appends.emplace_back(samples, samples + count);
    }
    // Set before speak() so the player's first append stops at the gate.
    void hold()
    {
        std::lock_guard gate(m_gateMutex);
        m_held = true;
    }
    void letGo()
    {
        std::lock_guard gate(m_gateMutex);
        m_held = false;
        m_gateChanged.notify_all();
    }
    // Waits until an append is held.
    bool waitForHeldAppend()
    {
        // Returns false if no append has reached the gate within 20 s, so a test cannot hang here.
        std::unique_lock gate(m_gateMutex);
        return m_gateChanged.wait_for(gate, 20s, [this] { return m_held && m_appendsStarted > 0; });
    }
    void clear() override
    {
        std::lock_guard lock(m_mutex);
        m_appends.clear();
        ++clears;
    }
    // The player counts speech as ended only once no time is left; 1 h otherwise keeps it speaking
    // until the test sets heard.
    Clock::duration timeLeft() override { return heard ? Clock::duration::zero() : Clock::duration(1h); }
    void getReady() override { ++readies; }
    void rest() override { ++rests; }

    // Returns a copy under the sink lock, so it also waits behind a held append.
    std::vector<Samples> appends()
    {
        std::lock_guard lock(m_mutex);
        return m_appends;
    }

    // These are atomics because the player writes them from its side while the test reads them.
    std::atomic<bool> heard{false};
    std::atomic<int> clears{0};
    std::atomic<int> readies{0};
    std::atomic<int> rests{0};

private:
    std::mutex m_mutex;
    std::vector<Samples> m_appends;
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_held = false;
    int m_appendsStarted = 0;
};

// One millisecond of silence at 48 kHz.
const Samples kPause(48, 0);

// Polls every millisecond for up to 20 s, then checks once more, so a condition that turns true
// right at the deadline still counts.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return condition();
}

class SpeechPlayerTest : public ::testing::Test {
protected:
    // sentencePause is 1 ms, which is kPause, and quietBeforeRest is short, so the test for rest
    // does not wait long; wake counts each time the game would be woken.
    std::unique_ptr<SpeechPlayer> makePlayer(double gain = 1.0)
    {
        SpeechPlayer::Options options;
        options.sink = sink;
        options.gain = gain;
        options.sentencePause = 1ms;
        options.quietBeforeRest = 50ms;
        options.wake = [this] { ++wakes; };
        return std::make_unique<SpeechPlayer>(clips, options);
    }

    // Each key serves as both strings of the request, with a default voice.
    static std::vector<ClipRequest> pieces(std::initializer_list<const char*> keys)
    {
        std::vector<ClipRequest> all;
        for (const char* key : keys)
            all.push_back({QString::fromUtf8(key), QString::fromUtf8(key), VoiceSound{}});
        return all;
    }

    bool appendsBecome(const std::vector<Samples>& expected)
    {
        return eventually([&] { return sink->appends() == expected; });
    }

    ScriptedClips clips;
    // Shared with the player through options.sink, so the test keeps its own view of the same
    // sink.
    std::shared_ptr<KeepingSink> sink = std::make_shared<KeepingSink>();
    std::atomic<int> wakes{0};
};

TEST_F(SpeechPlayerTest, PiecesSoundInOrderWithAPauseBetweenThemAndSpeakingLastsUntilTheLastSampleIsHeard)
{
    clips.give("a", {1, 1});
    clips.give("b", {2, 2, 2});
    clips.give("c", {3});
    const auto player = makePlayer();

    player->speak(pieces({"a", "b", "c"}), SpeechPlayer::Mode::Interrupt);
    EXPECT_TRUE(player->speaking());
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(clips.wanted, std::vector<QString>({"a", "b", "c"}));
    // Three clips with a pause between each: five appends.
    EXPECT_TRUE(appendsBecome({{1, 1}, kPause, {2, 2, 2}, kPause, {3}}));
    // Every sample is appended well before this check, but the sink still reports time left, so
    // speaking must hold.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(player->speaking()) << "the sink has not played it all";

    sink->heard = true;
    EXPECT_TRUE(eventually([&] { return !player->speaking(); }));
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(sink->appends().size(), 5u) << "no pause after the last piece";
}

TEST_F(SpeechPlayerTest, APieceNotReadyHoldsTheRestAndAPieceWithoutSoundIsSkipped)
{
    clips.give("a", {1});
    clips.giveNothing("b");
    clips.give("d", {4});
    const auto player = makePlayer();

    // "a" sounds; "c" is not there yet, so "d" waits behind it although "d" is ready.
    player->speak(pieces({"a", "b", "c", "d"}), SpeechPlayer::Mode::Interrupt);
    EXPECT_TRUE(appendsBecome({{1}, kPause}));
    clips.give("c", {3});
    // Tells the player to try its fetch again now that "c" exists; "b" was skipped, so there is
    // only one pause between "a" and "c".
    player->clipArrived();
    EXPECT_TRUE(appendsBecome({{1}, kPause, {3}, kPause, {4}}));
    sink->heard = true;
    EXPECT_TRUE(eventually([&] { return !player->speaking(); }));
}

// At 0.125, 8000 becomes 1000, 3 becomes 0.375 and is rounded to 0, and 32767 becomes 4095.875 and
// is rounded to 4096.
TEST_F(SpeechPlayerTest, VolumeScalesEverySampleAsItIsPlayed)
{
    const struct {
        double gain;
        Samples played;
    } cases[] = {
        {1.0, {8000, -8000, 3, 32767}},
        {0.125, {1000, -1000, 0, 4096}},
        {0.0, {0, 0, 0, 0}},
    };
    clips.give("a", {8000, -8000, 3, 32767});
    for (const auto& c : cases) {
        const auto player = makePlayer(c.gain);
        player->speak(pieces({"a"}), SpeechPlayer::Mode::Interrupt);
        EXPECT_TRUE(appendsBecome({c.played})) << "gain " << c.gain;
    }
}

// dropsTheFirst means that exactly one sink clear and one clip drop are expected from the second
// speak.
struct SecondText {
    const char* name;
    SpeechPlayer::Mode mode;
    bool firstHeardAlready;
    std::vector<Samples> sounding;  // what the sink holds once the second text is given
    bool dropsTheFirst;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const SecondText& c, std::ostream* out)
{
    *out << c.name;
}

class SpeechPlayerSecondTextTest : public SpeechPlayerTest, public ::testing::WithParamInterface<SecondText> {};

TEST_P(SpeechPlayerSecondTextTest, ASecondTextCutsInOrWaitsItsTurn)
{
    clips.give("a", {1});
    clips.give("b", {2});
    const auto player = makePlayer();
    player->speak(pieces({"a"}), SpeechPlayer::Mode::Interrupt);
    ASSERT_TRUE(appendsBecome({{1}}));
    // If the first text counts as heard, the test waits for the player to go silent; heard is then
    // reset so that the second text keeps speaking.
    sink->heard = GetParam().firstHeardAlready;
    if (sink->heard) {
        ASSERT_TRUE(eventually([&] { return !player->speaking(); }));
    }
    sink->heard = false;
    // Baselines, since the first speak may already have counted clears and drops.
    const int clearsBefore = sink->clears;
    const int dropsBefore = clips.drops;

    player->speak(pieces({"b"}), GetParam().mode);
    EXPECT_TRUE(player->speaking());
    EXPECT_TRUE(appendsBecome(GetParam().sounding));
    EXPECT_EQ(sink->clears - clearsBefore, GetParam().dropsTheFirst ? 1 : 0);
    EXPECT_EQ(clips.drops - dropsBefore, GetParam().dropsTheFirst ? 1 : 0);
}

// Interrupt clears the sink and drops the first text; Queue while the first is still sounding
// appends after a pause; Queue once the first has ended starts afresh, with one clear and one
// drop.
INSTANTIATE_TEST_SUITE_P(
    Modes, SpeechPlayerSecondTextTest,
    ::testing::Values(SecondText{"InterruptCutsOff", SpeechPlayer::Mode::Interrupt, false, {{2}}, true},
                      SecondText{"QueueFollowsAfterAPause", SpeechPlayer::Mode::Queue, false, {{1}, kPause, {2}}, false},
                      SecondText{"QueueAfterTheEndSpeaksAtOnce", SpeechPlayer::Mode::Queue, true, {{2}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeechPlayerTest, StopAndAnEmptyTextEndSpeechAtOnceAndAlwaysWakeTheGame)
{
    clips.give("a", {1});
    const auto player = makePlayer();
    player->speak(pieces({"a"}), SpeechPlayer::Mode::Interrupt);
    ASSERT_TRUE(appendsBecome({{1}}));

    player->stop();
    EXPECT_FALSE(player->speaking());
    EXPECT_TRUE(appendsBecome({}));
    // One drop when the text was given in Interrupt mode and one at stop; one wake for each.
    EXPECT_EQ(clips.drops, 2) << "at the text, and at the stop";
    EXPECT_EQ(wakes, 2);

    // Already silent: the game still hears of it, as it may be asleep waiting for the end.
    player->speak({}, SpeechPlayer::Mode::Interrupt);
    EXPECT_FALSE(player->speaking());
    EXPECT_EQ(wakes, 3);
}

TEST_F(SpeechPlayerTest, TheDeviceStartsWhenAskedAndRestsOnlyAfterAQuietSpell)
{
    clips.give("a", {1});
    const auto player = makePlayer();

    player->getReady();
    // After getReady and no speech, the device rests once the quiet spell has passed.
    EXPECT_TRUE(eventually([&] { return sink->readies == 1; }));
    EXPECT_TRUE(eventually([&] { return sink->rests == 1; })) << "started, never spoken, let go";

    player->speak(pieces({"a"}), SpeechPlayer::Mode::Interrupt);
    ASSERT_TRUE(appendsBecome({{1}}));
    // 200 ms is well over the 50 ms quiet spell, yet no rest comes while the text is still
    // sounding.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink->rests, 1) << "not while speaking";
    sink->heard = true;
    EXPECT_TRUE(eventually([&] { return !player->speaking(); }));
    EXPECT_TRUE(eventually([&] { return sink->rests == 2; }));
}

TEST_F(SpeechPlayerTest, AKeyNeverWaitsForASinkThatIsBusyAndWhatItCutOffNeverSoundsAfterIt)
{
    clips.give("a", {1});
    clips.give("b", {2});
    const auto player = makePlayer();
    // The player's append of "a" will stop at the gate, holding the sink lock.
    sink->hold();
    player->speak(pieces({"a"}), SpeechPlayer::Mode::Interrupt);
    ASSERT_TRUE(sink->waitForHeldAppend());

    // From another thread, as the window's: each call must come back while the sink is held.
    auto keys = std::async(std::launch::async, [&] {
        player->stop();
        const bool silentAfterStop = !player->speaking();
        player->speak(pieces({"b"}), SpeechPlayer::Mode::Interrupt);
        player->getReady();
        return silentAfterStop;
    });
    // Wait at most 20 s, so a stop() or speak() that blocks turns into a failure instead of a
    // hang.
    const bool returned = keys.wait_for(20s) == std::future_status::ready;
    // The sink is let go before the assert, so a failure here does not leave the player blocked on
    // the gate when the fixture is torn down.
    sink->letGo();
    ASSERT_TRUE(returned) << "stop() or speak() waited for the sink";
    EXPECT_TRUE(keys.get());
    EXPECT_TRUE(player->speaking());

    // "a" was cut off while the sink held it: once the sink is back, only "b" is left in it.
    EXPECT_TRUE(appendsBecome({{2}}));
}

} // namespace
