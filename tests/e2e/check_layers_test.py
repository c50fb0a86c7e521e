#!/usr/bin/env python3
"""The tree checker on small trees, one planted fault each: an include that
runs up between folders or stub layers, a stub module without a layer, and
every form of state outside the context; the constant and local forms that
are no state pass.

    check_layers_test.py scripts/check-layers.py
"""
import subprocess
import sys
import tempfile
from pathlib import Path

# (files, the problem expected, or None when the tree passes)
CASES = [
    ({"text/A.cpp": '#include "package/PackX.h"\n'}, "text/ may not include package/PackX.h"),
    ({"util/A.cpp": '#include "stub/StubGlob.h"\n'}, "util/ may not include stub/StubGlob.h"),
    ({"ui/A.cpp": '#include "net/InetHTTP.h"\n'}, "ui/ may not include net/InetHTTP.h"),
    ({"stub/StubGlob.h": '#include "stub/StubWin.h"\n', "stub/StubWin.h": ""},
     "StubGlob (state) may not include StubWin (window)"),
    ({"stub/AgentKeys.h": '#include "AgentFetch.h"\n', "stub/AgentFetch.h": ""},
     "AgentKeys (rules) may not include AgentFetch (flows)"),
    ({"stub/Helper.cpp": ""}, "module Helper has no layer"),
    ({"util/A.cpp": "int g_count = 0;\n"}, "A.cpp:1: state outside the context: int g_count = 0"),
    ({"net/A.cpp": "namespace {\nbool g_aborted;\n}  // namespace\n"}, "A.cpp:2: state outside the context"),
    ({"ui/A.cpp": "namespace {\nstruct Settings { int size = 8; } g_settings;\n}\n"}, "g_settings"),
    ({"text/A.cpp": "int& Dirs() {\n    static int dirs = 0;\n    return dirs;\n}\n"}, "static int dirs = 0"),
    ({"stub/StubGlob.cpp": "void F() {\n  if (x) {\n  }\n  static Text* bar = new Text(\"a\");\n}\n"},
     "static Text* bar"),
    ({"tools/t.cpp": "class Counter {\n public:\n    static int count;\n};\n"}, "static int count"),
    ({"package/A.cpp": "thread_local int t_depth = 0;\n"}, "t_depth"),
    ({"util/A.h": "std::vector<int> g_list;\n"}, "g_list"),
    # No state: constants, functions, types, locals, declarations and a
    # lambda's value.
    ({"util/A.cpp": "constexpr int kBlock = size_t{1} << 20;\nconst char kName[] = \"x; y = 1\";\n"
                    "static const int kTable[] = {1, 2};\nint Twice(int x = 2) { int y = x; return y * 2; }\n"
                    "struct T { static constexpr int kMax = 3; static T Make(); int member = 0; };\n"
                    "enum class E : int { A = 0, B = 1 };\nextern const char kOther[];\n"
                    "const int kDpi = [] { int d = 96; return d; }();\nusing Fn = void (*)(int);\n"
                    "namespace inner { const Text kText = \"a\"; }\n"
                    "void G() { static const Text kOnce = \"b\"; for (int i = 0; i < 2; ++i) { } }\n"
                    "constexpr char kSep =\n#ifdef _WIN32\n    '\\\\';\n#else\n    '/';\n#endif\n"},
     None),
]


def run(checker, files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    checker = sys.argv[1]
    failures = 0
    for files, expected in CASES:
        code, output = run(checker, files)
        good = code == 0 if expected is None else (code == 1 and expected in output)
        if not good:
            failures += 1
            print(f"FAIL {sorted(files)}: expected {expected!r}, exit {code}:\n{output}")
    print(f"{len(CASES) - failures} of {len(CASES)} trees judged as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
