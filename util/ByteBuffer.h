// Memory whose size comes from a file, a download or a package: the one
// checked allocation of the program. It fails as a result where the memory
// cannot be had (the programs run without exceptions, so a failed
// allocation of a string or vector would end the process).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// Bytes reused from use to use. It grows without clearing or keeping its
// bytes, since every use refills it, and room that is never written is
// never touched: room for the largest piece costs the memory of what the
// pieces fill.
class TByteBuffer {
public:
    // Room for n bytes; the contents are undefined after it grew. False when
    // the memory cannot be had.
    bool Reserve(size_t n);
    // Size n, growing the room as Reserve does.
    bool Resize(size_t n);
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};
