// Command-line scanner driven by a format string such as
// "-i char; -o char; -s char; -e char; -n long = 5; -t;".
#pragma once

#include <cstddef>
#include <vector>

namespace rinfill {

constexpr std::size_t ScanTextSize = 128; // text values: 127 characters and a terminator
constexpr std::size_t ScanFormatSize = 160;

struct ParamGroup {
    char optCode[ScanTextSize] = {}; // "-i", or empty for a positional argument
    char type[ScanTextSize] = {};    // "char", "long" or empty
    char deflt[ScanTextSize] = {};
    int* found = nullptr;  // option groups only
    void* value = nullptr; // char and long groups only
};

// The arguments not yet used (argv[1] .. argv[argc - 1]); a used entry is null.
struct ScanState {
    std::vector<const char*> args;
};

// Scans argv by the format; after the format come, group by group, an int*
// found flag for an option group, then a char* buffer of ScanTextSize
// characters for type char or a long* for type long. Returns the number of
// groups found, or -1 after an error message.
int scanargs(int argc, char** argv, const char* format, ...);

// Takes the argument of one group (or, with group null, the first remaining
// argument that does not begin with '-') into dest (ScanTextSize characters).
// 1 when taken, 0 when absent, -1 after an error message.
int getarg(ScanState& state, char* dest, const char* type, const ParamGroup* group);

// Cuts the first token off source (leading delimiters skipped) into dest
// (destSize characters at most, with the terminator) and removes it and the
// delimiter that ended it from source. Returns that delimiter, or 0 when
// source ended first.
char nextToken(char* dest, std::size_t destSize, char* source, const char* delimiters);

// Removes blanks, tabs, CR and LF at both ends of text, in place; returns the new length.
std::size_t trim(char* text);

// The long value of an option text: a whole integer, or 0 for anything else.
long scanLong(const char* text);

} // namespace rinfill
