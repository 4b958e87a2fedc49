#!/usr/bin/env python3
"""Writes one C++ header per names table of tests/resources/skin_names: a struct holding a typed
pointer per named view of the layout, with a Bind that looks each one up once.

A table holds "layout <path>", then "<name> <class> [unique]" lines; "part <Struct> <host>..."
starts the views looked up inside the views named <host> (a nested struct, bound from one host
at a time, and listed in the layout's Parts). Usage: skin_layouts.py <output dir> <table>...
"""
import keyword
import pathlib
import re
import sys

# The layout vocabulary's classes the tables name, and the C++ class and header of each.
CLASSES = {
    "Button": ("gui::CButton", "gui/button.h"),
    "ButtonText": ("gui::CButtonText", "gui/button.h"),
    "CheckBox": ("gui::CCheckBox", "gui/button.h"),
    "ChildLayoutContainer": ("gui::CChildLayoutContainer", "gui/child_layout_container.h"),
    "Edit": ("gui::CEdit", "gui/edit.h"),
    "Frame": ("gui::CFrame", "gui/frame.h"),
    "Gird": ("gui::CGirdContainer", "gui/child_layout_container.h"),
    "Group": ("gui::CGroup", "gui/group.h"),
    "HeadIconUI": ("account::CHeadUI", "account/head_ui.h"),
    "ImageView": ("gui::CImageView", "gui/image_view.h"),
    "Label": ("gui::CLabel", "gui/label.h"),
    "List": ("gui::CList", "gui/list_body.h"),
    "MenuItem": ("gui::CMenuItem", "gui/menu.h"),
    "Progress": ("gui::CProgress", "gui/progress.h"),
    "TabItem": ("gui::CTabItem", "gui/button.h"),
    "View": ("gui::CView", "gui/view.h"),
    "WebBrowserUI": ("windowkit::CWebBrowserUI", "components/windowkit/web_browser.h"),
    "Window": ("gui::CWindowContainerView", "gui/window_container_view.h"),
}

CPP_WORDS = set(keyword.kwlist) | {
    "auto", "bool", "case", "char", "class", "const", "default", "delete", "do", "double",
    "enum", "explicit", "float", "friend", "goto", "int", "long", "namespace", "new",
    "operator", "private", "protected", "public", "register", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "typedef", "union",
    "unsigned", "using", "virtual", "void", "volatile"}


class TableError(Exception):
    pass


def member_name(view_name):
    """"userhead-image" -> userhead_image, "QQCopy" -> qq_copy, "navTabBar" -> nav_tab_bar."""
    text = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", view_name)
    text = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", text)
    text = re.sub(r"[^A-Za-z0-9]+", "_", text).strip("_").lower()
    if not text or text[0].isdigit():
        text = "view_" + text
    return text + "_" if text in CPP_WORDS else text


def struct_name(stem):
    """"tf_pdf2word_output" -> TfPdf2wordOutputLayout, "AssocSNS" -> AssocSNSLayout."""
    return "".join(w[:1].upper() + w[1:] for w in re.split(r"[^A-Za-z0-9]+", stem) if w) + "Layout"


class Part:
    def __init__(self, name, label, hosts=()):
        self.name = name
        self.label = label
        self.hosts = list(hosts)
        self.rows = []  # (view name, member, class)
        self.members = set()

    def add(self, table, view_name, cls):
        if cls not in CLASSES:
            raise TableError(f"{table}: \"{view_name}\" has the unknown class {cls}")
        member = member_name(view_name)
        if member in self.members:
            raise TableError(f"{table}: \"{view_name}\" repeats the member {member}")
        self.members.add(member)
        self.rows.append((view_name, member, cls))


def read_table(path):
    layout = None
    parts = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "layout" and len(words) == 2:
            layout = words[1]
            parts.append(Part(struct_name(path.stem), layout))
        elif words[0] == "part" and len(words) >= 3 and parts:
            parts.append(Part(words[1], f"{layout} ({words[1]})", words[2:]))
        elif len(words) >= 2 and parts:
            parts[-1].add(f"{path.name}:{number}", words[0], words[1])
        else:
            raise TableError(f"{path.name}:{number}: not a table line")
    if layout is None:
        raise TableError(f"{path.name}: no layout line")
    return parts


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_struct(part, indent, nested):
    pad = " " * indent
    out = [f"{pad}struct {part.name} {{"]
    out.append(f"{pad}  static constexpr const char* kLayout = {c_string(part.label)};")
    if part.hosts:
        hosts = ", ".join("L" + c_string(h) for h in part.hosts)
        out.append(f"{pad}  // The views this part is looked up inside, one at a time.")
        out.append(f"{pad}  static constexpr const wchar_t* kHosts[] = {{{hosts}}};")
    for view_name, member, cls in part.rows:
        out.append(f"{pad}  {CLASSES[cls][0]}* {member} = nullptr;  // \"{view_name}\"")
    for child in nested:
        out.append("")
        out.extend(write_struct(child, indent + 2, []))
    if not part.hosts:
        names = ", ".join(child.name for child in nested)
        out.append(f"{pad}  using Parts = std::tuple<{names}>;")
    out.append("")
    out.append(f"{pad}  // Every view above looked up under `root`, once; see gui::CLayoutBinder.")
    out.append(f"{pad}  bool Bind(const gui::CView* root) {{")
    out.append(f"{pad}    gui::CLayoutBinder binder(kLayout, root);")
    for view_name, member, _ in part.rows:
        out.append(f"{pad}    binder.Bind(L{c_string(view_name)}, {member});")
    out.append(f"{pad}    return binder.Succeeded();")
    out.append(f"{pad}  }}")
    out.append(f"{pad}}};")
    return out


def header_text(table, parts):
    includes = {"gui/layout_binder.h", "<tuple>"}
    for part in parts:
        includes.update(CLASSES[cls][1] for _, _, cls in part.rows)
    lines = [f"// Written by cmake/skin_layouts.py from {table}; edit the table, not this file.",
             "#pragma once", ""]
    lines += [f"#include {h}" for h in sorted(includes) if h.startswith("<")]
    lines += [""]
    lines += [f"#include \"{h}\"" for h in sorted(includes) if not h.startswith("<")]
    lines += ["", "namespace skin {", ""]
    lines += write_struct(parts[0], 0, parts[1:])
    lines += ["", "}  // namespace skin", ""]
    return "\n".join(lines)


def write_if_changed(path, text):
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main(argv):
    out_dir = pathlib.Path(argv[1]) / "skin_layouts"
    out_dir.mkdir(parents=True, exist_ok=True)
    tables = sorted(pathlib.Path(a) for a in argv[2:])
    structs = []
    for table in tables:
        parts = read_table(table)
        write_if_changed(out_dir / f"{table.stem}.h",
                         header_text(f"tests/resources/skin_names/{table.name}", parts))
        structs.append((table.stem, parts[0].name))
    # Every layout's struct, for whatever goes over them all.
    lines = ["// Written by cmake/skin_layouts.py: every layout's struct.", "#pragma once", "",
             "#include <tuple>", ""]
    lines += [f"#include \"skin_layouts/{stem}.h\"" for stem, _ in structs]
    lines += ["", "namespace skin {", "", "using AllLayouts = std::tuple<"]
    lines += [",\n".join(f"    {name}" for _, name in structs) + ">;"]
    lines += ["", "}  // namespace skin", ""]
    write_if_changed(out_dir / "all.h", "\n".join(lines))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except TableError as error:
        print(f"skin_layouts.py: {error}", file=sys.stderr)
        sys.exit(1)
