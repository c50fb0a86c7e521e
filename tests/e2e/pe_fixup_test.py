#!/usr/bin/env python3
"""The post-link move of the PE header to 256, on synthetic images as the
linker leaves them (header at 0x80, 1,024-byte header area): PE32 and PE32+
headers that fit are moved with the end slots zeroed; one section too many
for the area fails the build instead of overwriting the first section.

    pe_fixup_test.py scripts/pe_fixup.py
"""
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

AREA = 0x400


def image(optional_size, magic, sections):
    data = bytearray(AREA + 0x200)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, 0x80)
    data[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", data, 0x84, 0x14C if magic == 0x10B else 0x8664, sections)
    struct.pack_into("<H", data, 0x80 + 20, optional_size)
    struct.pack_into("<H", data, 0x80 + 24, magic)
    struct.pack_into("<I", data, 0x80 + 24 + 60, AREA)  # SizeOfHeaders
    table = 0x80 + 24 + optional_size
    for i in range(sections):
        struct.pack_into("<8sIIII", data, table + 40 * i, b".s%d" % i, 0x100, 0x1000 * (i + 1), 0x200 if i == 0 else 0,
                         AREA if i == 0 else 0)
    data[AREA:AREA + 4] = b"CODE"
    block = b"RAMAT*gan" + b"." * 61 + b"KFAR*saba"
    data[AREA + 0x100:AREA + 0x100 + len(block)] = block
    return data


def run(tool, data):
    with tempfile.TemporaryDirectory() as folder:
        exe = Path(folder) / "stub.exe"
        exe.write_bytes(data)
        done = subprocess.run([sys.executable, tool, str(exe)], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr, exe.read_bytes()


def main(tool):
    cases = [  # what, optional header size, magic, sections, moved
        ("PE32, 10 sections", 224, 0x10B, 10, True),
        ("PE32+, 11 sections (960 of 1,024 bytes)", 240, 0x20B, 11, True),
        ("PE32+, 12 sections (1,000 bytes)", 240, 0x20B, 12, True),
        ("PE32+, 13 sections (1,040 bytes)", 240, 0x20B, 13, False),
        ("PE32, 14 sections (1,064 bytes)", 224, 0x10B, 14, False),
    ]
    failures = 0
    for what, optional, magic, sections, moved in cases:
        rc, out, data = run(tool, image(optional, magic, sections))
        ok = (rc == 0) == moved
        if moved and ok:
            ok = (struct.unpack_from("<I", data, 0x3C)[0] == 256 and data[256:260] == b"PE\0\0"
                  and not any(data[248:256]) and data[AREA:AREA + 4] == b"CODE")
        elif ok:
            ok = "header area holds" in out
        print(f"{'ok  ' if ok else 'FAIL'} {what}: exit {rc} {out.strip()}")
        failures += not ok
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1])
