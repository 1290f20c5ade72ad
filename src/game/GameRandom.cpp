#include "game/GameRandom.h"

#include <bit>
#include <random>

namespace mogura {

namespace {

std::mt19937& generator()
{
    static std::mt19937 instance;
    return instance;
}

std::optional<std::uint32_t>& fixedSeed()
{
    static std::optional<std::uint32_t> seed;
    return seed;
}

} // namespace

void reseedFromClock(double clock)
{
    if (fixedSeed()) {
        generator().seed(*fixedSeed());
        return;
    }
    // All the bits of the clock value, so that games started a fraction of a second apart differ.
    const auto bits = std::bit_cast<std::uint64_t>(clock);
    std::seed_seq seq{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    generator().seed(seq);
}

double nextUniform()
{
    return std::generate_canonical<double, 32>(generator());
}

void setFixedSeed(std::optional<std::uint32_t> seed)
{
    fixedSeed() = seed;
}

} // namespace mogura
