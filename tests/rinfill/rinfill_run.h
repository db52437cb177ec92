// Runs the built rinfill program in a folder of its own and reads back what
// it wrote, with a small RINEX 2 observation parser written apart from the
// program's own reader.
#pragma once

#include "rinfill_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rinfilltest {

namespace fs = std::filesystem;

struct RunResult {
    int code = -1;   // exit code, -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

inline std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void writeFile(const fs::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

// Starts rinfill with args in dir; stdout and stderr go to files there.
// A prefix (a full program path and its arguments) runs rinfill through
// another program, such as setpriv.
inline pid_t startRinfill(const std::vector<std::string>& args, const fs::path& dir,
                          const std::vector<std::string>& prefix = {})
{
    std::vector<std::string> all = prefix;
    all.push_back(RINFILL_EXE);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// As startRinfill, with standard output into a pipe whose reading end is
// returned in readEnd (-1 on failure); the caller closes it.
inline pid_t startRinfillPiped(const std::vector<std::string>& args, const fs::path& dir, int& readEnd)
{
    readEnd = -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    // Linux's usual capacity, set all the same: a test that waits for the
    // pipe to fill relies on it.
    ::fcntl(fds[1], F_SETPIPE_SZ, 65536);
    std::vector<std::string> all = {RINFILL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    posix_spawn_file_actions_addopen(&fa, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (pid > 0)
        readEnd = fds[0];
    else
        ::close(fds[0]);
    return pid;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline RunResult waitRinfill(pid_t pid, const fs::path& dir)
{
    RunResult r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            r.code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            r.signal = WTERMSIG(status);
    }
    r.out = readFile(dir / "stdout.txt");
    r.err = readFile(dir / "stderr.txt");
    // Under the sanitizers a fault in the program is reported here (and its
    // exit code could pass for one of rinfill's own).
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    fs::remove(dir / "stdout.txt");
    fs::remove(dir / "stderr.txt");
    return r;
}

inline RunResult runRinfill(const std::vector<std::string>& args, const fs::path& dir,
                            const std::vector<std::string>& prefix = {})
{
    return waitRinfill(startRinfill(args, dir, prefix), dir);
}

// A fresh folder for one test, under the test program's working directory.
inline fs::path freshDir(const std::string& name)
{
    const fs::path p = fs::current_path() / ("work_" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

inline std::string currentTestName()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
}

// How often `what` occurs in text.
inline int countLines(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Reading the output back

struct ParsedEpoch {
    double secondOfDay = 0; // hour, minute and second of the epoch line
    int flag = 0;
    bool hasClock = false;
    double clock = 0;
    std::vector<std::string> sats;                          // "G05", as written
    std::map<std::string, std::vector<std::optional<double>>> obs; // by "G 5"/"G05" normalised to "G05"
    std::vector<std::string> eventLines;                    // for flags 2 to 5
};

struct ParsedFile {
    std::vector<std::string> header;
    std::vector<ParsedEpoch> records; // observation epochs and event records in file order
    // Pointers into this object: never called on a temporary.
    std::vector<const ParsedEpoch*> epochs() const&& = delete;
    std::vector<const ParsedEpoch*> epochs() const&
    {
        std::vector<const ParsedEpoch*> e;
        for (const ParsedEpoch& r : records)
            if (r.flag < 2)
                e.push_back(&r);
        return e;
    }
};

inline std::string satId(const std::string& three)
{
    char letter = three[0] == ' ' ? 'G' : three[0];
    const int prn = std::stoi(three.substr(1, 2));
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%02d", letter, prn);
    return buf;
}

inline double numberAt(const std::string& line, std::size_t col, std::size_t len, bool& present)
{
    present = false;
    if (line.size() < col)
        return 0;
    const std::string f = line.substr(col - 1, len);
    if (f.find_first_not_of(' ') == std::string::npos)
        return 0;
    present = true;
    return std::stod(f);
}

// Parses a RINEX 2 observation file with numTypes observation types.
inline ParsedFile parseRinex(const std::string& text, int numTypes)
{
    ParsedFile p;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        p.header.push_back(line);
        if (line.find("END OF HEADER") != std::string::npos)
            break;
    }
    const int linesPerSat = (numTypes + 4) / 5;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line.resize(std::max<std::size_t>(line.size(), 32), ' ');
        ParsedEpoch e;
        e.flag = std::stoi(line.substr(26, 3));
        const int count = line.substr(29, 3).find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(line.substr(29, 3));
        if (e.flag >= 2 && e.flag <= 5) {
            e.eventLines.push_back(line);
            for (int i = 0; i < count && std::getline(in, line); ++i)
                e.eventLines.push_back(line);
            p.records.push_back(e);
            continue;
        }
        e.secondOfDay = std::stoi(line.substr(9, 3)) * 3600.0 + std::stoi(line.substr(12, 3)) * 60.0 +
                        std::stod(line.substr(15, 11));
        bool present = false;
        e.clock = numberAt(line, 69, 12, present);
        e.hasClock = present;
        for (int i = 0; i < count; ++i)
            e.sats.push_back(satId(line.substr(32 + 3 * i, 3)));
        for (int i = 0; i < count; ++i) {
            std::string all;
            for (int l = 0; l < linesPerSat; ++l) {
                std::string part;
                std::getline(in, part);
                part.resize(80, ' ');
                all += part;
            }
            std::vector<std::optional<double>> values;
            for (int k = 0; k < numTypes; ++k) {
                bool has = false;
                const double v = numberAt(all, 16 * k + 1, 14, has);
                values.push_back(has ? std::optional<double>(v) : std::nullopt);
            }
            e.obs[e.sats[i]] = values;
        }
        p.records.push_back(e);
    }
    return p;
}

// ---------------------------------------------------------------------------
// Synthetic input files

struct SyntheticObservations {
    int interval = 30;               // INTERVAL record; 0 for none
    int numTypes = 4;
    std::vector<double> times;       // seconds of 2005-04-02
    std::vector<std::string> sats = {"G05", "G12"};
    // value of type k of satellite s at time t (s: index into sats)
    std::function<double(int, int, double)> value = [](int s, int k, double t) {
        return 2.1e7 + 1.0e5 * s + 10.0 * k + 700.0 * std::sin(t / 500.0) * (k + 1) + 0.001 * t * t;
    };
    std::map<int, std::string> eventsAfter; // raw event record text after epoch index i (-1: before the first)
    bool withClock = true;
};

inline std::string syntheticFile(const SyntheticObservations& s)
{
    HeaderFields h;
    h.interval = s.interval;
    static const char* names[9] = {"L1", "C1", "L2", "P2", "D1", "D2", "P1", "T1", "T2"};
    h.types.assign(names, names + s.numTypes);
    std::string text = observationHeader(h);
    auto event = [&](int i) {
        auto it = s.eventsAfter.find(i);
        if (it != s.eventsAfter.end())
            text += it->second;
    };
    event(-1);
    for (std::size_t i = 0; i < s.times.size(); ++i) {
        const double t = s.times[i];
        const int hour = static_cast<int>(t / 3600);
        const int minute = static_cast<int>((t - hour * 3600) / 60);
        const double second = t - hour * 3600 - minute * 60;
        char clock[16];
        std::snprintf(clock, sizeof clock, "%12.9f", 1e-5 * std::sin(t / 100.0));
        text += epochLine(5, 4, 2, hour, minute, second, 0, s.sats, s.withClock ? clock : "");
        for (std::size_t sat = 0; sat < s.sats.size(); ++sat) {
            for (int k = 0; k < s.numTypes; ++k) {
                if (k > 0 && k % 5 == 0)
                    text += "\n";
                text += obsField(s.value(static_cast<int>(sat), k, t), ' ', '7');
            }
            text += "\n";
        }
        event(static_cast<int>(i));
    }
    return text;
}

inline std::vector<double> evenTimes(int count, double step, double start = 3600.0)
{
    std::vector<double> t;
    for (int i = 0; i < count; ++i)
        t.push_back(start + step * i);
    return t;
}

// The value at `at` of the polynomial through (x[i], y[i]), Lagrange's form.
inline double lagrangeAt(const std::vector<double>& x, const std::vector<double>& y, double at)
{
    long double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double w = 1;
        for (std::size_t j = 0; j < x.size(); ++j)
            if (j != i)
                w *= (static_cast<long double>(at) - x[j]) / (static_cast<long double>(x[i]) - x[j]);
        sum += w * y[i];
    }
    return static_cast<double>(sum);
}

} // namespace rinfilltest
