#!/usr/bin/env python3
"""What a file may include: each plug-in module's includes of morvel/ and platform/ against the
CMake dependencies of its module, and the folder rules of ARCHITECTURE.md ("Include rules").
Every breach is named by file and include; the exit status is 1 when there is one.

    check_includes.py [--root SOURCE_ROOT]
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:morvel|platform|qevhost)/[^"]+)"', re.M)
SOURCES = (".cpp", ".h", ".inc")

# The header each library target provides, by its folder; morvel/host holds two.
TARGET_OF_HEADER = {
    "morvel/host/qevlib.h": "qevlib_headers",
    "morvel/host/base_folder.h": "morvel_host_base",
}
TARGET_OF_FOLDER = {
    "platform/system": "platform_system",
    "platform/registry": "QevRegistry",
    "platform/automation": "QevAutomation",
    "platform/dialogs": "QevDialogs",
    "platform/qevlib": "QevLib",
    "morvel/plugin": "Morvel",
}
HOST_HEADER = "morvel/host/qevlib.h"


def folder_of(path):
    """morvel/ui/pickers.h -> morvel/ui."""
    return "/".join(path.split("/")[:2])


def target_of(include):
    if include in TARGET_OF_HEADER:
        return TARGET_OF_HEADER[include]
    folder = folder_of(include)
    if folder in TARGET_OF_FOLDER:
        return TARGET_OF_FOLDER[folder]
    return "morvel_" + folder.split("/")[1]


def cmake_calls(text, command):
    """The argument words of every command(...) call in a CMakeLists text."""
    text = re.sub(r"#.*", "", text)
    for match in re.finditer(r"\b" + command + r"\s*\(", text):
        end = text.index(")", match.end())
        yield text[match.end():end].split()


def module_deps(root):
    """Target -> the targets it links, for every plug-in module and the plug-in itself."""
    deps = {}
    for folder in sorted(os.listdir(os.path.join(root, "morvel"))):
        cmake = os.path.join(root, "morvel", folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake, encoding="utf-8") as f:
            text = f.read()
        for words in cmake_calls(text, "morvel_module"):
            listed = words[words.index("DEPS") + 1:] if "DEPS" in words else []
            deps[words[0]] = set(listed)
        for words in cmake_calls(text, "target_link_libraries"):
            if words and words[0] == "Morvel":
                deps.setdefault("Morvel", set()).update(w for w in words[1:] if w not in ("PRIVATE", "PUBLIC"))
    return deps


def module_of_file(path):
    """The module target a file of morvel/ is built into."""
    if path.startswith("morvel/host/"):
        return "qevlib_headers" if path == HOST_HEADER else "morvel_host_base"
    return target_of(path)


def source_files(root, top):
    for base, _, files in os.walk(os.path.join(root, top)):
        for name in sorted(files):
            if name.endswith(SOURCES):
                full = os.path.join(base, name)
                yield os.path.relpath(full, root).replace(os.sep, "/"), full


def includes_of(full):
    with open(full, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


# qevhost's audit-master runs the plug-in's own master loader and audit on a workbook: that one
# file may include them (and the base folder the loader's path comes from), nothing else of morvel/.
AUDIT_TOOL = {"qevhost/audit_master.cpp": ("morvel/master/", "morvel/host/base_folder.h")}


def folder_rule(path, include):
    """The folder rule the include breaks, or None."""
    source, target = folder_of(path), folder_of(include)
    if path in AUDIT_TOOL and include.startswith(AUDIT_TOOL[path]):
        return None
    if path.startswith(("platform/", "qevhost/")) and include.startswith("morvel/") and include != HOST_HEADER:
        return "platform/ and qevhost/ include nothing of morvel/ but " + HOST_HEADER
    if not path.startswith("morvel/"):
        return None
    if include.startswith("qevhost/"):
        return "morvel/ never includes qevhost/"
    if target == "platform/qevlib":
        return "morvel/ reaches the host through " + HOST_HEADER + " only, never its stand-in"
    if target == "morvel/plugin" and source != "morvel/plugin":
        return "nothing includes the plug-in's top, morvel/plugin/"
    if target == "morvel/workflow" and source not in ("morvel/workflow", "morvel/plugin"):
        return "only morvel/plugin/ includes workflow/; the figures, trimming and bolts never do"
    return None


def check(root):
    deps = module_deps(root)
    breaches = []
    for top in ("morvel", "platform", "qevhost"):
        for path, full in source_files(root, top):
            own = folder_of(path)
            for include in includes_of(full):
                rule = folder_rule(path, include)
                if rule:
                    breaches.append(f'{path}: #include "{include}": {rule}')
                    continue
                if not path.startswith("morvel/") or folder_of(include) == own:
                    continue
                module = module_of_file(path)
                needed = target_of(include)
                if needed != module and needed not in deps.get(module, set()):
                    breaches.append(f'{path}: #include "{include}": {module} does not depend on {needed} '
                                    f'in CMake (morvel/{own.split("/")[1]}/CMakeLists.txt)')
    return breaches


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--root", default=os.path.abspath(os.path.join(here, "..", "..")))
    args = parser.parse_args()
    breaches = check(args.root)
    for line in breaches:
        print(line)
    if breaches:
        sys.stdout.flush()
        print(f"{len(breaches)} include(s) break the rules", file=sys.stderr)
        return 1
    print("includes: every one allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
