// How fast speech starts and how exactly its end is reported, heard through a private PulseAudio
// null sink: our path (sentences synthesized in the background, cached, trimmed of silence) side by
// side with the naive one (the synthesizer run on the whole text, its WAV played as it comes).
//   usage: speech_bench [PROMPTS_FOR_THE_END_ERROR]   (default all 74)
// Without a private sound server it starts one with tests/tools/pulse_null_sink.sh. It prints
// figures and judges nothing; bench/run puts them beside their goals.
#include "core/texts/Phrases.h"
#include "core/texts/ReadySpeech.h"
#include "platform/PacedWait.h"
#include "platform/QtPlatform.h"
#include "speech/GameTexts.h"
#include "speech/Milliseconds.h"
#include "speech/RealSpeech.h"
#include "speech/SinkRecorder.h"
#include "speech/Speech.h"
#include "speech/SpeechService.h"
#include "speech/SpeechText.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mogura;
using namespace mogura::testing;
using namespace std::chrono_literals;

namespace {

// A figure that could not be measured (the sound was not heard): printed "nan", never mistaken for a
// time, which may be a little below zero when the sink renders ahead of the clock.
constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    bool incomplete() const { return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }); }
    double median() const
    {
        if (values.empty() || incomplete())
            return kNotMeasured;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double worst() const
    {
        if (incomplete())
            return kNotMeasured;
        double w = 0;
        for (double v : values)
            w = std::max(w, std::abs(v));
        return w;
    }
    double mean() const
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.empty() ? 0 : sum / values.size();
    }
};

struct Heard {
    SteadyClock::time_point spoken;  // the call
    double startMs = kNotMeasured;  // first sound after the call
    double endErrorMs = kNotMeasured;  // status fell minus last sound
    double spokenSeconds = 0;  // first to last sound
};

class Bench {
public:
    Bench(QtPlatform& platform, std::shared_ptr<AudioSink> device, SinkRecorder& recorder)
        : m_platform(platform), m_device(std::move(device)), m_recorder(recorder) {}

    // Through the game's façade with engine 1, waiting as the game waits.
    // With a cut-off, speech is stopped that long after the call and only its start counts.
    Heard speakOurs(const std::shared_ptr<SpeechService>& service, const QString& text,
                    std::optional<std::chrono::milliseconds> cutOff = std::nullopt)
    {
        Speech speech(makeSpeechEngines(service));
        speech.selectEngine(Speech::Engine::Messages);
        const SteadyClock::time_point spoken = SteadyClock::now();
        speech.speak(1, text);
        PacedWait wait(m_platform, cutOff ? cutOff->count() / 1000.0 : 300);
        do {
            wait.pump();
        } while (speech.speaking() && wait.running());
        service->stop();
        const SteadyClock::time_point fell = SteadyClock::now();
        return heard(spoken, fell);
    }

    // The naive path: the whole text to the synthesizer, its WAV queued untrimmed.
    Heard speakNaive(const QString& text, std::optional<std::chrono::milliseconds> cutOff = std::nullopt)
    {
        const OpenJTalk synthesizer;
        const SteadyClock::time_point spoken = SteadyClock::now();
        const std::optional<Clip> wav = clipFromWav(synthesizer.synthesizeWav(text, messageVoice()));
        if (!wav)
            return {};
        m_device->append(wav->samples.data(), wav->samples.size());
        while (m_device->timeLeft() > AudioSink::Clock::duration::zero() && (!cutOff || SteadyClock::now() < spoken + *cutOff))
            std::this_thread::sleep_for(1ms);
        m_device->clear();
        return heard(spoken, SteadyClock::now());
    }

private:
    Heard heard(SteadyClock::time_point spoken, SteadyClock::time_point fell)
    {
        std::this_thread::sleep_for(250ms);  // the recorder catches up; the sink falls silent
        Heard h;
        h.spoken = spoken;
        const auto first = m_recorder.firstSoundAfter(spoken - 2ms);
        const auto last = m_recorder.lastSoundBefore(fell + 200ms);
        if (first && last && *first < fell + 200ms) {
            h.startMs = millisecondsBetween(spoken, *first);
            h.endErrorMs = millisecondsBetween(*last, fell);
            h.spokenSeconds = millisecondsBetween(*first, *last) / 1000;
        }
        return h;
    }

    QtPlatform& m_platform;
    std::shared_ptr<AudioSink> m_device;
    SinkRecorder& m_recorder;
};

std::shared_ptr<SpeechService> newService(const std::shared_ptr<AudioSink>& device, QtPlatform& platform)
{
    SpeechService::Options options;
    options.sink = device;  // no disk cache: every run starts cold
    options.synthesisThreads = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));  // as the game
    options.wake = [&platform] { platform.wake(); };
    return std::make_shared<SpeechService>(options);
}

