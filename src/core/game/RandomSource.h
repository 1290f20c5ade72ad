#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace mogura {

// The game's uniform random numbers in [0, 1), reseeded from the clock at the start of every game.
class RandomSource {
public:
    // With a fixed seed every game draws the same characters (tests); without, the clock decides.
    explicit RandomSource(std::optional<std::uint32_t> fixedSeed = std::nullopt)
        : m_fixedSeed(fixedSeed)
    {
    }

    void reseedFromClock(double clock);
    double nextUniform();
    void setFixedSeed(std::optional<std::uint32_t> seed) { m_fixedSeed = seed; }

private:
    std::mt19937 m_generator;
    std::optional<std::uint32_t> m_fixedSeed;
};

} // namespace mogura
