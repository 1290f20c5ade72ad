#include "speech/RealSpeech.h"

#include "platform/Cp932.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechService.h"

#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace mogura {

namespace {

constexpr int kFullVolume = 65535;
constexpr int kNeutralPitch = 110;
constexpr int kNeutralSpeed = 180;
// What SoundMessage's mode 2 means: cut off whatever sounds and speak this now. Other modes queue
// the text behind the speech that is sounding.
constexpr int kSpeakNow = 2;

std::optional<QString> decoded(const char* cp932Text)
{
    if (!cp932Text)
        return QString();
    return fromCp932(QByteArray(cp932Text));
}

// Engine 0: two voices, each with its own volume, pitch and speed.
class OpenJTalkVoiceEngine final : public VoiceEngine {
public:
    explicit OpenJTalkVoiceEngine(std::shared_ptr<SpeechService> service) : m_service(std::move(service)) {}

    int SAPI_Open(WindowHandle) override
    {
        // A window opens and is about to speak.
        m_service->getReady();
        return 0;
    }
    int SAPI_Close() override
    {
        m_service->stop();
        return 0;
    }
    int SAPI_Stop() override
    {
        m_service->stop();
        return 0;
    }
    int SAPI_Speech(int voice, const char* cp932Text) override
    {
        const std::optional<QString> text = decoded(cp932Text);
        if (!text) {
            m_service->stop();
            return -1;
        }
        m_service->speak(*text, settingsOf(voice).sound());
        return 0;
    }
    int SAPI_SetVolume(int voice, int left, int right) override
    {
        settingsOf(voice).left = left;
        settingsOf(voice).right = right;
        return 0;
    }
    int SAPI_SetPitch(int voice, int pitch) override
    {
        settingsOf(voice).pitch = pitch;
        return 0;
    }
    int SAPI_SetSpeed(int voice, int speed) override
    {
        settingsOf(voice).speed = speed;
        return 0;
    }
    int SAPI_GetNotifyStatus() override { return m_service->speaking() ? 1 : 0; }

private:
    struct VoiceSettings {
        int pitch = kNeutralPitch;
        int speed = kNeutralSpeed;
        int left = kFullVolume;
        int right = kFullVolume;
        VoiceSound sound() const { return voiceSoundFor(pitch, speed, left, right); }
    };

    // Voices 0 and 1; any other number speaks as voice 1.
    VoiceSettings& settingsOf(int voice) { return m_voices[voice == 0 ? 0 : 1]; }

    std::shared_ptr<SpeechService> m_service;
    std::array<VoiceSettings, 2> m_voices;
};

// Engine 1: messages in the default voice.
class OpenJTalkMessageEngine final : public MessageEngine {
public:
    explicit OpenJTalkMessageEngine(std::shared_ptr<SpeechService> service) : m_service(std::move(service)) {}

    int SoundMessage(const char* cp932Text, int mode) override
    {
        const std::optional<QString> text = decoded(cp932Text);
        if (!text) {
            m_service->stop();
            return -1;
        }
        m_service->speak(*text, messageVoice(),
                         mode == kSpeakNow ? SpeechService::Mode::Interrupt : SpeechService::Mode::Queue);
        return 0;
    }
    int SoundStatus() override { return m_service->speaking() ? 1 : 0; }
    void silence() override { m_service->stop(); }

private:
    std::shared_ptr<SpeechService> m_service;
};

QString diskCacheDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/onsei-mogura/speech");
}

} // namespace

VoiceSound voiceSoundFor(int pitch, int speed, int volumeLeft, int volumeRight)
{
    VoiceSound sound;
    sound.halfTones = std::clamp((pitch - kNeutralPitch) / 10.0, -8.0, 8.0);
    // Open JTalk's rate shortens the pauses much more than the words, so it takes a wide range to
    // make the faster voices sound faster.
    sound.speedRate = std::clamp(1.0 + (speed - kNeutralSpeed) / 100.0, 0.5, 2.0);
    const double volume = std::clamp(std::max(volumeLeft, volumeRight), 1, kFullVolume);
    sound.gainDb = std::max(20.0 * std::log10(volume / kFullVolume), -40.0);
    return sound;
}

VoiceSound messageVoice()
{
    return VoiceSound{};
}

std::shared_ptr<SpeechService> makeSpeechService(const SpeechPreferences& preferences, std::function<void()> wake)
{
    SpeechService::Options options;
    options.diskCacheDir = diskCacheDir();
    options.preferences = preferences;
    options.installedCacheDir = installedSpeechCacheDir();
    // A text that is not cached (the menu after a new score) is synthesized by every core, its
    // first piece first.
    options.synthesisThreads = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    // Clips that have a file are let go soon after they are played (the sound device has its own
    // copy): five seconds of sound, 0.5 MB, rather than a minute. A clip is read again in under a
    // millisecond from the player's cache, in about 10 ms for a prompt of the installed speech.
    options.mostSamplesInMemory = std::size_t(Clip::kRate) * 5;
    options.wake = std::move(wake);
    return std::make_shared<SpeechService>(options);
}

SpeechEngineFactory makeSpeechEngines(std::shared_ptr<SpeechService> service)
{
    SpeechEngineFactory factory;
    factory.makeVoiceEngine = [service] { return std::make_unique<OpenJTalkVoiceEngine>(service); };
    factory.makeMessageEngine = [service] { return std::make_unique<OpenJTalkMessageEngine>(service); };
    factory.problem = [service] { return service->problem(); };
    factory.timeScale = [service] { return service->preferences().timeScale(); };
    factory.setPreferences = [service](double speed, int volumePercent, const QString& voice) {
        service->setSpeed(speed);
        service->setVolume(volumePercent);
        service->setVoice(voice);
    };
    return factory;
}

} // namespace mogura
