// The RINEX 2 readers of Epoch on one file of any content, read both as an
// observation file (header, then every epoch) and as a navigation file
// (header, then every record), each epoch then given its ephemerides and
// positioned: nothing may be read outside a line, and no value the file
// holds may make the reading or the position misbehave.
#include "rtk/Epoch.h"

#include "FuzzTempDir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = (fuzzTempDir() / "input.rnx").string();
    writeFuzzFile(path, data, size);
    {
        VANDREL::Epoch e;
        e.parseRINEX2Nhead(path);
        e.parseRINEX2Ndata(path);
        e.parseRINEX2Ohead(path);
        // Every call reads at least one line, so a file of n lines gives at
        // most n epochs; the bound only guards the fuzzer's own time.
        for (int k = 0; k < 100000 && e.parseRINEX2Omeas(path, false, 7, false); ++k) {
            e.findEph(e.rxTow);
            if (e.recPosLS(true, true, e.rxTow)) {
                for (std::size_t i = 0; i < 4; ++i)
                    if (!std::isfinite(e.rxPosXYZ[i]))
                        std::abort(); // a fix is always a point
            }
            e.findHighestSat(e.rxTow);
        }
        // The interpolating reader on the same file.
        e.parseRINEX2Ohead(path);
        for (int k = 0; k < 100000 && e.parseRINEX2Omeas(path, true, 7, false); ++k) {
        }
    }
    emptyFuzzTempDir();
    return 0;
}
