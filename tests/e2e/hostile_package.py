#!/usr/bin/env python3
"""Writes setups that the builder refuses to write: a stub image, the
reference engine as its first (stored) piece, its script, then one hostile
record. PackChecksum is 1234 (never compared), so what the stub must catch is
the record itself, not the checksum.

    hostile_package.py STUB ENGINE ENGINE_INI OUT KIND
KIND: bomb | dotdot | slashdotdot | drive | absolute | intmin | pastend |
      overbound | overinflate | intotrailer | intoshorttrailer
"""
import struct
import sys
import zlib

MAGIC = 0x4A3B2C1D
DOS_DATE = 1087210874
# The largest piece (5 MiB of data and a header of 1 KiB) and zlib's
# compressBound of it: the longest record a builder can write.
PIECE = 5242880 + 1024
RECORD = PIECE + (PIECE >> 12) + (PIECE >> 14) + (PIECE >> 25) + 13


def piece(name, data):
    return b"|" + name.encode("latin-1") + b"|" + str(DOS_DATE).encode() + b"|\0" + data


def stored(content):
    return struct.pack("<i", -len(content)) + content


def compressed(content):
    z = zlib.compress(content, 9)
    return struct.pack("<i", len(z)) + z


def hostile(kind):
    if kind == "bomb":  # inflates past the largest piece the builder writes
        return compressed(piece("00000#bomb.bin", bytes(6 * 1024 * 1024)))
    if kind == "overinflate":  # inflates to one byte more than the largest piece
        header = piece("00000#big.bin", b"")
        return compressed(header + bytes(PIECE + 1 - len(header)))
    if kind == "overbound":  # a compressed record one byte longer than zlib's bound
        return struct.pack("<i", RECORD + 1) + bytes(RECORD + 1)
    names = {"dotdot": "..\\..\\..\\evil.txt", "slashdotdot": "../../../evil.txt",
             "drive": "C:\\evil.txt", "absolute": "\\evil.txt"}
    if kind in names:
        return stored(piece(names[kind], b"evil"))
    if kind == "intmin":
        return struct.pack("<i", -2147483648) + b"x" * 64
    if kind == "pastend":
        return struct.pack("<i", 50_000_000) + b"x" * 64
    if kind in ("intotrailer", "intoshorttrailer"):  # one byte more than the record holds
        content = piece("00000#evil.txt", b"evil")
        return struct.pack("<i", -len(content) - 1) + content
    raise SystemExit("unknown kind " + kind)


def main():
    stub, engine, ini, out, kind = sys.argv[1:6]
    image = bytearray(open(stub, "rb").read())
    records = [struct.pack("<i", 1) + b"\x02", struct.pack("<i", 5) + b"|||||"]
    chunks = [stored(piece("Engine.exe*", open(engine, "rb").read())),
              stored(piece("engine.ini", open(ini, "rb").read())),
              hostile(kind)]
    body = b"".join(records + chunks)
    # An older builder's trailer: its first fields, then its length.
    length = 68 if kind == "intoshorttrailer" else 74
    trailer = bytearray(length)
    trailer[0], trailer[1] = 1, 2
    struct.pack_into("<IIII", trailer, 4, len(image), len(chunks), MAGIC, 1234)
    struct.pack_into("<I", trailer, length - 4, length)
    end = len(image) + len(body) + length
    struct.pack_into("<II", image, 248, end >> 32, end & 0xFFFFFFFF)
    with open(out, "wb") as f:
        f.write(bytes(image) + body + bytes(trailer))


if __name__ == "__main__":
    main()
