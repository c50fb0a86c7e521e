#!/usr/bin/env python3
"""Keeps the tree's include arrows running one way and its state in one place.

Folders: a folder's files include only their own folder and the folders it
may use (FOLDER_USES). The stub's modules: start-up (main, Stub) -> window
(StubWin) -> flows -> state (StubGlob) -> rules; a module includes its own
layer and the layers below. Every stub module needs a layer here.

State: the process's changing state lives in the context that start-up
makes (stub/StubGlob.h) and in the objects it owns. A variable at namespace
scope, a static data member or a function-local static that is not const
is reported: a new one belongs in the context, or in an object the context
owns.

    check-layers.py [ROOT]      (default: this tree)
"""
import os
import re
import sys

FOLDER_USES = {
    "util": {"util"},
    "text": {"util", "text"},
    "package": {"util", "text", "package"},
    "ui": {"util", "text", "ui"},
    "net": {"util", "text", "package", "ui", "net"},
    "stub": {"util", "text", "package", "ui", "net", "stub"},
    "tools": {"util", "text", "package", "ui", "net", "stub", "tools"},
}
STATE_FOLDERS = ("util", "text", "package", "ui", "net", "stub", "tools")

STUB_LAYER_NAMES = ["rules", "state", "flows", "window", "start-up"]
STUB_LAYERS = {
    "main": 4, "Stub": 4, "Runtime": 4,
    "StubWin": 3,
    "StubSetup": 2, "StubExtract": 2, "StubAU": 2, "StubInformDlg": 2,
    "AgentBoxes": 2, "AgentFetch": 2, "AgentPublication": 2, "AgentUpdate": 2, "AgentInform": 2,
    "StubGlob": 1,
    "RunMode": 0, "Switches": 0, "SetupRules": 0, "Version": 0,
    "AgentKeys": 0, "AgentOverrides": 0, "AgentDecision": 0, "AgentTimer": 0,
    "AgentMessages": 0, "AgentTexts": 0, "AgentCycles": 0,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".cpp", ".c")


