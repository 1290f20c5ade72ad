#include "core/game/RandomSource.h"

#include <bit>

namespace mogura {

void RandomSource::reseedFromClock(double clock)
{
    if (m_fixedSeed) {
        m_generator.seed(*m_fixedSeed);
        return;
    }
    // All the bits of the clock value, so that games started a fraction of a second apart differ.
    const auto bits = std::bit_cast<std::uint64_t>(clock);
    std::seed_seq seq{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    m_generator.seed(seq);
}

double RandomSource::nextUniform()
{
    return std::generate_canonical<double, 32>(m_generator);
}

} // namespace mogura
