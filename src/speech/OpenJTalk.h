#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace mogura {

// Sound as the game plays it: 48 kHz, 16-bit, mono.
struct Clip {
    static constexpr int kRate = 48000;
    std::vector<std::int16_t> samples;
    double seconds() const { return static_cast<double>(samples.size()) / kRate; }
};

// How one voice is made to sound: Open JTalk's -r (speed, duration ≈ 1/r), -fm (pitch shift in
// half-tones) and -g (volume in dB).
struct VoiceSound {
    double speedRate = 1.0;
    double halfTones = 0.0;
    double gainDb = 0.0;
    // Another HTS voice file than the synthesizer's own (empty: its own), chosen while the game runs,
    // and what tells that file's versions apart (its size and time), for the key.
    QString voice;
    QString voiceStamp;

    QStringList arguments() const;
    // Part of the cache key: two settings that sound the same give the same key.
    QString key() const;
};

// The synthesizer's rate that makes speech `speed` times as fast is speed^kRatePerSpeedExponent:
// Open JTalk's rate shortens the pauses more than the words, and the shortest sounds of the words not
// at all. Fitted on the game's prompts and sentences (with their short pauses at spaces, SpacePauses.h)
// so that at speed 2 a prompt lasts about half as long, a long sentence a little less.
inline constexpr double kRatePerSpeedExponent = 1.9;
// The fastest rate a faster speed asks of the synthesizer: from about 5.5 on, Open JTalk gives some
// sounds of a long sentence the shortest length it has ("frame length is too short"), and a short
// prompt of a fast voice would come out in a third of its length.
inline constexpr double kFastestRate = 5.0;

// The Open JTalk synthesizer, run as a separate program without a shell: the text goes in on stdin,
// the WAV comes back on stdout. Safe to use from several threads at once.
class OpenJTalk {
public:
    struct Paths {
        QString program;
        QString dictionary;
        QString voice;
    };
    // Where Debian installs the program, the dictionary and the voice.
    static Paths debianPaths();

    explicit OpenJTalk(Paths paths = debianPaths());

    struct MissingPart {
        QString what;     // e.g. "the speech synthesizer /usr/bin/open_jtalk"
        QString package;  // the Debian package that provides it
    };

    const Paths& paths() const { return m_paths; }
    // Empty when the program, the dictionary and the voice are all in place.
    std::vector<MissingPart> missingParts() const;
    // Identifies this synthesizer and its data (paths, sizes, times), for keys of a disk cache.
    QString identity() const;

    // The spoken text with its leading and trailing silence cut off and its pauses at half-width
    // spaces shortened (see SpacePauses.h); nullopt when the synthesizer fails on it. Takes one line
    // of at most ~1022 bytes (see synthesisPieces).
    std::optional<Clip> synthesize(const QString& line, const VoiceSound& sound) const;
    // The untrimmed WAV file exactly as the synthesizer wrote it; empty on failure.
    QByteArray synthesizeWav(const QString& line, const VoiceSound& sound) const;
    // The pronunciation the synthesizer chose, in katakana (the reading column of its trace).
    std::optional<QString> pronunciation(const QString& line) const;

private:
    QStringList baseArguments(const QString& voice = {}) const;
    // The arguments that have the WAV written on stdout in this sound.
    QStringList wavArguments(const VoiceSound& sound) const;
    Paths m_paths;
};

// Parses a 16-bit mono 48 kHz WAV; nullopt for anything else.
std::optional<Clip> clipFromWav(const QByteArray& wav);
// Cuts the leading and trailing silence (quieter than -50 dBFS), keeping 2 ms before the sound
// starts (placed to the millisecond) and 10 ms after the last audible 10 ms frame, so that the
// sound is heard as soon as the clip plays and its decay stays whole.
Clip trimmedOfSilence(const Clip& clip);
// Index of the first sample of the first audible 10 ms frame at or after from, or nullopt.
std::optional<std::size_t> firstAudibleSample(const std::int16_t* samples, std::size_t count, std::size_t from = 0);
// One past the last sample of the last audible 10 ms frame, or nullopt.
std::optional<std::size_t> endOfAudible(const std::int16_t* samples, std::size_t count);

} // namespace mogura
