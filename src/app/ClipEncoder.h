#pragma once

// How the speech installed with the game is made small: each clip coded as Ogg Opus at a bit rate
// that keeps the speech, and checked against the clip it was made from. Only the build-time tool
// (and its tests) code clips; the game decodes them (ClipFile.h).

#include "speech/OpenJTalk.h"

#include <QByteArray>

#include <optional>

namespace mogura {

// Opus's bit rate for the installed speech. Measured on the game's 425 clips (1028 s of speech),
// as 10 ms frames of the transform coder: at 56 kbit/s 99.62 % of the audible frames keep their
// loudness within 1 dB (the worst clip 96.3 %), at 64 kbit/s 99.75 % (96.7 %), in 8.6 MB; at
// 88 kbit/s 99.97 %, in 11.7 MB.
inline constexpr int kSpeechBitsPerSecond = 64000;

// The clip as an Ogg Opus stream (mono, 48 kHz, speech) that decodes to exactly its samples' count,
// the same bytes for the same clip on every run; nullopt when the encoder fails.
std::optional<QByteArray> oggOpusOf(const Clip& clip, int bitsPerSecond = kSpeechBitsPerSecond);

// How a decoded clip compares with the one it was coded from, 10 ms frame by 10 ms frame.
// Loudness is measured as loudness meters do (K-weighted, ITU-R BS.1770); silence is a frame quieter
// than -50 dB by that measure.
struct LoudnessComparison {
    bool sameLength = true;
    std::size_t audibleFrames = 0;    // frames of the original that are not silence
    std::size_t framesWithin1Db = 0;  // of those, the ones whose decoded loudness is within 1 dB
    double shareWithin1Db() const { return audibleFrames ? double(framesWithin1Db) / double(audibleFrames) : 1.0; }
    // Both together, as for all the clips of the installed speech.
    LoudnessComparison& operator+=(const LoudnessComparison& other)
    {
        sameLength = sameLength && other.sameLength;
        audibleFrames += other.audibleFrames;
        framesWithin1Db += other.framesWithin1Db;
        return *this;
    }
};
LoudnessComparison compareLoudness(const Clip& original, const Clip& decoded);
// The same number of samples (the end of speech is timed from it), and the loudness of at least
// this share of the frames that are not silence within 1 dB: 99 % over all the installed speech;
// a single clip, whose few quiet frames weigh more, at least 95 %.
inline constexpr double kShareOfAllFrames = 0.99;
inline constexpr double kShareOfEachClip = 0.95;
bool keepsTheSpeech(const LoudnessComparison& comparison, double share);

} // namespace mogura
