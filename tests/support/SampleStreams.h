// Raw streams for the decoders, made from the shared data samples (the
// benchmarks feed them in chunks).
#pragma once

#include <string>

namespace vandtest {

// The bytes of the shared sample `relative`; empty when it is absent.
std::string sampleOrEmpty(const std::string& relative);

// The maker's receiver stream of the simulator's default scenario over
// `epochs` epochs, with the broadcast ephemerides of rinex/brdc1820.10n;
// empty when that sample is absent or cannot be read.
std::string simulatedMakerStream(int epochs);

} // namespace vandtest
