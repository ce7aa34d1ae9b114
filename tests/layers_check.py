#!/usr/bin/env python3
"""Checks that no dependency arrow runs up between the engine's and the
game's layers: no source includes a header of a layer above its own, and no
layer's library needs a symbol that only a layer above it defines (what the
linker would otherwise find by luck of the link order). The engine core also
uses no SDL.

  layers_check.py SOURCE_DIR NM LAYER=ARCHIVE...
"""
import re
import subprocess
import sys
from pathlib import Path

# Each layer with the layers it may use (itself included).
ALLOWED = {
    "engine/core": {"engine/core"},
    "engine/platform": {"engine/core", "engine/platform"},
    "game/shell": {"engine/core", "engine/platform", "game/shell"},
    "game/popups": {"engine/core", "engine/platform", "game/shell", "game/popups"},
    "game/levels": {"engine/core", "engine/platform", "game/shell", "game/popups", "game/levels"},
    "game/dressup": {"engine/core", "engine/platform", "game/shell", "game/dressup"},
    "game/menus": {"engine/core", "engine/platform", "game/shell", "game/menus"},
}
ALLOWED["game/app"] = set().union(*ALLOWED.values()) | {"game/app"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SDL_HEADER = re.compile(r"^(SDL|SDL2/|emscripten)")
SDL_SYMBOL = re.compile(r"^(SDL_|IMG_|Mix_|emscripten_)")


def layer_of(name):
    for layer in ALLOWED:
        if name == layer or name.startswith(layer + "/"):
            return layer
    return None


def check_includes(root, failures):
    for layer, allowed in ALLOWED.items():
        for f in sorted((root / layer).rglob("*")):
            if f.suffix not in (".cpp", ".h"):
                continue
            for kind, name in INCLUDE.findall(f.read_text(errors="replace")):
                used = layer_of(name) if kind == '"' else None
                if used and used not in allowed:
                    failures.append(f"{f.relative_to(root)} includes {name}: {layer} must not use {used}")
                if layer == "engine/core" and kind == "<" and SDL_HEADER.match(name):
                    failures.append(f"{f.relative_to(root)} includes <{name}>: the core uses no platform")


def symbols(nm, archive):
    out = subprocess.run([nm, "--format=posix", archive], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":") or parts[0].endswith("]:"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind not in ("w", "v"):
            defined.add(name)
    return defined, undefined - defined


def check_symbols(nm, archives, failures):
    table = {layer: symbols(nm, path) for layer, path in archives.items()}
    for layer, (_, undefined) in table.items():
        below = set().union(*(table[l][0] for l in ALLOWED[layer] if l in table))
        for other, (defined, _) in table.items():
            if other in ALLOWED[layer]:
                continue
            for s in sorted((undefined & defined) - below):
                failures.append(f"{layer} needs {s}, which only {other} defines")
        if layer == "engine/core":
            for s in sorted(u for u in undefined if SDL_SYMBOL.match(u)):
                failures.append(f"engine/core needs {s}: the core links no platform")


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, nm = Path(argv[1]), argv[2]
    archives = {}
    for arg in argv[3:]:
        layer, _, path = arg.partition("=")
        if layer not in ALLOWED:
            print(f"unknown layer {layer}", file=sys.stderr)
            return 2
        archives[layer] = path
    failures = []
    check_includes(root, failures)
    check_symbols(nm, archives, failures)
    for f in failures:
        print(f)
    print(f"{len(archives)} layers' libraries and sources checked, {len(failures)} arrows up")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
