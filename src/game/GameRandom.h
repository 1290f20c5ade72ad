#pragma once

#include <cstdint>
#include <optional>

namespace mogura {

// The game's uniform random numbers in [0, 1), reseeded from the clock at the start of every game.
void reseedFromClock(double clock);
double nextUniform();

// Tests fix the seed; nullopt goes back to seeding from the clock.
void setFixedSeed(std::optional<std::uint32_t> seed);

} // namespace mogura
