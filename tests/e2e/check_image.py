#!/usr/bin/env python3
"""Static checks of a stub.exe image that need no Windows to run it.

    check_image.py STUB.exe win32|win64 BUDGET

The image is of the expected width (PE32 for i386 or PE32+ for x86-64), a
GUI program, carries the icon "MainIcon" and a version resource whose
FileVersion is the one CMakeLists.txt sets, keeps ASLR (its base relocations,
and high entropy in 64 bits) and DEP however it is made smaller, and stays
within its size budget in bytes: every user of a web setup downloads it.
"""
import re
import struct
import sys
from pathlib import Path

WIDTHS = {"win32": (0x14C, 0x10B), "win64": (0x8664, 0x20B)}
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
SUBSYSTEM_GUI = 2
RELOCS_STRIPPED = 0x0001
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT = 0x0020, 0x0040, 0x0100
BASE_RELOCATIONS = 5


def fail(why):
    print(f"FAIL: {why}")
    sys.exit(1)


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.machine, sections = struct.unpack_from("<HH", data, pe + 4)
        optional_size, self.characteristics = struct.unpack_from("<HH", data, pe + 20)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        directories = opt + (96 if self.magic == 0x10B else 112)
        self.rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.relocations_size = struct.unpack_from("<I", data, directories + BASE_RELOCATIONS * 8 + 4)[0]
        table = opt + optional_size
        self.sections = [struct.unpack_from("<8sIIII", data, table + 40 * i) for i in range(sections)]

    def offset(self, rva):
        for _, vsize, vaddr, rawsize, rawptr in self.sections:
            if vaddr <= rva < vaddr + max(vsize, rawsize):
                return rawptr + rva - vaddr
        fail(f"RVA {rva:#x} lies in no section")

    def resources(self):
        """{(type, name): [data bytes, ...]} with names as ints or upper-case text."""
        base = self.offset(self.rsrc_rva)
        found = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                if key & 0x80000000:
                    at_name = base + (key & 0x7FFFFFFF)
                    n = struct.unpack_from("<H", self.data, at_name)[0]
                    key = self.data[at_name + 2:at_name + 2 + 2 * n].decode("utf-16-le").upper()
                yield key, target

        for rtype, t in entries(0):
            for name, n in entries(t & 0x7FFFFFFF):
                for _, leaf in entries(n & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(rva)
                    found.setdefault((rtype, name), []).append(self.data[at:at + size])
        return found


def main(exe, width, budget):
    data = Path(exe).read_bytes()
    image = Image(data)
    machine, magic = WIDTHS[width]
    if (image.machine, image.magic) != (machine, magic):
        fail(f"{exe} is machine {image.machine:#x} magic {image.magic:#x}, not a {width} image")
    if image.subsystem != SUBSYSTEM_GUI:
        fail(f"subsystem {image.subsystem}, not a GUI program")
    protections = DYNAMIC_BASE | NX_COMPAT | (HIGH_ENTROPY_VA if width == "win64" else 0)
    if image.dll_characteristics & protections != protections:
        fail(f"DllCharacteristics {image.dll_characteristics:#x} lack ASLR or DEP (want {protections:#x})")
    if image.characteristics & RELOCS_STRIPPED or not image.relocations_size:
        fail("no base relocations: the image cannot be moved, ASLR is lost")
    resources = image.resources()
    if (RT_GROUP_ICON, "MAINICON") not in resources:
        fail("no icon group MainIcon")
    if not any(t == RT_ICON for t, _ in resources):
        fail("no icon image")
    versions = [d for (t, _), ds in resources.items() if t == RT_VERSION for d in ds]
    if not versions:
        fail("no version resource")
    # The version's one source: project(VERSION) in CMakeLists.txt.
    lists = Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    text = re.search(r"project\(setupstub VERSION ([0-9.]+)", lists.read_text()).group(1)
    wanted = "FileVersion".encode("utf-16-le")
    if wanted not in versions[0] or (text + "\0").encode("utf-16-le") not in versions[0]:
        fail(f"version resource lacks FileVersion {text}")
    if len(data) > budget:
        fail(f"{len(data)} bytes, over the budget of {budget}")
    print(f"{Path(exe).name}: {width}, {len(data)} bytes (budget {budget}), ASLR and DEP, "
          f"icon MainIcon, FileVersion {text}")


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in WIDTHS or not sys.argv[3].isdigit():
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
