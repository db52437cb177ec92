/*
 * Reads a stored sample or simulates a receiver stream, and returns an empty string when the
 * sample either one needs is absent, so a caller can test for that.
 */
#include "SampleStreams.h"

#include "ProcessRun.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

namespace vandtest {

std::string sampleOrEmpty(const std::string& relative)
{
    return dataPresent(relative) ? readFile(dataPath(relative)) : std::string();
}

std::string simulatedMakerStream(int epochs)
{
    if (!dataPresent("rinex/brdc1820.10n"))
        return {};
    zidsim::NavFile nav;
    if (!nav.load(dataPath("rinex/brdc1820.10n")))
        return {};
    zidsim::Scenario sc;
    sc.epochs = epochs;
    return zidsim::ZiduvidSimulator(sc, nav).log();
}

} // namespace vandtest
