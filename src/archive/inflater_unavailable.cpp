// The stand-in for builds without libdeflate: deflated inner archives are not inflated, and
// stored ones, which need no inflater, are still walked.
#include "archive/inflater.h"

namespace talmo {

Inflater::Inflater(InflationMemory& memory) : budget(memory) {}

Inflater::~Inflater() = default;

InflateOutcome Inflater::inflate(const unsigned char*, std::size_t, std::uint64_t, std::uint64_t,
                                 InflatedBytes& out) {
    out = InflatedBytes{};
    work = 0;
    return InflateOutcome::notAvailable;
}

}  // namespace talmo
