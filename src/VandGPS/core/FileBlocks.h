// A file read front to back through one buffer of fixed size: from the
// current position, at least `lookahead` bytes (or all that are left) are in
// memory together, so a frame of up to that length can be checked where it
// starts without reading it again. The memory used does not depend on the
// file's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace VANDREL {

class FileBlocks {
public:
    explicit FileBlocks(std::size_t lookahead, std::size_t blockSize = 1u << 20);
    ~FileBlocks();
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    // Opens `path` for reading from its start; false when it cannot be opened.
    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }

    // The bytes from the current position to the end of the buffer.
    const unsigned char* data() const { return buf_.data() + pos_; }
    std::size_t size() const { return end_ - pos_; }
    // True when the buffer holds the rest of the file.
    bool atFileEnd() const { return eof_; }
    // True when reading stopped at a read error, not at the end of the file
    // (the bytes read before it stay usable).
    bool readFailed() const { return failed_; }
    // Offset of the current position in the file.
    std::uint64_t offset() const { return base_ + pos_; }

    // Moves the position `n` bytes forward (at most size()), reading more of
    // the file when fewer than `lookahead` bytes would be left ahead.
    void advance(std::size_t n);

private:
    void refill();

    std::FILE* file_ = nullptr;
    std::vector<unsigned char> buf_;
    std::size_t lookahead_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t base_ = 0; // file offset of buf_[0]
    bool eof_ = false;
    bool failed_ = false;
};

// Calls `atLead(bytes, available, offset)` at every position of the file,
// from the current one on, whose byte is `lead`; `bytes` holds the
// `available` bytes from there (at least the lookahead, or all that are
// left). atLead returns how far to move on: 1, or the length of the frame it
// took there. Positions with fewer than `minimum` bytes left are not offered.
template <typename AtLead>
void forEachLead(FileBlocks& f, unsigned char lead, std::size_t minimum, std::size_t lookahead, AtLead atLead)
{
    for (;;) {
        const std::size_t n = f.size();
        if (n < minimum || n == 0)
            return;
        // Offer only the positions that have their full lookahead in memory,
        // or every one once the buffer holds the rest of the file.
        const std::size_t searchable = f.atFileEnd() ? n - minimum + 1 : (n > lookahead ? n - lookahead : 0);
        if (searchable == 0)
            return; // advance() keeps the lookahead in memory until the file ends
        const void* hit = std::memchr(f.data(), lead, searchable);
        if (!hit) {
            f.advance(searchable);
            continue;
        }
        f.advance(static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - f.data()));
        const std::size_t step = atLead(f.data(), f.size(), f.offset());
        f.advance(step > 0 ? step : 1);
    }
}

} // namespace VANDREL
