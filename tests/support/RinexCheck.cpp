/*
 * Decodes RINEX 2 observation files by fixed columns, and runs an external positioning program
 * whose text output is parsed into solutions. Both paths load the whole file through readLines
 * first. Blank or missing columns decode to zero, so short lines need no special handling, but a
 * zero cannot be told from an absent value.
 */
#include "RinexCheck.h"

#include "TestData.h"
#include "ProcessRun.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rinexcheck {
namespace {

// Columns count from 0, one less than in the format's tables. A line that ends before col, or a
// field without a number, gives 0.
int intAt(const std::string& s, std::size_t col, std::size_t width)
{
    if (col >= s.size())
        return 0;
    std::string f = s.substr(col, width);
    std::istringstream in(f);
    in.imbue(std::locale::classic());
    int v = 0;
    in >> v;
    return v;
}

double realAt(const std::string& s, std::size_t col, std::size_t width)
{
    if (col >= s.size())
        return 0.0;
    std::string f = s.substr(col, width);
    std::istringstream in(f);
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    return v;
}

} // namespace

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l))
        lines.push_back(l);
    return lines;
}

ObsFile readObs(const std::string& path)
{
    ObsFile f;
    std::vector<std::string> lines = readLines(path);
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        f.header.push_back(lines[i]);
        // 73 is 60 columns before the label plus the 13 characters of the label, so the compare
        // stays inside the line.
        if (lines[i].size() >= 73 && lines[i].compare(60, 13, "END OF HEADER") == 0) {
            ++i;
            break;
        }
    }
    while (i < lines.size()) {
        const std::string& l = lines[i++];
        if (l.empty())
            continue;
        Record r;
        r.flag = intAt(l, 28, 1);
        // The count has two meanings: satellites for an epoch, lines to copy unparsed for flags 2
        // to 5.
        const int n = intAt(l, 29, 3);
        if (r.flag >= 2 && r.flag <= 5) {
            for (int k = 0; k < n && i < lines.size(); ++k)
                r.special.push_back(lines[i++]);
            f.records.push_back(r);
            continue;
        }
        r.year = intAt(l, 1, 2);
        r.month = intAt(l, 4, 2);
        r.day = intAt(l, 7, 2);
        r.hour = intAt(l, 10, 2);
        r.minute = intAt(l, 13, 2);
        r.second = realAt(l, 15, 11);
        for (int k = 0; k < n && i < lines.size(); ++k) {
            const std::string& o = lines[i++];
            Obs ob;
            // Each satellite takes three columns from 32 on, a system letter and two digits, so k
            // = 2 reads its number at columns 39 and 40.
            ob.prn = intAt(l, 33 + 3 * static_cast<std::size_t>(k), 2);
            // Expects one line per satellite with code, phase and signal strength as its first
            // three values. Each value has 14 columns followed by one for loss of lock and one for
            // strength, hence the starts 0, 16 and 32.
            ob.c1 = realAt(o, 0, 14);
            ob.l1 = realAt(o, 16, 14);
            ob.lli = intAt(o, 30, 1);
            ob.ssi = intAt(o, 31, 1);
            ob.s1 = realAt(o, 32, 14);
            r.obs.push_back(ob);
        }
        f.records.push_back(r);
    }
    f.ok = !f.header.empty();
    return f;
}

std::string headerLine(const ObsFile& f, const std::string& label)
{
    for (const std::string& l : f.header)
        if (l.size() > 60 && l.compare(60, label.size(), label) == 0)
            return l;
    return "";
}

std::vector<Solution> rnx2rtkp(const std::string& obs, const std::string& nav, const std::string& workDir)
{
    std::vector<Solution> out;
    const std::string exe = vandtest::findProgram("rnx2rtkp");
    // A missing program and a failed run both give an empty list, so callers can't tell them apart
    // from the result.
    if (exe.empty())
        return out;
    const std::string conf = workDir + "/spp.conf";
    const std::string pos = workDir + "/spp.pos";
    {
        std::ofstream c(conf);
        // The xyz format matters to the parser below, which takes the three numbers after date and
        // time as coordinates.
        c << "pos1-posmode=single\npos1-frequency=l1\npos1-ionoopt=off\npos1-tropopt=off\n"
             "pos1-elmask=0\npos1-navsys=1\nout-solformat=xyz\n";
    }
    const std::string cmd = "'" + exe + "' -k '" + conf + "' -o '" + pos + "' '" + obs + "' '" + nav + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return out;
    for (const std::string& l : readLines(pos)) {
        if (l.empty() || l[0] == '%')
            continue;
        std::istringstream in(l);
        in.imbue(std::locale::classic());
        Solution s;
        std::string date, time;
        in >> date >> time >> s.xyz[0] >> s.xyz[1] >> s.xyz[2];
        // Drops a line that lacks any of the five fields, so no half-filled solution gets out.
        if (!in)
            continue;
        s.time = date + " " + time;
        out.push_back(s);
    }
    return out;
}

std::string freshDir(const std::string& tag)
{
    return vandtest::makeTempDir("vand-" + tag).string();
}

} // namespace rinexcheck
