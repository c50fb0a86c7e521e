// Moving many bytes in blocks over platform::File, with a pause after each
// block in which a user interface serves its window: whole files read into
// memory or written from it, files copied, records fed to an inflater. Every
// loop of the program that moves a file's bytes goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include "util/FunctionRef.h"
#include "util/Platform.h"

// Called after each block; may be empty.
using TBlockPump = FunctionRef<void()>;
// Receives one block read from the file (data, size, the block's offset in
// the file); false stops the walk as failed.
using TBlockUse = FunctionRef<bool(const char* data, size_t size, uint64_t offset)>;

// Reads n bytes at offset into out (room for n bytes) in blocks of at most
// block bytes; false on a short read.
bool ReadInBlocks(const platform::File& file, uint64_t offset, size_t n, char* out, size_t block,
                  TBlockPump pump);
// Writes n bytes at the file's position in blocks of at most block bytes;
// false on a short write.
bool WriteInBlocks(platform::File& file, const char* data, size_t n, size_t block, TBlockPump pump);
// Reads n bytes at offset block by block into one buffer of at most block
// bytes and hands each block to use; false on a short read, when the buffer
// cannot be had, or when use says so.
bool ForEachBlock(const platform::File& file, uint64_t offset, uint64_t n, size_t block, TBlockUse use,
                  TBlockPump pump);
// Copies n bytes from offset of one file to the position of another.
bool CopyBlocks(const platform::File& from, uint64_t offset, uint64_t n, platform::File& to, size_t block,
                TBlockPump pump);
