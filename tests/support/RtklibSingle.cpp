/*
 * Runs RTKLIB's rnx2rtkp in a temporary directory and merges its two text outputs into one map.
 * The settings file is written first and the program run on it; the solution file then creates the
 * entries, keyed by rounded second of week. The status file only adds azimuth and elevation to
 * entries that exist, so it has to be read second.
 */
#include "RtklibSingle.h"

#include "ProcessRun.h"
#include "RinexObsLite.h"
#include "TestData.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

namespace vandtest {

namespace {

// The classic locale keeps "." as the decimal point whatever the global locale is; text that does
// not start with a number gives 0.
double number(const std::string& t)
{
    std::istringstream n(t);
    n.imbue(std::locale::classic());
    double v = 0;
    n >> v;
    return v;
}

} // namespace

std::map<long, RtklibSingleFix> rnx2rtkpSingle(const std::string& obs, const std::string& nav,
                                               const std::string& troposphere)
{
    std::map<long, RtklibSingleFix> out;
    const auto dir = makeTempDir("vand_spp");
    {
        // The inner scope closes the stream, so the settings are on disk before the program
        // starts.
        std::ofstream c(dir / "single.conf");
        c << "pos1-posmode       =single\n"
             "pos1-frequency     =l1\n"
             "pos1-ionoopt       =off\n"
             "pos1-tropopt       ="
          << troposphere
          << "\n"
             "pos1-navsys        =1\n"
             "out-solformat      =xyz\n"
             "out-outstat        =residual\n";
    }
    std::string printed;
    const std::string cmd = "\"" + findProgram("rnx2rtkp") + "\" -k single.conf -o single.pos \"" + obs + "\" \"" +
                            nav + "\" 2>/dev/null";
    if (runInDir(dir, cmd, printed) != 0) {
        std::filesystem::remove_all(dir);
        return out;
    }
    std::ifstream in(dir / "single.pos");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%')
            continue;
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        int y, mo, d, h, mi, q;
        double sec;
        char sep;
        RtklibSingleFix f;
        s >> y >> sep >> mo >> sep >> d >> h >> sep >> mi >> sep >> sec >> f.xyz[0] >> f.xyz[1] >> f.xyz[2] >> q >>
            f.used;
        // Quality 5 is RTKLIB's code for a single-point solution.
        if (!s || q != 5)
            continue;
        int week = 0;
        double sow = 0.0;
        gpsWeekSow(y, mo, d, h, mi, sec, week, sow);
        // A time of 352799.998 gets the key 352800; a later line with the same key replaces the
        // earlier one.
        out[std::lround(sow)] = f;
    }
    // "$SAT,week,tow,Gnn,frequency,azimuth,elevation,...": one line for each
    // satellite of a solution.
    std::ifstream st(dir / "single.pos.stat");
    while (std::getline(st, line)) {
        if (line.rfind("$SAT,", 0) != 0)
            continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string item;
        while (std::getline(ss, item, ','))
            f.push_back(item);
        if (f.size() < 7 || f[3].size() < 2 || f[3][0] != 'G')
            continue;
        const auto it = out.find(std::lround(number(f[2])));
        // "G05" gives the key 5.
        if (it != out.end())
            it->second.azel[static_cast<unsigned>(number(f[3].substr(1)))] = {number(f[5]), number(f[6])};
    }
    std::filesystem::remove_all(dir);
    return out;
}

} // namespace vandtest
