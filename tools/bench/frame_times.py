#!/usr/bin/env python3
"""Plays every replay in tests/data/ (and tools/bench/scripts/quick_tap.replay) headless with every frame drawn
(`selkora --frame-times`) and prints, per scene, what the frames cost, next
to a naive run in the same go: full-size pictures (the asset build's
untrimmed drawings), no prefetching, no eviction.

    tools/bench/frame_times.py [--build build] [--runs 3] [--against OTHER_BUILD]
                               [--size WxH] [--replay FILE ...]

--size plays at another visible size; a replay's touches, points of
768x1024, are scaled to it (the game lays itself out in proportion to the
screen). --replay plays only the files named.

With --against, the other side is another build of the game played the same
way (to weigh one change: the build before it against the build after).

Cold start is the wall time of `selkora --headless` (start, first frame,
exit); peak RSS is the largest of any replay's process.
"""
import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def pct(values, p):
    v = sorted(values)
    if not v:
        return 0.0
    k = min(len(v) - 1, max(0, int(round(p / 100.0 * (len(v) - 1)))))
    return v[k]


def naive_assets(build, tmp):
    """The built asset folder with each picture at its full size and no trim table."""
    assets = os.path.join(build, "assets")
    full = os.path.join(build, "asset_work", "full")
    out = os.path.join(tmp, "naive_assets")
    os.makedirs(out)
    for f in os.listdir(assets):
        if f == "trim.tsv":
            continue
        src = os.path.join(full, f) if f.endswith(".png") and os.path.exists(os.path.join(full, f)) else os.path.join(assets, f)
        os.symlink(os.path.abspath(src), os.path.join(out, f))
    return out


def run(binary, args, cwd):
    """Runs the binary; returns (exit status, peak RSS in MB, wall seconds)."""
    t0 = time.perf_counter()
    p = subprocess.Popen([binary] + args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_maxrss / 1024.0, wall


SIZE = []  # --size WxH for every run, when asked


def play(binary, assets, extra, replay, tmp, tag):
    name = os.path.splitext(os.path.basename(replay))[0]
    work = tempfile.mkdtemp(prefix=f"{tag}_{name}_", dir=tmp)
    csv_path = os.path.join(work, "frames.csv")
    args = ["--headless", "--assets", assets, "--data-dir", os.path.join(work, "data"),
            "--log", os.path.join(work, "log.txt"), "--replay", replay, "--frame-times", csv_path] + extra + SIZE
    if name == "demo":
        args.append("--demo")
    rc, rss, _ = run(binary, args, work)
    if rc != 0:
        sys.exit(f"bench: {name} ({tag}) failed with status {rc}; see {work}/log.txt")
    with open(csv_path, newline="") as f:
        rows = list(csv.DictReader(f))
    return rows, rss


def scaled_replay(path, size, tmp):
    """A copy of the replay with its touches moved from 768x1024 points to `size`."""
    w, h = (float(v) for v in size.lower().split("x"))
    out_dir = os.path.join(tmp, "scaled_replays")
    os.makedirs(out_dir, exist_ok=True)
    out = os.path.join(out_dir, os.path.basename(path))
    with open(path) as f, open(out, "w") as o:
        for line in f:
            words = line.split()
            if words and words[0] in ("down", "move", "up", "cancel") and len(words) >= 3:
                words[1] = "%.9g" % (float(words[1]) * w / 768)
                words[2] = "%.9g" % (float(words[2]) * h / 1024)
                line = " ".join(words) + "\n"
            o.write(line)
    return out


class Stats:
    def __init__(self):
        self.scenes = {}  # name -> dict of lists
        self.order = []
        self.peak_rss = 0.0
        self.cold = []
        self.frames = 0
        self.over = {4: 0, 8: 0, 16.7: 0}
        self.mid_loads = 0
        self.waits = []  # wait_ms of frames that waited for a worker (an older build has none)
        self.not_drawn = 0  # frames not drawn, a picture still decoding (an older build has none)

    def add(self, rows, rss):
        self.peak_rss = max(self.peak_rss, rss)
        prev = None
        for r in rows:
            sc = r["scene"]
            if sc not in self.scenes:
                self.scenes[sc] = {"draw": [], "update": [], "switch": []}
                self.order.append(sc)
            s = self.scenes[sc]
            u, d, loads = float(r["update_ms"]), float(r["draw_ms"]), int(r["loads"])
            w = float(r.get("wait_ms") or 0)
            if w > 0:
                self.waits.append(w)
            self.not_drawn += int(r.get("not_drawn") or 0)
            s["draw"].append(d)
            s["update"].append(u)
            self.frames += 1
            for k in self.over:
                if u + d > k:
                    self.over[k] += 1
            # The frame that switches builds the new scene (in a handler or
            # timer) and draws it first; it carries the new scene's name.
            if sc != prev:
                s["switch"].append(u + d)
            elif loads:
                self.mid_loads += 1
            prev = sc


def main():
    ap = argparse.ArgumentParser(description="per-scene frame costs, against a naive run")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=1, help="plays of every replay per variant")
    ap.add_argument("--against", help="another build to compare with instead of the naive run")
    ap.add_argument("--size", help="visible size WxH for every run (default 768x1024)")
    ap.add_argument("--replay", action="append", help="play only this replay (repeatable)")
    args = ap.parse_args()
    if args.size:
        SIZE.extend(["--size", args.size])
    args.build = os.path.abspath(args.build)  # each replay runs in a folder of its own
    replays = sorted(os.path.join(ROOT, "tests", "data", f)
                     for f in os.listdir(os.path.join(ROOT, "tests", "data")) if f.endswith(".replay"))
    # And the bench's own: a quick tap into a level.
    replays.append(os.path.join(ROOT, "tools", "bench", "scripts", "quick_tap.replay"))
    if args.replay:
        replays = [os.path.abspath(r) for r in args.replay]
    with tempfile.TemporaryDirectory(prefix="selkora_bench_") as tmp:
        if args.size:
            replays = [scaled_replay(r, args.size, tmp) for r in replays]
        now = os.path.join(args.build, "selkora")
        variants = {"now": (now, os.path.join(args.build, "assets"), [])}
        if args.against:
            other = os.path.abspath(args.against)
            variants["naive"] = (os.path.join(other, "selkora"), os.path.join(other, "assets"), [])
        else:
            variants["naive"] = (now, naive_assets(args.build, tmp), ["--naive-textures"])
        stats = {k: Stats() for k in variants}
        for _ in range(args.runs):
            for replay in replays:
                for tag, (binary, assets, extra) in variants.items():
                    rows, rss = play(binary, assets, extra, replay, tmp, tag)
                    stats[tag].add(rows, rss)
            for tag, (binary, assets, extra) in variants.items():
                for _ in range(3):
                    d = tempfile.mkdtemp(dir=tmp)
                    rc, _, wall = run(binary, ["--headless", "--assets", assets, "--data-dir", d] + extra + SIZE, d)
                    if rc != 0:
                        sys.exit(f"bench: cold start ({tag}) failed with status {rc}")
                    stats[tag].cold.append(wall * 1000)
    report(stats["now"], stats["naive"], "the other build" if args.against else "the naive run")


