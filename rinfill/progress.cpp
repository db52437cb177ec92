/*
 * Draws a text progress bar in steps: progressInit sets the total and prints the scale, and each
 * progressUpdate then appends only the marks still owed. Both work on one shared state, so there
 * is a single bar at a time and progressInit has to come first.
 */
#include "progress.h"

#include <cstdio>

namespace rinfill {

namespace {

struct ProgressState {
    long long total = 0;
    float step = 0.0f;
    int marksDrawn = 0;
    long long current = 0;
    bool active = false;
};

ProgressState bar;

} // namespace

int progressInit(const char* label, long long total)
{
    bar.total = total;
    bar.step = static_cast<float>(total) / ProgressMarks;
    bar.marksDrawn = 0;
    bar.current = 0;
    if (total < 0) {
        bar.active = false;
        return 0;
    }
    bar.active = true;
    std::printf("\n\n%s\n\n", label);
    std::fputs("0 . . . . 20 . . . . 40 . . . . 60 . . . . 80 . . . . 100", stdout);
    std::printf("     %% Completed");
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 1;
}

int progressUpdate(long long position)
{
    if (!bar.active)
        return 0;
    bar.current = position;
    if (position < 0)
        return 0;
    if (position > bar.total)
        bar.current = bar.total;
    // A total below one mark's worth (an empty input has total 0) would make
    // the step zero: then everything read counts as complete.
    int target = ProgressMarks;
    if (bar.step > 0.0f) {
        const double t = static_cast<double>(bar.current) / static_cast<double>(bar.step);
        target = t >= ProgressMarks ? ProgressMarks : static_cast<int>(t);
    }
    // Marks are only ever added, so a smaller position draws nothing. A total of 570 makes the
    // step 10, and position 95 then gives 9 marks.
    while (bar.marksDrawn < target) {
        ++bar.marksDrawn;
        std::fputc('|', stdout);
        std::fflush(stdout);
    }
    return 1;
}

} // namespace rinfill
