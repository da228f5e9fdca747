#!/usr/bin/env python3
"""Lists public data members of windows.

A window is a class that derives, directly or through other classes of the tree, from a Qt
widget (QWidget or any Q* class that is itself a widget) or from platform::MessageTarget.
Classes named on the command line with --also (DepthTracker by default) are checked whatever
they derive from. Every header under the given folders (default: src) is read; comments,
strings and preprocessor lines are dropped, class bodies are found by brace matching, their
access sections followed (class starts private, struct public), and in the public parts every
declaration that is not a function, type, alias, friend, static constant or enum counts as a
data member. Nested types are checked as classes of their own.

Prints one line per member (file:line: Class::member) and exits 1 when there is any.
"""

import argparse
import pathlib
import re
import sys

# Qt classes that are widgets: the bases the tree uses, and their usual relatives.
QT_WIDGETS = {
    "QWidget", "QDialog", "QMainWindow", "QFrame", "QAbstractScrollArea", "QScrollArea",
    "QAbstractItemView", "QTableView", "QTableWidget", "QTreeView", "QTreeWidget", "QListView",
    "QListWidget", "QHeaderView", "QLineEdit", "QTextEdit", "QPlainTextEdit", "QLabel",
    "QPushButton", "QAbstractButton", "QCheckBox", "QRadioButton", "QToolButton", "QComboBox",
    "QSpinBox", "QDoubleSpinBox", "QAbstractSpinBox", "QDateTimeEdit", "QDateEdit", "QTimeEdit",
    "QGroupBox", "QTabWidget", "QTabBar", "QStackedWidget", "QSplitter", "QScrollBar",
    "QAbstractSlider", "QSlider", "QProgressBar", "QStatusBar", "QToolBar", "QMenuBar", "QMenu",
    "QMessageBox", "QFileDialog", "QInputDialog", "QProgressDialog", "QPrintPreviewWidget",
    "QPrintPreviewDialog", "QPrintDialog", "QDockWidget", "QMdiArea", "QMdiSubWindow",
    "QCalendarWidget", "QDialogButtonBox", "QLCDNumber", "QRubberBand", "QSizeGrip",
    "QSplashScreen", "QWizard", "QWizardPage", "QOpenGLWidget", "QStyledItemDelegate",
}
QT_WIDGETS.discard("QStyledItemDelegate")  # a delegate is no widget
TARGETS = {"MessageTarget"}

NOT_DATA_START = (
    "using ", "typedef ", "friend ", "template", "static_assert", "enum ", "enum\n", "class ",
    "struct ", "union ", "Q_OBJECT", "Q_PROPERTY", "Q_ENUM", "Q_DISABLE_COPY", "Q_SIGNALS",
    "signals", "Q_SLOTS", "slots", "explicit ", "virtual ", "operator", "~",
)


