/*
 * Prints messages and escapes text for them; consoleQuote keeps % as it is, so its result must be
 * an argument of say, not the format.
 */
#include "console.h"

#include <cstdarg>

namespace rinfill {

void say(std::FILE* stream, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stream, format, ap);
    va_end(ap);
    std::fflush(stream);
}

std::string consoleQuote(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string q;
    q.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so byte 0xe9 indexes Hex with 14 and 9, never below zero.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            q += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            q.push_back(ch);
        } else {
            q += "\\x";
            q.push_back(Hex[c >> 4]);
            q.push_back(Hex[c & 0xf]);
        }
    }
    return q;
}

} // namespace rinfill
