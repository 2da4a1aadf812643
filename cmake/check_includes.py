#!/usr/bin/env python3
"""The include check: every #include of a library's file must name a header of
its own library or of one it may link (directly or through others), as the
links file says. Prints one line per wrong include and exits 1 when there is
any; a links file that cannot be read, or whose links run in a circle, exits 2.

    check_includes.py ROOT [LINKS]     (LINKS defaults to ROOT/cmake/links.txt)

Only the folders the links file names are looked at; tests, tools and the
like may include what they build against."""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_links(path):
    folders, links = {}, {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) < 2:
                raise ValueError(f"{path}:{number}: a line needs a name and a folder")
            name, folder, deps = line[0], line[1].strip("/"), line[2:]
            if name in folders:
                raise ValueError(f"{path}:{number}: {name} appears twice")
            folders[name], links[name] = folder, deps
    for name, deps in links.items():
        if "*" in deps:
            links[name] = [other for other in folders if other != name]
        for dep in links[name]:
            if dep not in folders:
                raise ValueError(f"{path}: {name} links {dep}, which is no library of the file")
    return folders, links


def reach(links):
    """Each library's reachable set; a circle among the links is an error."""
    done, result = set(), {}

    def visit(name, trail):
        if name in trail:
            raise ValueError("the links run in a circle: " + " -> ".join(trail[trail.index(name):] + [name]))
        if name in done:
            return result[name]
        got = set()
        for dep in links[name]:
            got.add(dep)
            got |= visit(dep, trail + [name])
        done.add(name)
        result[name] = got
        return got

    for name in links:
        visit(name, [])
    return result


def owner(path, folders):
    """The library whose folder holds `path` most closely, or None."""
    best, best_len = None, -1
    for name, folder in folders.items():
        if (path == folder or path.startswith(folder + "/")) and len(folder) > best_len:
            best, best_len = name, len(folder)
    return best


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    links_path = argv[2] if len(argv) == 3 else os.path.join(root, "cmake", "links.txt")
    try:
        folders, links = read_links(links_path)
        reachable = reach(links)
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    top_folders = {folder.split("/", 1)[0] for folder in folders.values()}
    top_folders |= {entry for entry in os.listdir(root) if os.path.isdir(os.path.join(root, entry))}
    faults = []
    for name, folder in sorted(folders.items()):
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for here, dirs, files in os.walk(base):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(here, file), root).replace(os.sep, "/")
                if owner(rel, folders) != name:
                    continue  # a sub-folder that is a library of its own
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(2)
                        if m.group(1) == '"' and "/" not in target and os.path.exists(os.path.join(here, target)):
                            target = os.path.relpath(os.path.join(here, target), root).replace(os.sep, "/")
                        first = target.split("/", 1)[0]
                        if "/" not in target or first not in top_folders:
                            continue  # a header from outside the project
                        other = owner(target, folders)
                        if other == name or other in reachable[name]:
                            continue
                        what = f"{other}, which {name} may not link" if other else "no library's folder"
                        faults.append((rel, number, f"{rel}:{number}: includes {target} of {what}"))
    for _, _, fault in sorted(faults):
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against {os.path.relpath(links_path, root)}")
        return 1
    print(f"includes of {len(folders)} libraries agree with {os.path.relpath(links_path, root)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
