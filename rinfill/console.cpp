/*
 * Forwards the variable arguments to vfprintf and flushes the stream before returning.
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

} // namespace rinfill
