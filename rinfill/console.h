// Console messages of rinfill: written at once and flushed, so that they
// appear in order with the progress bar and before the process ends.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace rinfill {

[[gnu::format(printf, 2, 3)]] void say(std::FILE* stream, const char* format, ...);

// Text from the input or the command line as a message quotes it: printable
// ASCII as it stands, every other byte as \xhh and the backslash as \\, so
// that a binary or hostile file cannot send control sequences to the
// terminal and the quote reads back unambiguously.
std::string consoleQuote(std::string_view text);

} // namespace rinfill
