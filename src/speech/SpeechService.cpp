/*
 * Joins the synthesizer, the clip store and the player: a text is cut into pieces, each piece gets
 * a key from its sound at the player's preferences, the store finds or makes the clips, and the
 * player plays them as they arrive. Construction order matters: the synthesizer takes the
 * preferred voice, its missing parts give the problem sentence, the store is set up from both, and
 * the player takes the store. While there is a problem, speak only interrupts, and getReady,
 * prepare and preload do nothing. Changing speed or voice changes the keys, so prepared work is
 * withdrawn; changing volume only changes the gain.
 */
#include "speech/SpeechService.h"

#include "platform/TimingTrace.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechLog.h"
#include "speech/SpeechText.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace mogura {

namespace {

OpenJTalk::Paths withVoice(OpenJTalk::Paths paths, const QString& voice)
{
    // An empty voice keeps the voice file the paths already name.
    if (!voice.isEmpty())
        paths.voice = voice;
    return paths;
}

// Says in the speech log what is missing, and returns the sentence for the player; empty when nothing is.
QString problemOf(const OpenJTalk& synthesizer)
{
    // Each missing part is logged, and its package is collected for the player's sentence.
    const std::vector<OpenJTalk::MissingPart> missing = synthesizer.missingParts();
    QStringList packages;
    for (const auto& part : missing) {
        qCWarning(speechLog, "speech is off: %s is missing; install the Debian package %s.", qUtf8Printable(part.what),
                  qUtf8Printable(part.package));
        packages.append(part.package);
    }
    if (packages.isEmpty())
        return {};
    return QStringLiteral("音声合成が使えません。次のパッケージを入れてください： %1").arg(packages.join(QStringLiteral("、")));
}

} // namespace

double gainOfVolume(int volumePercent)
{
    constexpr double kDecibelsPerPercent = 0.3;
    const int volume = std::clamp(volumePercent, kQuietestVolumePercent, 100);
    // Worked example: volume 50 gives (50-100)*0.3/20 = -0.75, so a gain of about 0.178; volume
    // 100 gives exactly 1; volume 0 is raised to 10, giving -27 dB and a gain of about 0.045.
    return std::pow(10.0, (volume - 100) * kDecibelsPerPercent / 20);
}

double SpeechPreferences::synthesizerRate() const
{
    // Speed 1 returns exactly 1, not pow's result, so the default sound and its keys stay
    // unchanged.
    return speed == 1.0 ? 1.0 : std::pow(speed, kRatePerSpeedExponent);
}

// The members are built in declaration order, and the helpers rely on it: storeOptions reads
// m_synthesizer and m_problem, and the player takes the store that is already built.
SpeechService::SpeechService(Options options)
    : m_options(std::move(options))
    , m_preferences(m_options.preferences)
    , m_synthesizer(withVoice(m_options.synthesizer, m_options.preferences.voice))
    , m_problem(problemOf(m_synthesizer))
    , m_store(storeOptions())
    , m_player(m_store, playerOptions())
{
}

SpeechService::~SpeechService()
{
    // The store's threads call m_player.clipArrived, and m_player is destroyed before m_store, so
    // the store's work must end here first.
    m_store.finishWork();
}

ClipStore::Options SpeechService::storeOptions()
{
    ClipStore::Options options;
    options.synthesize = [this](const QString& piece, const VoiceSound& sound) { return synthesize(piece, sound); };
    options.synthesisThreads = m_options.synthesisThreads;
    options.playerCacheDir = m_options.diskCacheDir;
    // The voice file is part of the identity that names the clips kept on disk; the player's speed
    // is in each clip's key.
    options.playerCacheIdentity = m_synthesizer.identity();
    // Without a synthesizer the installed clips could not be told valid; nothing is asked anyway.
    if (m_problem.isEmpty())
        options.installedCacheDir = m_options.installedCacheDir;
    options.synthesizerData = m_synthesizer.paths();
    options.mostSamplesInMemory = m_options.mostSamplesInMemory;
    // Each clip that arrives wakes the player's thread, which then checks whether the piece it
    // waits for is ready.
    options.clipArrived = [this] { m_player.clipArrived(); };
    return options;
}

SpeechPlayer::Options SpeechService::playerOptions() const
{
    SpeechPlayer::Options options;
    // A sink given in the options is used as is; otherwise the sound device is opened here.
    options.sink = m_options.sink ? m_options.sink : std::shared_ptr<AudioSink>(openAudioSink());
    options.gain = gainOfVolume(m_options.preferences.volumePercent);
    options.sentencePause = m_options.sentencePause;
    options.wake = m_options.wake;
    return options;
}

