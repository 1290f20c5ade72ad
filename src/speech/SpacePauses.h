#pragma once

#include "speech/OpenJTalk.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <vector>

namespace mogura {

// Open JTalk pauses about 0.4 s at a half-width space between the words of a sentence, as long as at
// a comma, and 41 % of a report would be silence. The sentence is still synthesized whole (its
// words then keep their flow, and the speed shortens them as it should); in its samples, each pause
// made for half-width spaces alone is cut to kSpacePause. Commas, stops and full-width spaces keep
// the synthesizer's own pause.
inline constexpr std::chrono::milliseconds kSpacePause{150};

// Samples [begin, end) of a clip.
struct SampleSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SampleSpan&) const = default;
};

// The pauses the synthesizer made for the half-width spaces of one piece, read from the trace it
// wrote while saying it (open_jtalk -ot): the words of its text analysis, in which every blank is a
// word of its own, and its output labels with their times. Each run of marks between two spoken
// words (blanks, commas, other symbols) is one "pau" label; a run of half-width spaces only is a
// space's pause. Empty when the trace's runs and pauses, or its blanks and the piece's, do not pair
// up: then no pause is touched.
std::vector<SampleSpan> spacePauses(const QString& piece, const QString& trace);

// How long a space's pause lasts at a synthesizer rate (VoiceSound::speedRate), in samples:
// kSpacePause at rate 1, and shorter at a higher rate as the words are: half as long at the rate of
// speed 2 (kRatePerSpeedExponent).
std::size_t spacePauseSamples(double rate);

// The clip with each of these pauses (in order, apart) that is longer than length cut to length:
// its middle goes, and the two halves are crossfaded over 20 ms (at most half the length) so that no
// click is heard. The samples outside the pauses stay exactly as they were.
Clip withPausesShortened(const Clip& clip, const std::vector<SampleSpan>& pauses, std::size_t length);

// How clips' pauses are shortened, for the caches' identities: clips made another way are never
// mixed with these.
QString spacePauseRecipe();

} // namespace mogura
