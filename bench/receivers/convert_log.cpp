// Converts one receiver log the way the tools window does: scans it with the
// three converters and writes the RINEX files with the first one that found
// something. Prints the scan results and flags, so that two builds of the
// library can be compared on the same log (bench/compare_outputs.sh builds
// this file against each).
//
//   convert_log <log> ublox|marconi|ziduvid|ziduvid-interpolated <point> <height>
#if __has_include("receivers/Ublox.h")
#include "receivers/Marconi.h"
#include "receivers/Ublox.h"
#include "receivers/ziduvid/Ziduvid.h"
#else
#include "Marconi.h"
#include "Ublox.h"
#include "Ziduvid.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace {

template <typename C>
void report(const char* what, const C& c, bool scanned, bool written)
{
    std::printf("%s scanned=%d pos=%d mes=%d eph=%d written=%d\n", what, scanned, c.posFound, c.mesFound, c.ephFound,
                written);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: convert_log <log> ublox|marconi|ziduvid|ziduvid-interpolated <point> <height>\n");
        return 2;
    }
    const std::string log = argv[1], kind = argv[2], point = argv[3], height = argv[4];
    if (kind == "ublox") {
        VANDREL::Ublox c;
        const bool s = c.scanRawFile(log);
        const bool w = (c.mesFound || c.ephFound) ? c.generateRINEXfiles(log, point, height) : false;
        report("ublox", c, s, w);
    } else if (kind == "marconi") {
        VANDREL::Marconi c;
        const bool s = c.scanRawFile(log);
        const bool w = (c.mesFound || c.ephFound) ? c.generateRINEXfiles(log, point, height) : false;
        report("marconi", c, s, w);
    } else if (kind == "ziduvid" || kind == "ziduvid-interpolated") {
        VANDREL::Ziduvid c;
        const bool s = c.scanRawFile(log);
        const bool w = (c.mesFound || c.ephFound)
                           ? c.generateRINEXfiles(log, point, height, kind == "ziduvid-interpolated")
                           : false;
        report(kind.c_str(), c, s, w);
    } else {
        return 2;
    }
    return 0;
}