std::optional<Clip> SpeechService::synthesize(const QString& piece, const VoiceSound& sound) const
{
    // On failure the piece is logged and nullopt is passed on; the log says that sentence is left
    // out.
    std::optional<Clip> clip = m_synthesizer.synthesize(piece, sound);
    if (!clip)
        qCWarning(speechLog, "the speech synthesizer %s failed on \"%s\"; that sentence is left out.",
                  qUtf8Printable(m_synthesizer.paths().program), qUtf8Printable(piece));
    return clip;
}

VoiceSound SpeechService::withPreferences(const VoiceSound& sound) const
{
    VoiceSound adjusted = sound;
    const double rate = sound.speedRate * m_preferences.synthesizerRate();
    // The cap applies only when the player asks for more than normal speed. For example, an engine
    // rate of 1.2 at speed 1 stays 1.2 even if it is above kFastestRate.
    adjusted.speedRate = m_preferences.speed > 1.0 ? std::min(rate, kFastestRate) : rate;
    adjusted.voice = m_otherVoice;
    // Both voice fields are written on every call; they are empty for the synthesizer's own voice,
    // so keys then match the keys made without a chosen voice.
    adjusted.voiceStamp = m_otherVoiceStamp;
    return adjusted;
}

void SpeechService::setSpeed(double speed)
{
    // An unchanged speed returns early, so prepared work is not withdrawn for nothing.
    if (speed == m_preferences.speed)
        return;
    m_preferences.speed = speed;
    m_store.withdrawPrepared();
}

void SpeechService::setVolume(int volumePercent)
{
    // Volume is not part of any key, so nothing is withdrawn; only the gain of later appends
    // changes.
    m_preferences.volumePercent = volumePercent;
    m_player.setGain(gainOfVolume(volumePercent));
}

void SpeechService::setVoice(const QString& voice)
{
    if (voice == m_preferences.voice)
        return;
    m_preferences.voice = voice;
    const QFileInfo file(voice);
    // The synthesizer's own file, named by any path, counts as no other voice, so clips already
    // keyed for it stay valid.
    const bool own = voice.isEmpty() || file.absoluteFilePath() == QFileInfo(m_synthesizer.paths().voice).absoluteFilePath();
    m_otherVoice = own ? QString() : file.absoluteFilePath();
    // The size and the modification time in milliseconds go into the key, so an edited voice file
    // gets new keys.
    m_otherVoiceStamp = own ? QString() : QStringLiteral("%1 %2").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch());
    m_store.withdrawPrepared();
}

std::vector<ClipRequest> SpeechService::piecesOf(const QString& text, const VoiceSound& engineSound) const
{
    const VoiceSound sound = withPreferences(engineSound);
    std::vector<ClipRequest> pieces;
    for (const QString& piece : synthesisPieces(text))
        pieces.push_back({clipKey(piece, sound), piece, sound});
    return pieces;
}

void SpeechService::speak(const QString& text, const VoiceSound& sound, Mode mode)
{
    if (!m_problem.isEmpty()) {
        // Nothing can sound: what is sounding stops, and the text ends at once.
        m_player.speak({}, Mode::Interrupt);
        return;
    }
    const std::vector<ClipRequest> pieces = piecesOf(text, sound);
    // Only a text with something to say leaves a timing trace.
    if (!pieces.empty())
        traceMoment("speak");
    m_player.speak(pieces, mode);
}

void SpeechService::stop()
{
    m_player.stop();
}

void SpeechService::getReady()
{
    if (m_problem.isEmpty())
        m_player.getReady();
}

void SpeechService::prepare(const QStringList& textsInOrder, const VoiceSound& sound)
{
    if (!m_problem.isEmpty())
        return;
    std::vector<ClipRequest> pieces;
    for (const QString& text : textsInOrder) {
        const std::vector<ClipRequest> ofText = piecesOf(text, sound);
        // Pieces are joined in text order, so the store makes them in the order they will be
        // spoken.
        pieces.insert(pieces.end(), ofText.begin(), ofText.end());
    }
    m_store.prepare(pieces);
}

void SpeechService::preload(const QString& text, const VoiceSound& sound)
{
    if (m_problem.isEmpty())
        m_store.preload(piecesOf(text, sound));
}

bool SpeechService::isReady(const QString& text, const VoiceSound& sound) const
{
    // Keys are built just as speak builds them, so the answer holds for a speak() call with the
    // same preferences.
    return m_store.isReady(piecesOf(text, sound));
}

} // namespace mogura
