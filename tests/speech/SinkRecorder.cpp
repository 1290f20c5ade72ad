/*
 * Runs parec on a PulseAudio source with its output on a pipe, and a reader thread appends the raw
 * 16-bit mono samples to m_samples, noting for each read the running sample count and the
 * steady-clock time it arrived. The constructor sleeps through the warm-up and counts as started
 * only if samples flowed by then. Every query takes m_mutex, turns clock times into sample indexes
 * with a binary search over timeOfSample, and scans the samples for sound. Destruction stops and
 * reaps parec, so the pipe ends, the reader's read returns and the thread can be joined.
 */
#include "speech/SinkRecorder.h"

#include "speech/OpenJTalk.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that parec inherits the test's environment.
extern char** environ;

namespace mogura::testing {

namespace {

constexpr int kRate = Clip::kRate;
// One 10 ms frame; at the 48000 Hz parec is asked for, 480 samples.
constexpr std::size_t kFrame = kRate / 100;
// A sample at least this loud is sound (about -54 dBFS); quieter ones are silence.
constexpr int kSoundThreshold = 64;
// An idle null sink delivers in 2-second blocks; after this much recording it runs in real time.
constexpr std::chrono::milliseconds kWarmUp(2300);

// Multiplied before dividing so whole nanoseconds are kept: 480 samples give 10,000,000 ns, and a
// negative count gives a negative span.
std::chrono::nanoseconds samplesDuration(long long count)
{
    return std::chrono::nanoseconds(count * 1'000'000'000LL / kRate);
}

} // namespace

SinkRecorder::SinkRecorder(const QString& source)
{
    int fds[2];
    // On failure m_pid and m_fd keep -1 and started() stays false; O_CLOEXEC keeps both pipe ends
    // out of parec, leaving only the stdout copy.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const QByteArray device = "--device=" + source.toUtf8();
    // Raw signed 16-bit little-endian mono; a 10 ms latency makes reads small and frequent, so
    // each arrival stamp lies close to when its samples played.
    const char* argv[] = {"parec", device.constData(), "--rate=48000", "--channels=1", "--format=s16le",
                          "--latency-msec=10", "--raw", nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "parec", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // parec never ran: drop the read end and stay not started.
    if (spawned != 0) {
        ::close(fds[0]);
        return;
    }
    m_pid = pid;
    m_fd = fds[0];
    // Started only after m_fd is set, since the thread reads from it at once.
    m_reader = std::thread([this] { readLoop(); });
    std::this_thread::sleep_for(kWarmUp);
    std::lock_guard lock(m_mutex);
    // Any sample at all during the warm-up means sound is flowing.
    m_started = !m_samples.empty();
}

// Order matters: the reader blocks in read until parec's end of the pipe closes, so parec is
// killed and reaped before the join, and m_fd is closed only once nothing reads it.
SinkRecorder::~SinkRecorder()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void SinkRecorder::readLoop()
{
    std::int16_t buffer[4096];
    std::size_t carried = 0;  // a byte of an odd-sized read, kept for the next sample
    unsigned char odd = 0;
    for (;;) {
        char* bytes = reinterpret_cast<char*>(buffer);
        // A read of 5 bytes yields 2 samples and keeps its fifth byte, which is put first here and
        // pairs with the first byte of the next read.
        if (carried)
            bytes[0] = static_cast<char>(odd);
        const ssize_t n = ::read(m_fd, bytes + carried, sizeof buffer - carried);
        // End of file once parec has gone, or an error: the thread ends.
        if (n <= 0)
            return;
        // Stamped before taking the lock, so a query holding m_mutex does not delay the stamp.
        const Clock::time_point arrival = Clock::now();
        const std::size_t total = carried + static_cast<std::size_t>(n);
        const std::size_t count = total / 2;
        carried = total % 2;
        if (carried)
            odd = static_cast<unsigned char>(bytes[total - 1]);
        std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), buffer, buffer + count);
        // end is cumulative, so m_chunks stays sorted by end, as the binary searches in
        // timeOfSample need.
        m_chunks.push_back({m_samples.size(), arrival});
    }
}

SinkRecorder::Clock::time_point SinkRecorder::timeOfSample(std::size_t index) const
{
    // Each chunk says when its last sample played, late by however long the reader waited to be
    // scheduled: the least late chunk within a second either side ties the samples to the clock.
    const auto byEnd = [](std::size_t i, const Chunk& c) { return i < c.end; };
    constexpr std::size_t kSecond = kRate;
    // Example: index 100000 looks at chunks from sample 52000 through 148000.
    const std::size_t from = index > kSecond ? index - kSecond : 0;
    // With byEnd, upper_bound finds the first chunk whose end lies past from, the chunk holding
    // that sample.
    auto c = std::upper_bound(m_chunks.begin(), m_chunks.end(), from, byEnd);
    if (c == m_chunks.end())
        c = std::prev(c);  // past the last chunk's second: that chunk alone
    const auto last = std::upper_bound(m_chunks.begin(), m_chunks.end(), index + kSecond, byEnd);
    std::optional<Clock::time_point> earliest;
    for (; c != m_chunks.end() && c <= last; ++c) {
        // A chunk ending past index takes off the samples still to play, one ending before it adds
        // them: a chunk ending at 100480 read at T puts sample 100000 at T minus 10 ms.
        const Clock::time_point t =
            c->arrival - samplesDuration(static_cast<long long>(c->end) - static_cast<long long>(index));
        if (!earliest || t < *earliest)
            earliest = t;
    }
    // At least one chunk is always visited, since c starts valid and last lies at or past it;
    // callers check that samples, and so chunks, exist.
    return *earliest;
}

// Binary search that relies on the times rising with the index; it gives m_samples.size() when
// every sample played before t. The caller holds m_mutex.
std::size_t SinkRecorder::firstSampleAtOrAfter(Clock::time_point t) const
{
    std::size_t low = 0, high = m_samples.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (timeOfSample(mid) < t)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::optional<SinkRecorder::Clock::time_point> SinkRecorder::firstSoundAfter(Clock::time_point from) const
{
    std::lock_guard lock(m_mutex);
    if (m_samples.empty())
        return std::nullopt;
    const std::optional<std::size_t> first =
        firstAudibleSample(m_samples.data(), m_samples.size(), firstSampleAtOrAfter(from));
    if (!first)
        return std::nullopt;
    // Within the first audible frame, the first sample that stands out from silence.
    std::size_t at = *first;
    // Steps past quiet samples, no further than the frame's last sample or the recording's: with
    // *first at 9600, 9600 to 9604 quiet and 9605 at 200, the sound begins at 9605.
    while (at + 1 < std::min(m_samples.size(), *first + kFrame) && std::abs(m_samples[at]) < kSoundThreshold)
        ++at;
    return timeOfSample(at);
}

std::optional<SinkRecorder::Clock::time_point> SinkRecorder::lastSoundBefore(Clock::time_point until) const
{
    std::lock_guard lock(m_mutex);
    if (m_samples.empty())
        return std::nullopt;
    const std::size_t end = firstSampleAtOrAfter(until);
    const std::optional<std::size_t> last = endOfAudible(m_samples.data(), end);
    if (!last)
        return std::nullopt;
    std::size_t at = *last;
    // Steps back while the sample before at is quiet, at most a frame back and never below 1, so
    // at ends one past the last loud sample: loud 19989 and quiet 19990 to 19999 give 19990.
    while (at > 1 && at + kFrame > *last && std::abs(m_samples[at - 1]) < kSoundThreshold)
        --at;
    return timeOfSample(at);
}

std::vector<double> SinkRecorder::gapsBetween(Clock::time_point from, Clock::time_point until, double shortest) const
{
    std::lock_guard lock(m_mutex);
    std::vector<double> gaps;
    if (m_samples.empty())
        return gaps;
    // Counted in samples, not frames: the same sound recorded twice gives the same gaps, wherever
    // the frames would have fallen.
    const std::size_t end = firstSampleAtOrAfter(until);
    std::optional<std::size_t> lastSound;
    for (std::size_t at = firstSampleAtOrAfter(from); at < end; ++at) {
        if (std::abs(m_samples[at]) < kSoundThreshold)
            continue;
        if (lastSound) {
            // Only samples strictly between two loud ones count: loud at 1000 and 1481 leave 480,
            // which is 10 ms at 48 kHz.
            const double gapMs = 1000.0 * static_cast<double>(at - *lastSound - 1) / kRate;
            if (gapMs >= shortest)
                gaps.push_back(gapMs);
        }
        // Moved on even when the gap was too short, so each gap is measured from the nearest loud
        // sample.
        lastSound = at;
    }
    return gaps;
}

double SinkRecorder::audibleSecondsBetween(Clock::time_point from, Clock::time_point until) const
{
    std::lock_guard lock(m_mutex);
    if (m_samples.empty())
        return 0;
    const std::size_t begin = firstSampleAtOrAfter(from);
    const std::size_t end = firstSampleAtOrAfter(until);
    std::size_t audible = 0;
    // Only whole frames from begin count: a range of 1000 samples checks two frames, 960 samples,
    // and ignores the last 40.
    for (std::size_t at = begin; at + kFrame <= end; at += kFrame) {
        if (firstAudibleSample(m_samples.data() + at, kFrame))
            audible += kFrame;
    }
    return static_cast<double>(audible) / kRate;
}

} // namespace mogura::testing
