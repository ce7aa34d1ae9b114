#!/usr/bin/env python3
"""Proves that redrawing only what changed leaves every picture as a full
redraw draws it: plays every replay of tests/data/ and
tools/bench/scripts/ headless with every frame drawn (`--frame-times`),
once as it is and once with SELKORA_FULL_REDRAW=1 (and, with --against,
once more in another build), then compares every screenshot pixel for pixel
(`selkora_picture_check same`) and the first run's with the reference
pictures (`selkora_picture_check compare`).

    tools/bench/same_pictures.py [--build build] [--against OTHER_BUILD] [--jobs 6] [--size WxH] [REPLAY ...]

--size plays at another visible size, the replays' touches scaled to it as
frame_times.py scales them; the reference pictures, of 768x1024, are then
not compared.

Exits 1 if any screenshot differs.
"""
import argparse
import concurrent.futures
import glob
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


SIZE = []  # --size WxH for every run, when asked


def play(binary, replay, out, full):
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ)
    env.pop("SELKORA_FULL_REDRAW", None)
    if full:
        env["SELKORA_FULL_REDRAW"] = "1"
    args = [binary, "--headless", "--replay", replay, "--frame-times", os.path.join(out, "frames.csv"),
            "--data-dir", os.path.join(out, "data"), "--log", os.path.join(out, "log.txt")] + SIZE
    r = subprocess.run(args, cwd=out, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode


def shots(folder):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.png")))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--against", help="another build whose screenshots must be the same too")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--size", help="visible size WxH for every run (default 768x1024)")
    ap.add_argument("replays", nargs="*")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    check = os.path.join(build, "tests", "selkora_picture_check")
    if not os.path.exists(check):
        sys.exit(f"same_pictures.py: no {check}; build the tests first")
    replays = [os.path.abspath(r) for r in args.replays] or sorted(
        glob.glob(os.path.join(ROOT, "tests", "data", "*.replay")) +
        glob.glob(os.path.join(ROOT, "tools", "bench", "scripts", "*.replay")))
    variants = [("changes", os.path.join(build, "selkora"), False), ("full", os.path.join(build, "selkora"), True)]
    if args.against:
        variants.append(("other", os.path.join(os.path.abspath(args.against), "selkora"), False))
    with tempfile.TemporaryDirectory(prefix="selkora-same-") as tmp:
        if args.size:
            sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
            from frame_times import scaled_replay
            SIZE.extend(["--size", args.size])
            replays = [scaled_replay(r, args.size, tmp) for r in replays]
        runs = {}
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for r in replays:
                name = os.path.splitext(os.path.basename(r))[0]
                for tag, binary, full in variants:
                    out = os.path.join(tmp, tag, name)
                    runs[(name, tag)] = pool.submit(play, binary, r, out, full)
        failed = [k for k, f in runs.items() if f.result() != 0]
        if failed:
            print("replays that failed:", ", ".join(f"{n} ({t})" for n, t in failed))
        total, differ, refs, ref_bad = 0, 0, 0, 0
        ref_dir = os.path.join(ROOT, "tests", "reference")
        for r in replays:
            name = os.path.splitext(os.path.basename(r))[0]
            mine = os.path.join(tmp, "changes", name)
            names = shots(mine)
            for tag, _, _ in variants[1:]:
                theirs = os.path.join(tmp, tag, name)
                missing = set(names) ^ set(shots(theirs))
                if missing:
                    print(f"{name}: screenshots only one run took ({tag}): {sorted(missing)}")
                    differ += len(missing)
                res = subprocess.run([check, "same", mine, theirs], capture_output=True, text=True)
                total += len(set(names) & set(shots(theirs)))
                if res.returncode != 0:
                    bad = [l for l in res.stdout.splitlines() if "pixels differ" in l or "unreadable" in l]
                    differ += max(1, len(bad))
                    print(f"{name} against {tag}:\n{res.stdout}{res.stderr}")
            with_ref = [] if args.size else [n for n in names if os.path.exists(os.path.join(ref_dir, n))]
            refs += len(with_ref)
            if with_ref and subprocess.run([check, "compare", ref_dir, mine], capture_output=True).returncode != 0:
                ref_bad += 1
                print(f"{name}: a screenshot is off its reference")
        kinds = " and ".join(t for t, _, _ in variants[1:])
        print(f"{len(replays)} replays, {sum(len(shots(os.path.join(tmp, 'changes', os.path.splitext(os.path.basename(r))[0]))) for r in replays)} screenshots;"
              f" compared with {kinds}: {total} pairs, {differ} differ;"
              f" {refs} with a reference, {ref_bad} replays off one")
    return 1 if differ or ref_bad or failed else 0


if __name__ == "__main__":
    sys.exit(main())
