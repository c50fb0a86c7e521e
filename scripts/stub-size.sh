#!/usr/bin/env bash
# What stub.exe weighs and where the bytes come from: every user of a web
# setup downloads it, so a change that adds a few KB must be seen at once.
#   scripts/stub-size.sh EXE MAP TARGET            the report: size and margin,
#       the image's sections, the libraries and the ten largest objects of
#       the linker map
#   scripts/stub-size.sh EXE MAP TARGET --margin   the first line only (every
#       build prints it)
# The build runs it as `cmake --build --preset PRESET --target stub-size`.
exec python3 - "$@" <<'EOF'
import re
import struct
import sys
from collections import Counter

args = sys.argv[1:]
brief = args[3:] == ["--margin"]
if len(args) != 3 + brief:
    sys.exit("usage: stub-size.sh EXE MAP TARGET [--margin]")
exe, map_path, target = args[0], args[1], int(args[2])
data = open(exe, "rb").read()
name = exe.rsplit("/", 1)[-1]
margin = target - len(data)
where = f"{margin} under" if margin >= 0 else f"{-margin} over"
print(f"{name}: {len(data)} bytes, {where} the target of {target}")
if brief:
    sys.exit(0)

# The image's sections as they lie in the file (names longer than eight
# characters are cut there, as in the section table).
pe = struct.unpack_from("<I", data, 0x3C)[0]
count, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
table = pe + 24 + optional
sections = []
for i in range(count):
    raw_name, _, _, raw_size = struct.unpack_from("<8sIII", data, table + 40 * i)
    sections.append((raw_name.rstrip(b"\0").decode(), raw_size))
print("sections: " + "  ".join(f"{n} {s}" for n, s in sections if s))

# Input sections of the map, by the object that brought them. An input
# section's name and its address line are split when the name is long.
output_line = re.compile(r"^(\S+)(?:\s+0x[0-9a-f]+\s+0x[0-9a-f]+.*)?$")
input_line = re.compile(r"^ (\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
pending_line = re.compile(r"^ (\S+)$")
continued_line = re.compile(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
skipped = (".bss", "/DISCARD/")
by_object, by_library = Counter(), Counter()
current, pending, started = None, None, False
for line in open(map_path, errors="replace"):
    line = line.rstrip("\n")
    if not started:
        started = line.startswith("Linker script and memory map")
        continue
    found = output_line.match(line)
    if found:
        current, pending = found.group(1), None
        continue
    size = origin = None
    found = input_line.match(line)
    if found:
        size, origin = int(found.group(2), 16), found.group(3)
    elif pending_line.match(line) and not line.startswith(" *"):
        pending = True
        continue
    elif pending:
        found = continued_line.match(line)
        if found:
            size, origin = int(found.group(1), 16), found.group(2)
    pending = None
    if not size or current is None or current.startswith(skipped) or current.startswith(".debug"):
        continue
    if re.match(r"(BYTE|SHORT|LONG|QUAD) ", origin):  # the linker script's own words
        continue
    # The linker's own input ("dll stuff") is the base relocation table; the
    # link-time optimizer's objects (temporary names) hold the project's code.
    if origin == "dll stuff":
        member = "relocations"
    elif re.search(r"\.ltrans\d*\.ltrans\.o$", origin):
        member = "project code (LTO)"
    else:
        member = re.sub(r"^.*/", "", origin)
    by_object[member] += size
    by_library[re.sub(r"\(.*\.o(bj)?\)$", "", member)] += size

print("libraries: " + "  ".join(f"{n} {s}" for n, s in by_library.most_common()))
print("ten largest objects:")
for member, size in by_object.most_common(10):
    print(f"  {size:8d}  {member}")
EOF
