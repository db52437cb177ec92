// The engine's settings as the solutions take them.
#pragma once

#include <climits>

namespace VANDREL {

// The signal-to-noise tolerance (dB-Hz, unsigned long in the engine's
// settings) as the solutions' int: a value beyond the range of int is the
// largest int, a tolerance that excludes nothing, instead of wrapping to a
// negative one that would exclude every satellite.
inline int snrToleranceOf(unsigned long updateSNR)
{
    return updateSNR > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(updateSNR);
}

} // namespace VANDREL