def strip(text: str) -> str:
    """Comments, string and char literals and preprocessor lines become blanks (lines kept)."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # a preprocessor line, with its continuations
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        if c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                close = ")" + m.group(1) + '"'
                end = text.find(close, i + len(m.group(0)))
                end = n if end < 0 else end + len(close)
                out.append('""' + "".join("\n" for ch in text[i:end] if ch == "\n"))
                i = end
                continue
        if c in "\"'":
            # u8"..", L'..' prefixes are left in front as identifiers, harmless
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def match_brace(text: str, open_at: int) -> int:
    depth = 0
    for k in range(open_at, len(text)):
        if text[k] == "{":
            depth += 1
        elif text[k] == "}":
            depth -= 1
            if depth == 0:
                return k
    return len(text)


CLASS_HEAD = re.compile(
    r"\b(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?"
    r"(:\s*[^{;]*)?\{"
)


class ClassInfo:
    def __init__(self, name, kind, bases, body, body_offset, path, text):
        self.name = name
        self.kind = kind
        self.bases = bases
        self.body = body
        self.body_offset = body_offset
        self.path = path
        self.text = text


def base_names(clause: str):
    if not clause:
        return []
    names = []
    depth = 0
    part = ""
    for ch in clause.lstrip(":"):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == "," and depth == 0:
            names.append(part)
            part = ""
        else:
            part += ch
    names.append(part)
    result = []
    for p in names:
        p = re.sub(r"<.*>", "", p)
        p = re.sub(r"\b(public|protected|private|virtual)\b", "", p).strip()
        if p:
            result.append(p.split("::")[-1].strip())
    return result


def find_classes(text: str, path: pathlib.Path, offset: int = 0, out=None):
    out = [] if out is None else out
    pos = 0
    while True:
        m = CLASS_HEAD.search(text, pos)
        if not m:
            break
        # "enum class X {" is no class
        before = text[max(0, m.start() - 6):m.start()]
        if before.rstrip().endswith("enum"):
            pos = m.end()
            continue
        open_at = m.end() - 1
        close_at = match_brace(text, open_at)
        body = text[open_at + 1:close_at]
        info = ClassInfo(m.group(2), m.group(1), base_names(m.group(3)), body,
                         offset + open_at + 1, path, None)
        out.append(info)
        find_classes(body, path, offset + open_at + 1, out)
        pos = close_at + 1
    return out


def top_level_statements(body: str):
    """Statements of a class body at its own level: (start offset, text); nested bodies of
    functions and types are cut out (a function body ends the statement)."""
    stmts = []
    start = 0
    k = 0
    n = len(body)
    paren = 0
    while k < n:
        ch = body[k]
        if ch in "([":
            paren += 1
        elif ch in ")]":
            paren -= 1
        elif ch == "{" and paren == 0:
            close = match_brace(body, k)
            head = body[start:k]
            # a brace initialiser of a member ("int x{0};", "std::array<..> a{};") keeps going
            if re.search(r"(\w|>|\])\s*$", head) and not re.search(r"\)\s*(const|override|noexcept|final|\s)*$", head) \
                    and not re.search(r"\b(class|struct|union|enum)\b", head):
                k = close + 1
                continue
            stmts.append((start, body[start:close + 1]))
            k = close + 1
            # a type definition ends at its ';'
            if re.search(r"\b(class|struct|union|enum)\b", head):
                semi = body.find(";", k)
                if semi >= 0 and body[k:semi].strip() == "":
                    k = semi + 1
            start = k
            continue
        elif ch == ";" and paren == 0:
            stmts.append((start, body[start:k + 1]))
            start = k + 1
        elif ch == ":" and paren == 0:
            # an access label, perhaps behind a macro with no ';' (Q_OBJECT)
            if re.search(r"(^|\s)(public|protected|private|signals|Q_SIGNALS)(\s+(Q_SLOTS|slots))?\s*$",
                         body[start:k]):
                stmts.append((start, body[start:k + 1]))
                start = k + 1
        k += 1
    return stmts


def is_data_member(stmt: str) -> bool:
    s = " ".join(stmt.split())
    if not s.endswith(";") or s == ";":
        return False
    s = s[:-1].strip()
    if not s or s.startswith(NOT_DATA_START) or re.search(r"\boperator\b", s):
        return False
    if re.match(r"(static\s+)?(inline\s+)?(constexpr|consteval)\b", s) or re.match(r"static\s+const\b", s):
        return False
    if s.startswith("static ") and "(" in s and "=" not in s.split("(")[0]:
        return False
    # drop default member initialisers so their parentheses do not look like a function
    decl = re.split(r"=|\{", s, maxsplit=1)[0]
    if "(" in decl:
        # "std::function<void(int)> m_cb" is data; "void f(int)" is not
        outside = re.sub(r"<[^<>]*(<[^<>]*>[^<>]*)*>", "", decl)
        if "(" in outside:
            # a function pointer member "void (*m_cb)(int)" is data
            return bool(re.search(r"\(\s*\*\s*\w+\s*\)", outside))
    return bool(re.search(r"[A-Za-z_]\w*\s*(\[[^\]]*\]\s*)*$", decl))


def public_members(info: ClassInfo):
    access = "public" if info.kind == "struct" else "private"
    found = []
    for start, stmt in top_level_statements(info.body):
        m = re.search(r"(^|\s)(public|protected|private|signals|Q_SIGNALS)(\s+(Q_SLOTS|slots))?\s*:\s*$", stmt)
        if m:
            access = m.group(2)
            continue
        if access != "public" or "{" in stmt.split("=")[0] and re.search(r"\b(class|struct|union|enum)\b", stmt.split("{")[0]):
            continue
        if is_data_member(stmt):
            names = re.split(r"=|\{", " ".join(stmt.split()).rstrip(";"), maxsplit=1)[0]
            lead = len(stmt) - len(stmt.lstrip())
            line = info.text.count("\n", 0, info.body_offset + start + lead) + 1
            found.append((line, names.strip()))
    return found


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="*", default=["src"])
    parser.add_argument("--also", action="append", default=["DepthTracker"],
                        help="a class checked whatever it derives from")
    parser.add_argument("--list-windows", action="store_true", help="print the classes checked")
    args = parser.parse_args()

    classes = []
    for folder in args.folders:
        for path in sorted(pathlib.Path(folder).rglob("*.h")):
            text = strip(path.read_text(encoding="utf-8", errors="replace"))
            for info in find_classes(text, path):
                info.text = text
                classes.append(info)

    by_name = {}
    for info in classes:
        by_name.setdefault(info.name, []).append(info)

    memo = {}

    def is_window(name, seen=()):
        if name in QT_WIDGETS or name in TARGETS:
            return True
        if name in memo:
            return memo[name]
        if name in seen:
            return False
        result = any(is_window(b, seen + (name,)) for info in by_name.get(name, []) for b in info.bases)
        memo[name] = result
        return result

    checked = [c for c in classes if c.name in args.also or any(is_window(b) for b in c.bases)]
    failures = 0
    for info in checked:
        if args.list_windows:
            print(f"{info.path}: {info.name}")
        for line, decl in public_members(info):
            print(f"{info.path}:{line}: {info.name}: {decl}")
            failures += 1
    print(f"{len(checked)} classes checked, {failures} public data members", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
