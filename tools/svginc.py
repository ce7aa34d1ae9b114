#!/usr/bin/env python3
"""Expand <?include NAME?> instructions in an SVG source.

Shared picture parts (the mother's face, hands, clothes...) live as SVG
fragments under assets/parts/. A source writes `<?include mother/head.svg?>`
where the fragment belongs; the path is relative to assets/parts/. Includes
nest. With --depfile the list of files read is written for the build, so a
change to a shared part redraws every picture that uses it.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r"<\?include\s+([^?\s]+)\s*\?>")


def expand(path, parts_dir, seen, stack):
    if path in stack:
        raise SystemExit("svginc: include cycle: " + " -> ".join(stack + [path]))
    seen.add(path)
    with open(path, encoding="utf-8") as f:
        text = f.read()

    def repl(m):
        name = m.group(1)
        if os.path.isabs(name) or ".." in name.split("/"):
            raise SystemExit(f"svginc: {path}: include must stay inside the parts folder: {name}")
        target = os.path.join(parts_dir, name)
        if not os.path.exists(target):
            raise SystemExit(f"svginc: {path}: no such part: {name}")
        return expand(target, parts_dir, seen, stack + [path])

    return INCLUDE.sub(repl, text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("source")
    ap.add_argument("output")
    ap.add_argument("--parts", required=True)
    ap.add_argument("--depfile")
    a = ap.parse_args()
    seen = set()
    out = expand(a.source, a.parts, seen, [])
    tmp = a.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(out)
    os.replace(tmp, a.output)
    if a.depfile:
        deps = " ".join(sorted(p.replace(" ", "\\ ") for p in seen))
        with open(a.depfile, "w", encoding="utf-8") as f:
            f.write(f"{a.output.replace(' ', chr(92) + ' ')}: {deps}\n")


if __name__ == "__main__":
    sys.exit(main())
