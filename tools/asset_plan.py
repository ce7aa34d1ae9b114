#!/usr/bin/env python3
"""Reads the asset manifests and plans the asset build.

assets/manifest/<group>.tsv lists one row per file the game loads: name,
width, height, status (done or todo) and a description. `plan` checks the
rows against the sources (a done row without a source, or a source without
a row, is an error, so a missing or stray file is found at configure time)
and writes a CMake file of calls, one per file to build:

    selkora_image(<name> <group> <source svg> <width> <height>)
    selkora_sound(<name> <source snd>)
    selkora_copy(<name> <source>)

`join` gathers the per-picture trim rows the build writes into the one
table the engine reads.
"""
import argparse
import os
import sys

KINDS = {".png": "images", ".mp3": "sounds", ".plist": "particles"}


def cmake_str(s):
    # A bracket argument takes any text but its own closing bracket.
    eq = "="
    while f"]{eq}]" in s:
        eq += "="
    return f"[{eq}[{s}]{eq}]"


def read_rows(manifest_dir, errors):
    rows = []
    seen = {}
    for fname in sorted(os.listdir(manifest_dir)):
        if not fname.endswith(".tsv"):
            continue
        group = fname[:-4]
        with open(os.path.join(manifest_dir, fname), encoding="utf-8") as f:
            for line_no, line in enumerate(f.read().replace("\r", "").split("\n"), 1):
                if not line or line.startswith("#"):
                    continue
                where = f"{fname}:{line_no}"
                fields = line.split("\t")
                if len(fields) < 4:
                    errors.append(f"{where}: expected file, width, height, status, description")
                    continue
                name, width, height, status = fields[:4]
                if status not in ("done", "todo"):
                    errors.append(f"{where}: status of {name} must be done or todo, not '{status}'")
                    continue
                if name in seen:
                    errors.append(f"{where}: {name} is listed twice (also in {seen[name]})")
                    continue
                seen[name] = fname
                rows.append((where, group, name, width, height, status))
    return rows


def plan(args):
    src = args.assets
    errors = []
    out = []
    rows = read_rows(os.path.join(src, "manifest"), errors)
    listed = set()  # (kind folder, group or None, source file name)
    images_total = images_todo = 0
    todo_by_group = {}
    for where, group, name, width, height, status in rows:
        stem, ext = os.path.splitext(name)
        kind = KINDS.get(ext)
        if kind is None:
            errors.append(f"{where}: {name}: the game loads only .png, .mp3 and .plist files")
            continue
        if kind == "images":
            images_total += 1
            if not (width.isdigit() and height.isdigit() and int(width) > 0 and int(height) > 0
                    and not width.startswith("0") and not height.startswith("0")):
                errors.append(f"{where}: {name} needs a pixel width and height")
                continue
            rel = f"images/{group}/{stem}.svg"
            listed.add(("images", group, stem + ".svg"))
            if status == "todo":
                images_todo += 1
                todo_by_group[group] = todo_by_group.get(group, 0) + 1
                continue
        elif kind == "sounds":
            rel = f"sounds/{stem}.snd"
            listed.add(("sounds", None, stem + ".snd"))
        else:
            rel = f"particles/{name}"
            listed.add(("particles", None, name))
        if status == "todo":
            continue
        path = os.path.join(src, rel)
        if not os.path.isfile(path):
            errors.append(f"{where}: {name} is done but {rel} does not exist")
            continue
        if kind == "images":
            out.append(f"selkora_image({cmake_str(name)} {cmake_str(group)} {cmake_str(path)} {width} {height})")
        elif kind == "sounds":
            out.append(f"selkora_sound({cmake_str(name)} {cmake_str(path)})")
        else:
            out.append(f"selkora_copy({cmake_str(name)} {cmake_str(path)})")

    # Every source must have its row, in the manifest of its own group.
    images = os.path.join(src, "images")
    for group in sorted(os.listdir(images)) if os.path.isdir(images) else []:
        gdir = os.path.join(images, group)
        if not os.path.isdir(gdir):
            continue
        for f in sorted(os.listdir(gdir)):
            if f.endswith(".svg") and ("images", group, f) not in listed:
                errors.append(f"images/{group}/{f} has no row in manifest/{group}.tsv")
    for kind, ext in (("sounds", ".snd"), ("particles", ".plist")):
        d = os.path.join(src, kind)
        for f in sorted(os.listdir(d)) if os.path.isdir(d) else []:
            if f.endswith(ext) and (kind, None, f) not in listed:
                errors.append(f"{kind}/{f} has no row in a manifest")

    if errors:
        sys.stderr.write("assets: the manifests and the sources disagree:\n  " + "\n  ".join(errors) + "\n")
        return 1
    if images_todo:
        todo = ", ".join(f"{g} {n}" for g, n in todo_by_group.items())
        out.append(f"message(STATUS {cmake_str(f'assets: {images_todo} of {images_total} manifest images are still todo ({todo})')})")
    else:
        out.append(f"message(STATUS {cmake_str(f'assets: all {images_total} manifest images are drawn')})")
    text = "".join(line + "\n" for line in out)
    # Unchanged plans leave the file alone, so nothing downstream looks stale.
    try:
        with open(args.out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except FileNotFoundError:
        pass
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


def join(args):
    lines = ["# name\tgroup\tfull width\tfull height\tleft\ttop (pixels of the trimmed picture inside the full one)"
             "\twidth\theight (of the trimmed picture)\n"]
    with open(args.list, encoding="utf-8") as f:
        parts = [p for p in f.read().split("\n") if p]
    for p in sorted(parts):
        with open(p, encoding="utf-8") as f:
            lines.append(f.read().rstrip("\n") + "\n")
    with open(args.out, "w", encoding="utf-8") as f:
        f.writelines(lines)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("plan", help="check the manifests and write the build's CMake calls")
    p.add_argument("assets", help="the assets source folder")
    p.add_argument("out", help="the CMake file to write")
    j = sub.add_parser("join", help="gather trim rows into one table")
    j.add_argument("list", help="a file naming one trim row file a line")
    j.add_argument("out")
    args = ap.parse_args()
    return plan(args) if args.cmd == "plan" else join(args)


if __name__ == "__main__":
    sys.exit(main())