def report(now, naive, other):
    def cell(a, b):
        return f"{a:.2f} ({b:.2f}, x{b / a:.1f})" if a > 0 else f"{a:.2f} ({b:.2f})"

    print(f"ms; in brackets {other} and how many times slower it is")
    print()
    print("| scene | draw median | draw p99 | draw max | update median | update max | frame p99 | worst switch frame |")
    print("|---|---|---|---|---|---|---|---|")
    for sc in now.order:
        a, b = now.scenes[sc], naive.scenes.get(sc)
        if not b:
            continue
        fa = [u + d for u, d in zip(a["update"], a["draw"])]
        fb = [u + d for u, d in zip(b["update"], b["draw"])]
        print(f"| {sc} | {cell(statistics.median(a['draw']), statistics.median(b['draw']))} "
              f"| {cell(pct(a['draw'], 99), pct(b['draw'], 99))} | {cell(max(a['draw']), max(b['draw']))} "
              f"| {cell(statistics.median(a['update']), statistics.median(b['update']))} "
              f"| {cell(max(a['update']), max(b['update']))} | {cell(pct(fa, 99), pct(fb, 99))} "
              f"| {cell(max(a['switch'] or [0]), max(b['switch'] or [0]))} |")
    print()
    print(f"| all replays | now | {'other' if other != 'the naive run' else 'naive'} |")
    print("|---|---|---|")
    for k in (4, 8, 16.7):
        print(f"| frames over {k} ms | {now.over[k]} of {now.frames} | {naive.over[k]} of {naive.frames} |")
    print(f"| frames loading a picture mid-scene | {now.mid_loads} | {naive.mid_loads} |")
    def waits(s):
        return f"{len(s.waits)}, at most {max(s.waits):.1f} ms" if s.waits else "0"
    print(f"| frames waiting for a worker's picture (wait_ms) | {waits(now)} | {waits(naive)} |")
    print(f"| frames not drawn, a picture still decoding | {now.not_drawn} | {naive.not_drawn} |")
    print(f"| peak RSS (MB) | {now.peak_rss:.0f} | {naive.peak_rss:.0f} (x{naive.peak_rss / now.peak_rss:.1f}) |")
    ca, cb = statistics.median(now.cold), statistics.median(naive.cold)
    print(f"| cold start to first frame, headless (ms) | {ca:.0f} | {cb:.0f} (x{cb / ca:.1f}) |")


if __name__ == "__main__":
    main()
