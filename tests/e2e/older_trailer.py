#!/usr/bin/env python3
"""Rewrites a setup as an older builder wrote it: the same records, then a
trailer of LENGTH bytes (its first LENGTH - 4 bytes of fields, then the
length), so that the last record ends where that trailer begins. StoredEnd
follows; PackChecksum is the file's real checksum or 1234.

    older_trailer.py SETUP OUT LENGTH real|1234
"""
import struct
import sys

FULL = 74
CHECKSUM_AT = 16
SKIPPED = 1234
LIMIT = 52428800


def checksum(data, trailer_length):
    """The additive package checksum, word by word and block by block."""
    if len(data) > LIMIT:
        return SKIPPED
    start, end = 0, len(data)
    stored_low = struct.unpack_from("<I", data, 252)[0] if data[:2] == b"MZ" and data[256:258] == b"PE" else 0
    if stored_low > 0:
        start, end = 512, stored_low
    remaining = end - trailer_length - start
    total = 0
    for at in range(start, len(data) + 1, 4096):
        block = data[at:at + 4096]
        for (word,) in struct.iter_unpack("<I", block[:len(block) // 4 * 4]):
            remaining -= 4
            if remaining > 4:
                total += word
        if remaining > 4:
            total += SKIPPED
        if len(block) < 4096 or remaining <= 4:
            break
    return total & 0xFFFFFFFF


def main():
    source, out, length, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    assert 24 <= length <= FULL, "the trailer must reach PackChecksum and be no longer than 74 bytes"
    data = bytearray(open(source, "rb").read())
    end = struct.unpack_from("<I", data, 252)[0]
    assert struct.unpack_from("<I", data, end - 4)[0] == FULL, "a setup with a 74-byte trailer expected"
    fields = data[end - FULL:end - FULL + length - 4]
    data = data[:end - FULL] + fields + struct.pack("<I", length)
    struct.pack_into("<II", data, 248, 0, len(data))
    value = checksum(bytes(data), length) if kind == "real" else SKIPPED
    struct.pack_into("<I", data, len(data) - length + CHECKSUM_AT, value)
    open(out, "wb").write(data)


if __name__ == "__main__":
    main()
