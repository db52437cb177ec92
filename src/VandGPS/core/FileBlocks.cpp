#include "core/FileBlocks.h"

#include <algorithm>

namespace VANDREL {

FileBlocks::FileBlocks(std::size_t lookahead, std::size_t blockSize)
    : buf_(std::max(blockSize, 2 * lookahead + 1)), lookahead_(lookahead)
{
}

FileBlocks::~FileBlocks()
{
    if (file_)
        std::fclose(file_);
}

bool FileBlocks::open(const std::string& path)
{
    if (file_)
        std::fclose(file_);
    file_ = std::fopen(path.c_str(), "rb");
    pos_ = end_ = 0;
    base_ = 0;
    eof_ = false;
    failed_ = false;
    if (!file_)
        return false;
    std::setvbuf(file_, nullptr, _IONBF, 0); // the blocks are the buffer
    refill();
    return true;
}

void FileBlocks::refill()
{
    if (!file_ || eof_)
        return;
    // Keep the bytes not yet passed, then fill the buffer behind them.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        base_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < buf_.size()) {
        const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
        end_ += got;
        if (got == 0) {
            eof_ = true; // end of the file, or a read error: what was read stays usable
            failed_ = std::ferror(file_) != 0;
            break;
        }
    }
}

void FileBlocks::advance(std::size_t n)
{
    pos_ += std::min(n, end_ - pos_);
    if (!eof_ && end_ - pos_ < lookahead_ + 1)
        refill();
}

} // namespace VANDREL
