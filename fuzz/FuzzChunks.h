// Shared by the decoder fuzzers: the first input byte picks a chunk size and
// a mode, the rest is the stream, handed over in chunks of that size so that
// frames are split at every possible place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Call>
void feedFuzzInput(const std::uint8_t* data, std::size_t size, Call call)
{
    if (size == 0)
        return;
    static const std::size_t sizes[] = {1, 2, 3, 7, 64, 512, 2049, 4096};
    const std::size_t chunk = sizes[data[0] & 7];
    const int mode = (data[0] >> 3) % 3;
    std::vector<char> buf;
    for (std::size_t at = 1; at < size; at += chunk) {
        const std::size_t n = chunk < size - at ? chunk : size - at;
        buf.assign(reinterpret_cast<const char*>(data) + at, reinterpret_cast<const char*>(data) + at + n);
        call(buf.data(), static_cast<int>(n), mode);
    }
    call(nullptr, 0, mode);
}
