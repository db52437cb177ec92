// The progress bar: up to 57 marks under a 0-100 scale on standard output.
#pragma once

namespace rinfill {

constexpr int ProgressMarks = 57;

// 1 when the bar is drawn, 0 when total is negative (the bar stays inactive).
int progressInit(const char* label, long long total);
// Draws the marks up to position; 1 when the bar is active and position is
// not negative, else 0.
int progressUpdate(long long position);

} // namespace rinfill
