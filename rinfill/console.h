// Console messages of rinfill: written at once and flushed, so that they
// appear in order with the progress bar and before the process ends.
#pragma once

#include <cstdio>

namespace rinfill {

[[gnu::format(printf, 2, 3)]] void say(std::FILE* stream, const char* format, ...);

} // namespace rinfill