// The first prompt of a game started 1 s after the game's first start: the player's cache empty,
// the installed cache (when given) behind it, the menu spoken and everything prepared as the game
// does, then the game's start.
Heard firstPromptAfterAFirstStart(Bench& bench, const std::shared_ptr<AudioSink>& device, QtPlatform& platform,
                                  const QString& installedDir, const QString& prompt)
{
    QTemporaryDir userCache;
    SpeechService::Options options;
    options.sink = device;
    options.wake = [&platform] { platform.wake(); };
    options.diskCacheDir = userCache.path();
    options.installedCacheDir = installedDir;
    options.synthesisThreads = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    const auto started = SteadyClock::now();
    const auto service = std::make_shared<SpeechService>(options);
    service->preload(phrases::firstWords(), messageVoice());
    service->speak(phrases::menuIntroLines().join(QString()), messageVoice());
    service->prepare(phrases::fixedPhrasesInOrderOfUse(), messageVoice());
    // Space 1 s after the start: the menu stops, "ゲーム、スタート", the game's 2 s pause, the prompt.
    std::this_thread::sleep_until(started + 1s);
    service->speak(phrases::kGameStart, messageVoice());
    std::this_thread::sleep_for(2s);
    service->stop();
    return bench.speakOurs(service, prompt);
}

// Expected length of a text spoken whole: its sentences plus the pauses between them.
double expectedSeconds(const QString& text)
{
    const OpenJTalk synthesizer;
    const QStringList pieces = synthesisPieces(text);
    double seconds = 0;
    for (const QString& piece : pieces)
        seconds += synthesizer.synthesize(piece, messageVoice()).value_or(Clip{}).seconds();
    return seconds + (pieces.size() - 1) * (SpeechService::Options{}.sentencePause.count() / 1000.0);
}

QString installedSpeechDir()
{
#ifdef MOGURA_BUILT_SPEECH_CACHE
    return QStringLiteral(MOGURA_BUILT_SPEECH_CACHE);
#else
    return {};
#endif
}

