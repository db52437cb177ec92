/*
 * Feeds each input in chunks to a fresh Novatel decoder, fetching its text after every call.
 */
#include "streams/Novatel.h"

#include "FuzzChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VANDREL::Novatel d;
    feedFuzzInput(data, size, [&](char* b, int n, int mode) {
        d.catchMesages(b, n, mode);
        (void)d.getPaseText();
    });
    return 0;
}
