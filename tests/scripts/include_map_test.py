#!/usr/bin/env python3
"""Holds every #include "..." of the tracked sources against the map in docs/architecture.md.

Usage: include_map_test.py SOURCE_DIR

Fails, with one line for each finding, on an include that the map does not allow its room, on a
source file that belongs to no room, on an include that names no file of the repository, and on a
loop of includes among the files outside tests/ (a .cpp and its .h count as one)."""

import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
GENERATED = {"kestrum_version.h": "cmake/kestrum_version.h.in"}


def read_map(path):
    rooms = {}
    inside = False
    with open(path, encoding="utf-8") as text:
        for line in text:
            if "rooms: begin" in line:
                inside = True
            elif "rooms: end" in line:
                inside = False
            elif inside and line.startswith("| `"):
                cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
                room = re.findall(r"`([^`]+)`", cells[0])[0]
                rooms[room] = re.findall(r"`([^`]+/)`", cells[2])
    return rooms


def room_of(path, rooms):
    matches = [room for room in rooms if path.startswith(room)]
    return max(matches, key=len) if matches else None


def resolve(including, name, files):
    local = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if local in files:
        return local
    if name in GENERATED:
        return GENERATED[name]
    found = [path for path in files if path == name or path.endswith("/" + name)]
    return found[0] if len(found) == 1 else None


def find_loops(edges):
    """The strongly connected groups of more than one node (Tarjan's algorithm, iterative)."""
    index, low, stack, on_stack, loops, counter = {}, {}, [], set(), [], [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    loops.append(sorted(group))
    return loops


def main(source_dir):
    os.chdir(source_dir)
    rooms = read_map("docs/architecture.md")
    if not rooms:
        return ["docs/architecture.md: no rooms between the markers"]
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], capture_output=True, check=False)
    if listed.returncode != 0:
        return ["git ls-files failed: the map is checked in a git checkout only"]
    names = listed.stdout.decode().split("\0")
    files = set(name for name in names if name and os.path.isfile(name))
    findings = []
    for room, allowed in rooms.items():
        for target in allowed:
            if target not in rooms:
                findings.append(f"docs/architecture.md: {room} may include {target}, no room")
    units = {}
    for path in sorted(files):
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        room = room_of(path, rooms)
        if room is None:
            findings.append(f"{path}: belongs to no room of docs/architecture.md")
            continue
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(path, match.group(1), files)
                if target is None:
                    findings.append(f"{path}:{number}: {match.group(1)} names no file, or several")
                    continue
                target_room = room_of(target, rooms)
                if target_room != room and target_room not in rooms[room]:
                    findings.append(f"{path}:{number}: includes {target}, but {room} may not "
                                    f"include {target_room}")
                if not path.startswith("tests/"):
                    unit, target_unit = os.path.splitext(path)[0], os.path.splitext(target)[0]
                    if unit != target_unit:
                        units.setdefault(unit, set()).add(target_unit)
    for loop in find_loops(units):
        findings.append("an include loop: " + " -> ".join(loop))
    return findings


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: include_map_test.py SOURCE_DIR")
    problems = main(sys.argv[1])
    for problem in problems:
        print(problem)
    print("includes follow docs/architecture.md" if not problems else
          f"{len(problems)} finding(s) against docs/architecture.md")
    sys.exit(1 if problems else 0)
