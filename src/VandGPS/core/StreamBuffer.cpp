/*
 * Consuming a frame only advances head_; compact() erases the spent bytes later, so taking many
 * small frames does not shift the vector each time.
 */
#include "core/StreamBuffer.h"

#include <algorithm>

namespace VANDREL {

void StreamBuffer::append(const unsigned char* bytes, std::size_t count)
{
    if (!bytes || count == 0)
        return;
    // `bytes` must not point into this buffer: compacting and inserting move its contents.
    compact();
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void StreamBuffer::consume(std::size_t count)
{
    head_ += std::min(count, size());
    if (head_ == bytes_.size())
        clear();
}

void StreamBuffer::keepTail()
{
    if (size() > limit_)
        consume(size() - limit_);
    compact();
}

void StreamBuffer::keepBacklog()
{
    // With the default limit, 32 * 2048 = 65536 bytes.
    const std::size_t bound = BacklogFactor * limit_;
    if (size() > bound)
        consume(size() - bound);
    compact();
}

void StreamBuffer::clear()
{
    bytes_.clear();
    head_ = 0;
}

void StreamBuffer::compact()
{
    if (head_ == 0)
        return;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

} // namespace VANDREL