def sources(root, folder):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith(SOURCES):
                yield os.path.join(base, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def check_folders(root, problems):
    count = 0
    for folder, uses in FOLDER_USES.items():
        for path in sources(root, folder):
            for number, target in includes(path):
                if "/" not in target:
                    continue
                count += 1
                top = target.split("/")[0]
                if top in FOLDER_USES and top not in uses:
                    problems.append(f"{os.path.relpath(path, root)}:{number}: {folder}/ may not include {target}")
    return count


def check_stub(root, problems):
    count = 0
    folder = os.path.join(root, "stub")
    for path in sources(root, "stub"):
        module = os.path.splitext(os.path.basename(path))[0]
        rel = os.path.relpath(path, root)
        if module not in STUB_LAYERS:
            problems.append(f"{rel}: module {module} has no layer in {os.path.basename(__file__)}")
            continue
        source = STUB_LAYERS[module]
        for number, target in includes(path):
            name = target[len("stub/"):] if target.startswith("stub/") else target
            if "/" in name or not os.path.exists(os.path.join(folder, name)):
                continue
            count += 1
            other = os.path.splitext(name)[0]
            layer = STUB_LAYERS.get(other)
            if layer is not None and layer > source:
                problems.append(f"{rel}:{number}: {module} ({STUB_LAYER_NAMES[source]}) may not include "
                                f"{other} ({STUB_LAYER_NAMES[layer]})")
    return count


# --- state ---------------------------------------------------------------------

def strip(text):
    """Comments, string and character literals and preprocessor lines
    blanked, line breaks kept."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            if end < 0:
                out.append(c)
                i += 1
                continue
            j = end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        elif c == "#" and (i == 0 or text[i - 1] == "\n" or text[:i].rstrip(" \t").endswith("\n")):
            j = i
            while True:
                e = text.find("\n", j)
                if e < 0:
                    j = n
                    break
                if text[e - 1] == "\\":
                    j = e + 1
                    continue
                j = e
                break
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


CONST = re.compile(r"\b(const|constexpr|constinit)\b")
NOT_VARIABLE = re.compile(r"^\s*(using|typedef|template|namespace|static_assert|friend|extern\s+\"C\"|"
                          r"public|private|protected)\b")
TYPE_HEAD = re.compile(r"^\s*(?:(?:static|inline)\s+)*(struct|class|union|enum)\b")


ACCESS = re.compile(r"\b(public|private|protected)\s*:")


def is_mutable_variable(statement):
    """Whether a declaration defines a variable that can change."""
    s = " ".join(ACCESS.sub(" ", statement).split())
    if not re.search(r"[A-Za-z_]", s) or NOT_VARIABLE.match(s):
        return False
    if TYPE_HEAD.match(s):
        # "struct X {...} name;" defines a variable; "struct X {...};" does not.
        if "{}" not in s:
            return False
        s = s[s.rfind("{}") + 2:].strip()
        return bool(s) and re.match(r"^[\w\s\*&,\[\]]+$", s) is not None
    if "operator" in s or re.match(r"^\s*extern\b", s):
        return False  # an operator, or a variable defined elsewhere (and reported there)
    head = s.split("=", 1)[0]
    if "(" in head and not head.rstrip().endswith("{}"):
        return False  # a function (or a direct initialisation: not caught)
    return CONST.search(head) is None


def in_initialiser(statement):
    """An "=" outside parentheses: the braces belong to a value."""
    depth = 0
    for c in statement:
        depth += c == "("
        depth -= c == ")"
        if c == "=" and depth == 0:
            return True
    return False


def next_char(text, i):
    while i < len(text) and text[i] in " \t\r\n":
        i += 1
    return text[i] if i < len(text) else ""


def scan_state(text):
    """(line, statement) for every mutable variable outside functions, every
    non-const static data member and every non-const function static."""
    found = []
    stack = [("ns", [])]  # each scope's kind and its statement so far
    line = 1
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        kind, buf = stack[-1]
        if c == "{":
            head = "".join(buf)
            if re.search(r"\bnamespace\b[\w\s:]*$", head) or re.search(r'\bextern\s*""\s*$', head):
                buf.clear()
                stack.append(("ns", []))
            else:
                inner = "type" if re.search(r"\b(struct|class|union)\b[^;(){}=]*$", head) else "block"
                buf.append("{}")
                stack.append((inner, []))
            continue
        if c == "}":
            if len(stack) == 1:
                continue
            closed, _ = stack.pop()
            _, outer = stack[-1]
            # A function body or a statement's block ends the statement; an
            # initialiser or a type definition goes on to its ";".
            if closed != "ns" and next_char(text, i + 1) not in (";", ",", ")", "(") and \
                    not in_initialiser("".join(outer)):
                outer.clear()
            continue
        if c == ";":
            statement = "".join(buf)
            buf.clear()
            static = re.search(r"(^|[^\w])(static|thread_local)\s", statement) is not None
            plain = re.sub(r"\b(static|thread_local|inline)\b", " ", statement)
            if kind == "ns" and is_mutable_variable(plain):
                found.append((line, " ".join(statement.split())))
            elif kind in ("type", "block") and static and is_mutable_variable(plain):
                found.append((line, " ".join(statement.split())))
            continue
        buf.append(c)
    return found


def check_state(root, problems):
    count = 0
    for folder in STATE_FOLDERS:
        for path in sources(root, folder):
            count += 1
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip(f.read())
            for number, statement in scan_state(text):
                problems.append(f"{os.path.relpath(path, root)}:{number}: state outside the context: {statement}")
    return count


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = []
    folder_includes = check_folders(root, problems)
    stub_includes = check_stub(root, problems)
    files = check_state(root, problems)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{folder_includes} includes across folders and {stub_includes} between stub modules run one way; "
          f"no state outside the context in {files} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
