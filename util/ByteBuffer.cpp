// The checked allocation.
#include "util/ByteBuffer.h"

#include <new>

bool TByteBuffer::Reserve(size_t n) {
    if (n > capacity_) {
        // Growing replaces the old room outright and drops its bytes; on failure data is null,
        // capacity 0 and size 0.
        data_.reset(new (std::nothrow) char[n]);
        capacity_ = data_ ? n : 0;
        size_ = 0;
    }
    return n <= capacity_;
}

bool TByteBuffer::Resize(size_t n) {
    if (!Reserve(n)) return false;
    size_ = n;
    return true;
}
