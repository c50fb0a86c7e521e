// The block loops.
#include "util/BlockCopy.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// An empty pump is allowed, so each loop calls through here and never has to test the pump itself.
void Pump(TBlockPump pump) {
    if (pump) pump();
}

}  // namespace

bool ReadInBlocks(const platform::File& file, uint64_t offset, size_t n, char* out, size_t block,
                  TBlockPump pump) {
    // Blocks are cut from the front: n = 10 with block = 4 moves 4, 4, then 2 bytes, with the pump
    // called after each block, the last one included.
    for (size_t done = 0; done < n;) {
        const size_t size = std::min(block, n - done);
        // A read that returns fewer bytes than asked ends the loop with false, and out then holds
        // only the blocks before it.
        if (file.ReadAt(offset + done, out + done, size) != size) return false;
        done += size;
        Pump(pump);
    }
    return true;
}

bool WriteInBlocks(platform::File& file, const char* data, size_t n, size_t block, TBlockPump pump) {
    for (size_t done = 0; done < n;) {
        const size_t size = std::min(block, n - done);
        // Each write goes to the file's current position, so the blocks land back to back in
        // order.
        if (!file.Write(data + done, size)) return false;
        done += size;
        Pump(pump);
    }
    return true;
}

bool ForEachBlock(const platform::File& file, uint64_t offset, uint64_t n, size_t block, TBlockUse use,
                  TBlockPump pump) {
    // The buffer holds min(block, n) bytes, so a short range does not cost a full block; when n is
    // 0 one byte is taken, the loop never runs and the call returns true.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(block, n));
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[room == 0 ? 1 : room]);
    if (buffer == nullptr) return false;
    for (uint64_t done = 0; done < n;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(room, n - done));
        // A short read and a false from use fail alike, and the pump is then not called for that
        // block.
        if (file.ReadAt(offset + done, buffer.get(), size) != size || !use(buffer.get(), size, offset + done))
            return false;
        done += size;
        Pump(pump);
    }
    return true;
}

bool CopyBlocks(const platform::File& from, uint64_t offset, uint64_t n, platform::File& to, size_t block,
                TBlockPump pump) {
    // The block's offset in the source is not needed, because each write lands where the previous
    // one ended.
    return ForEachBlock(
        from, offset, n, block, [&to](const char* data, size_t size, uint64_t) { return to.Write(data, size); },
        pump);
}
