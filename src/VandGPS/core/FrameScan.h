// The frame scan shared by the binary stream decoders (RTCM 3, NovAtel,
// Trimble): every complete good frame in the buffer is handed over once, the
// bytes before a good frame go with it, and what follows the last one is kept
// (bounded) for the next call.
#pragma once

#include "core/ByteReader.h"
#include "core/StreamBuffer.h"

#include <cstddef>

namespace VANDREL {

// `tryFrame(reader, i)` looks at a possible frame start at position i of the
// buffer (the reader covers the whole buffer) and returns the length of the
// complete good frame it handled there, or 0 when none starts at i. A start
// is examined while more than `headBytes` bytes follow it.
//
// `stopAfter()` is asked after each handled frame: true ends the scan right
// behind that frame, and everything after it stays in the buffer (bounded by
// the backlog limit) for the next call; the result is then true. A scan that
// reaches the end of the buffer keeps only the bounded tail and gives false.
template <typename TryFrame, typename StopAfter>
bool scanFrames(StreamBuffer& buffer, std::size_t headBytes, TryFrame tryFrame, StopAfter stopAfter)
{
    ByteReader r(buffer.data(), buffer.size());
    std::size_t consumed = 0;
    std::size_t i = 0;
    while (i + headBytes < r.size()) {
        const std::size_t length = tryFrame(r, i);
        if (length > 0) {
            i += length;
            consumed = i;
            if (stopAfter()) {
                buffer.consume(consumed);
                buffer.keepBacklog();
                return true;
            }
        } else {
            ++i;
        }
    }
    buffer.consume(consumed);
    buffer.keepTail();
    return false;
}

template <typename TryFrame>
void scanFrames(StreamBuffer& buffer, std::size_t headBytes, TryFrame tryFrame)
{
    scanFrames(buffer, headBytes, tryFrame, [] { return false; });
}

} // namespace VANDREL
