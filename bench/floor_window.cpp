// The floor of the launch benchmark: the least a Qt program with the game's look can do before it
// is heard. A bare window with one label in the game's CJK fonts and the accessibility bridge on,
// which plays a one-second tone through SDL as soon as it is shown, then ends. bench/run times it
// from launch to the first audible sample, in the same run as the game, and reads its peak memory.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTimer>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    QLabel window(QStringLiteral("音声 モグラ叩き ゲームです。"));
    window.setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 18));
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(733, 514);

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 1;
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 480;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0)
        return 1;
    SDL_PauseAudioDevice(device, 0);

    window.show();
    std::vector<std::int16_t> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * double(i) / 48000));
    SDL_QueueAudio(device, tone.data(), static_cast<Uint32>(tone.size() * sizeof(std::int16_t)));
    QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    const int status = QApplication::exec();
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return status;
}
