// Holds the bytes of a live stream that a decoder has not consumed yet.
// A decoder appends each chunk whole, decodes and consumes every complete
// frame, then calls keepTail(): only the newest `limit` bytes (the bounded tail
// of an incomplete frame) are carried into the next call, so no chunk is lost
// because the previous one left bytes behind.
//
// A decoder that stops after a frame its caller must see at once (an
// observation epoch) keeps everything behind that frame, not only the tail:
// those bytes may hold further complete frames. keepBacklog() bounds that
// backlog for a caller that never asks for the rest.
#pragma once

#include <cstddef>
#include <vector>

namespace VANDREL {

class StreamBuffer {
public:
    static constexpr std::size_t DefaultLimit = 2048;
    // The backlog bound is this many times the tail limit.
    static constexpr std::size_t BacklogFactor = 32;

    explicit StreamBuffer(std::size_t limit = DefaultLimit) : limit_(limit) {}

    void append(const unsigned char* bytes, std::size_t count);
    void append(const char* bytes, std::size_t count)
    {
        append(reinterpret_cast<const unsigned char*>(bytes), count);
    }

    const unsigned char* data() const { return bytes_.data() + head_; }
    std::size_t size() const { return bytes_.size() - head_; }
    bool empty() const { return size() == 0; }
    std::size_t limit() const { return limit_; }

    // Drops `count` bytes (at most all) from the front.
    void consume(std::size_t count);
    // Keeps at most the newest `limit` bytes.
    void keepTail();
    // Keeps at most the newest BacklogFactor * `limit` bytes.
    void keepBacklog();
    void clear();

private:
    void compact();

    std::vector<unsigned char> bytes_;
    std::size_t head_ = 0;
    std::size_t limit_;
};

} // namespace VANDREL
