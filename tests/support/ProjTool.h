// Runs a PROJ command-line program (cct, cs2cs, geod) on a batch of input
// lines and returns the numbers of each output line, so that the tests can
// compare the library's geodesy against the real peer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vandtest {

// Writes `rows` (one record per line, values separated by blanks, C locale)
// to a temporary file, runs `command < file` and parses every output line into
// numbers. Returns an empty result when the program failed; a line that holds
// no number becomes an empty row.
inline std::vector<std::vector<double>> runNumericFilter(const std::string& command,
                                                         const std::vector<std::vector<double>>& rows,
                                                         int precision = 17)
{
    static std::atomic<int> counter{0};
    const std::filesystem::path input = std::filesystem::temp_directory_path() /
        ("vand_proj_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".txt");
    {
        std::ofstream out(input);
        out.imbue(std::locale::classic());
        out.precision(precision);
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i)
                out << (i ? " " : "") << row[i];
            out << '\n';
        }
    }
    std::vector<std::vector<double>> result;
    const std::string full = command + " < '" + input.string() + "'";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) {
        std::filesystem::remove(input);
        return result;
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    const int status = ::pclose(pipe);
    std::filesystem::remove(input);
    if (status != 0)
        return {};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::vector<double> values;
        std::string token;
        while (fields >> token) {
            std::istringstream one(token);
            one.imbue(std::locale::classic());
            double v;
            if (one >> v)
                values.push_back(v);
        }
        result.push_back(values);
    }
    return result;
}

// The library's WGS-84 axes for PROJ: it keeps b = 6356752.314200009, 45
// micrometres shorter than the b that PROJ derives from 1/f = 298.257223563.
inline const std::string kLibraryWgs84 = "+a=6378137 +b=6356752.314200009";

// PROJ's cct with 12 decimals on the given operation.
inline std::vector<std::vector<double>> cct(const std::string& args, const std::vector<std::vector<double>>& rows)
{
    return runNumericFilter("cct -d 12 " + args, rows);
}

// The shortest text that reads back as exactly v, whatever the locale: for
// parameters on a PROJ command line.
inline std::string projNumber(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Factor that turns this system's degrees (converted to radians with pi
// rounded to 3.141592654) into true degrees for a peer using full pi.
constexpr double kRoundedPiToTrueDegrees = 3.141592654 / 3.14159265358979323846;

// (latitude, longitude) points in this system's degrees as cct input lines
// "longitude latitude 0 0" in true degrees.
inline std::vector<std::vector<double>> lonLatRows(const std::vector<std::pair<double, double>>& pts)
{
    std::vector<std::vector<double>> rows;
    for (const auto& [B, L] : pts)
        rows.push_back({L * kRoundedPiToTrueDegrees, B * kRoundedPiToTrueDegrees, 0.0, 0.0});
    return rows;
}

} // namespace vandtest