void row(const char* what, double ours, double naive)
{
    std::printf("  %-52s %10.1f %10.1f\n", what, ours, naive);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("MOGURA_PULSE_SINK")) {
        std::vector<char*> args = {const_cast<char*>(MOGURA_PULSE_SCRIPT), const_cast<char*>("run"),
                                   const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(MOGURA_PULSE_SCRIPT, args.data());
        std::perror("speech_bench: cannot start a private sound server");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const int endErrorPrompts = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 74) : 74;
    if (!OpenJTalk().missingParts().empty()) {
        std::fprintf(stderr, "speech_bench: Open JTalk is not installed\n");
        return 1;
    }
    std::shared_ptr<AudioSink> device(openSdlSink());
    if (!device) {
        std::fprintf(stderr, "speech_bench: SDL cannot open the private sound server\n");
        return 1;
    }
    SinkRecorder recorder(qEnvironmentVariable("MOGURA_PULSE_SINK") + QStringLiteral(".monitor"));
    if (!recorder.started()) {
        std::fprintf(stderr, "speech_bench: parec records nothing\n");
        return 1;
    }
    QtPlatform platform;
    Bench bench(platform, device, recorder);
    const QStringList prompts = allPrompts();
    const QString menu = menuWithTenRows();

    // (a) cached prompts: prepared at start-up as the game does.
    const auto warm = newService(device, platform);
    warm->prepare(prompts + fixedSentences() + QStringList{menuIntro()}, messageVoice());
    warm->waitUntilSynthesized(120s);
    Figures cachedOurs, cachedNaive, uncachedOurs;
    for (int i = 0; i < 8; ++i) {
        const QString& prompt = prompts[i * 9];
        cachedOurs.add(bench.speakOurs(warm, prompt).startMs);
        cachedNaive.add(bench.speakNaive(prompt).startMs);
    }
    // (a') cached prompts after the quiet that lets the sound device go (it opens again).
    Figures afterRest;
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(3s);
        afterRest.add(bench.speakOurs(warm, prompts[i * 9 + 2]).startMs);
    }
    // (b) uncached prompts: a service that has synthesized nothing yet.
    for (int i = 0; i < 8; ++i)
        uncachedOurs.add(bench.speakOurs(newService(device, platform), prompts[i * 9 + 4]).startMs);

    // (c) the main menu with ten rows: with the fixed sentences prepared, and cold.
    const Heard menuWarm = bench.speakOurs(warm, menu);
    const Heard menuCold = bench.speakOurs(newService(device, platform), menu, 3000ms);
    const Heard menuNaive = bench.speakNaive(menu, 5000ms);
    // The synthesizer aborts on the whole menu; the longest menu it still takes has six rows.
    QString sixRows = menuIntro();
    for (const QString& piece : synthesisPieces(menu).mid(synthesisPieces(menuIntro()).size(), 24))
        sixRows += piece;
    const Heard sixRowsNaive = bench.speakNaive(sixRows, 5000ms);
    const double menuExpected = expectedSeconds(menu);
    // The gaps between its sentences over the first 30 s, where a row synthesized while the menu
    // plays could come late, against the same menu spoken again from clips all cached.
    constexpr auto kGapWindow = 30s;
    constexpr double kShortestGapMs = 150;  // the sentence pause, not the breath at a comma
    const Heard menuCached = bench.speakOurs(warm, menu, kGapWindow);
    const std::vector<double> gapsWhileMade = recorder.gapsBetween(menuWarm.spoken, menuWarm.spoken + kGapWindow, kShortestGapMs);
    const std::vector<double> gapsCached = recorder.gapsBetween(menuCached.spoken, menuCached.spoken + kGapWindow - 1s, kShortestGapMs);
    const auto growthOf = [&](std::size_t i) { return gapsWhileMade[i] - gapsCached[i]; };
    std::optional<std::size_t> grewMost;
    for (std::size_t i = 0; i < std::min(gapsWhileMade.size(), gapsCached.size()); ++i) {
        if (!grewMost || growthOf(i) > growthOf(*grewMost))
            grewMost = i;
    }
    const double gapGrowth = grewMost ? growthOf(*grewMost) : kNotMeasured;

    // (d) the first prompt of a game started 1 s after a first start, with and without the cache
    // installed with the game.
    Figures firstPromptInstalled, firstPromptBare;
    for (int i = 0; i < 5; ++i)
        firstPromptInstalled.add(
            firstPromptAfterAFirstStart(bench, device, platform, installedSpeechDir(), prompts[73 - 12 * i]).startMs);
    for (int i = 0; i < 3; ++i)
        firstPromptBare.add(firstPromptAfterAFirstStart(bench, device, platform, QString(), prompts[72 - 12 * i]).startMs);

    // The speech-end error: the status falls vs the last sound heard, over the prompts.
    Figures endOurs, endNaive;
    for (int i = 0; i < endErrorPrompts; ++i)
        endOurs.add(bench.speakOurs(warm, prompts[i]).endErrorMs);
    for (int i = 0; i < 8; ++i)
        endNaive.add(bench.speakNaive(prompts[i * 9]).endErrorMs);

    std::printf("Speech through a PulseAudio null sink (SDL, recorded with parec); milliseconds\n");
    std::printf("  %-52s %10s %10s\n", "", "ours", "naive");
    row("(a) Speak -> first sound, cached prompt (median)", cachedOurs.median(), cachedNaive.median());
    row("    worst of 8", cachedOurs.worst(), cachedNaive.worst());
    row("(a') same, after 3 s of quiet (median of 3)", afterRest.median(), cachedNaive.median());
    row("    worst of 3", afterRest.worst(), cachedNaive.worst());
    row("(b) Speak -> first sound, uncached prompt (median)", uncachedOurs.median(), cachedNaive.median());
    row("    worst of 8", uncachedOurs.worst(), cachedNaive.worst());
    row("(c) Speak -> first sound, menu with ten rows", menuWarm.startMs, menuNaive.startMs);
    row("    same, nothing prepared", menuCold.startMs, menuNaive.startMs);
    std::printf("  %-52s %10s %10.1f\n", "    naive: whole menu aborts; six rows instead", "", sixRowsNaive.startMs);
    std::printf("    menu spoken for %.2f s; its sentences and pauses last %.2f s\n", menuWarm.spokenSeconds,
                menuExpected);
    row("(c') longest gap growth, rows made while it plays vs cached", gapGrowth, kNotMeasured);
    std::printf("    over the first %d s: %d gaps while made, %d cached (cached gaps %.0f to %.0f ms)\n",
                static_cast<int>(kGapWindow.count()), static_cast<int>(gapsWhileMade.size()),
                static_cast<int>(gapsCached.size()),
                gapsCached.empty() ? 0.0 : *std::min_element(gapsCached.begin(), gapsCached.end()),
                gapsCached.empty() ? 0.0 : *std::max_element(gapsCached.begin(), gapsCached.end()));
    if (grewMost)
        std::printf("    the most grown: gap %d, %.1f ms while made vs %.1f ms cached\n", static_cast<int>(*grewMost) + 1,
                    gapsWhileMade[*grewMost], gapsCached[*grewMost]);
    std::printf("    (the menu is %d bytes of UTF-8; the synthesizer reads at most about 1022)\n",
                static_cast<int>(menu.toUtf8().size()));
    if (installedSpeechDir().isEmpty())
        std::printf("    (d) not measured: this build made no speech cache\n");
    else
        row("(d) First prompt, game started 1 s after a first start", firstPromptInstalled.median(),
            firstPromptBare.median());
    row("    worst of 5 (without the installed cache: of 3)", firstPromptInstalled.worst(), firstPromptBare.worst());
    row("end error: status falls - last sound (mean)", endOurs.mean(), endNaive.mean());
    row("    worst |error|", endOurs.worst(), endNaive.worst());
    row("    earliest (status fell before the last sound)", *std::min_element(endOurs.values.begin(), endOurs.values.end()),
        *std::min_element(endNaive.values.begin(), endNaive.values.end()));
    row("    latest", *std::max_element(endOurs.values.begin(), endOurs.values.end()),
        *std::max_element(endNaive.values.begin(), endNaive.values.end()));
    std::printf("    ours over %d prompts, naive over 8 (its trailing silence counts as speech)\n", endErrorPrompts);
    return 0;
}
