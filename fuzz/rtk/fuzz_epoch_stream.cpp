// An epoch fed an arbitrary byte stream: the stream kind is recognised from
// whatever decodes first, every observation epoch is taken over (the waiting
// ones drained with calls without bytes), with or without interpolation.
#include "rtk/Epoch.h"

#include "FuzzChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VANDREL::Epoch e;
    const bool interpolate = size > 0 && (data[0] & 0x80) != 0;
    feedFuzzInput(data, size, [&](char* b, int n, int mode) {
        const bool unknown = e.rawtype == 0;
        unsigned char m = e.parse(b, n, interpolate, 7, false, mode);
        if ((m & 1) || (unknown && e.rawtype != 0))
            while ((m = e.parseNext(interpolate, 7, false, mode)) & 1) {
            }
        (void)e.getParse();
    });
    VANDREL::Epoch copy(e);
    copy = e;
    return 0;
}
