#!/usr/bin/env python3
"""The game in a real window under a virtual display (xvfb-run), for the two
figures a headless run cannot give:

    tools/bench/window.py start  [--build build] [--runs 10] [--renderer software|default]
    tools/bench/window.py memory [--build build] [--jobs 6] [--renderer software|default] [REPLAY ...]
    tools/bench/window.py cpu    [--build build] [--against OTHER_BUILD] [--runs 1] [--renderer ...] [--only TEXT]

start: starts the game N times, each with a fresh --data-dir and --log, and
prints the median, min and max of where its start-up went, from the game's
log lines ("window: start-up: ...", "window: first frame N ms after start";
times from the binary's own start) and, last, the time from starting the
process until the first-frame line was written (that includes loading the
shared libraries).

memory: plays every replay in tests/data/ (or the ones named) in the window
with --window-replay, in real time, and prints each one's peak RSS and CPU
time (wait4) and the largest RSS. They play side by side, --jobs at a time.

cpu: the share of a core the game takes in the window, beside another
build in the same run: level 1 played whole (tests/data/level1.replay) in
windows at 1:1, 0.9 and 1.2 of the 768x1024 design size and at 900x1200, and
idle screens (tools/bench/scripts/idle_*.replay: the menu after its
slide-in, the level select, a level waiting), CPU taken from /proc between
two moments of the idle stretch. --only TEXT (repeatable) plays only the
cases whose label holds it ("idle", "1:1").

--renderer software (the default) sets SDL_RENDER_DRIVER=software;
--renderer default leaves the choice to SDL (on a machine without a GPU that
is OpenGL on Mesa's llvmpipe).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Tall enough that a 768x1024 window is shown one to one: a scaled window
# cannot take the replays' screenshots.
SCREEN = "1400x1400x24"
INNER = "SELKORA_WINDOW_BENCH_DISPLAY"


def under_display():
    """Runs this script again under its own virtual display, once."""
    if os.environ.get(INNER):
        return
    if not shutil.which("xvfb-run"):
        sys.exit("window.py: needs xvfb-run (Debian's xvfb)")
    env = dict(os.environ, **{INNER: "1"})
    cmd = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    sys.exit(subprocess.call(cmd, env=env))


def game_env(renderer):
    env = dict(os.environ)
    env.pop("SDL_RENDER_DRIVER", None)
    if renderer == "software":
        env["SDL_RENDER_DRIVER"] = "software"
    return env


def start_once(binary, env, tmp):
    """One start: the logged figures and the time until the line was written (ms)."""
    log = os.path.join(tmp, "log")
    t0 = time.perf_counter()
    p = subprocess.Popen([binary, "--data-dir", os.path.join(tmp, "data"), "--log", log],
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text, seen = "", None
    deadline = t0 + 10
    while time.perf_counter() < deadline and p.poll() is None:
        try:
            with open(log) as f:
                text = f.read()
        except FileNotFoundError:
            text = ""
        if "window: first frame" in text:
            seen = (time.perf_counter() - t0) * 1000
            break
        time.sleep(0.001)
    p.terminate()  # SDL turns SIGTERM into a quit: the game closes as a player would
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    m = re.search(r"window: start-up: SDL video up at (\d+) ms, game launched at (\d+), first frame drawn at (\d+)", text)
    f = re.search(r"window: first frame (\d+) ms after start", text)
    if not (f and seen):
        sys.exit("window.py: no first frame within 10 s; the log said:\n" + text)
    shown = float(f.group(1))
    phases = {}
    if m:  # an older build logs the first frame alone
        video, launched, drawn = (float(x) for x in m.groups())
        phases = {
            "SDL video up": video,
            "window, renderer and first scene": launched - video,
            "first frame drawn": drawn - launched,
            "first frame shown (present)": shown - drawn,
        }
    phases["first frame, logged (from the binary's start)"] = shown
    phases["first frame, seen (from exec, libraries loaded)"] = seen
    return phases


def start(args, binary):
    env = game_env(args.renderer)
    runs = []
    for _ in range(args.runs):
        with tempfile.TemporaryDirectory(prefix="selkora-start-") as tmp:
            runs.append(start_once(binary, env, tmp))
    print(f"window start-up, {args.runs} runs, renderer: {args.renderer} (ms)\n")
    print("| phase | median | min | max |")
    print("|---|---|---|---|")
    for key in runs[0]:
        v = [r[key] for r in runs]
        print(f"| {key} | {statistics.median(v):.0f} | {min(v):.0f} | {max(v):.0f} |")


def play_one(binary, env, replay):
    """Plays one replay in the window: (exit status, peak RSS in MB, wall and CPU seconds)."""
    with tempfile.TemporaryDirectory(prefix="selkora-wmem-") as tmp:
        t0 = time.perf_counter()
        # Screenshots with relative names land in the working folder.
        p = subprocess.Popen([binary, "--window-replay", replay, "--data-dir", os.path.join(tmp, "data"),
                              "--log", os.path.join(tmp, "log")],
                             cwd=tmp, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        return p.returncode, usage.ru_maxrss / 1024.0, time.perf_counter() - t0, usage.ru_utime + usage.ru_stime


def memory(args, binary):
    replays = args.replays or sorted(
        os.path.join(ROOT, "tests", "data", f) for f in os.listdir(os.path.join(ROOT, "tests", "data"))
        if f.endswith(".replay") and f != "demo.replay")
    env = game_env(args.renderer)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda r: play_one(binary, env, r), replays))
    print(f"whole game in the window, renderer: {args.renderer}\n")
    print("| replay | exit | played (s) | CPU (s) | peak RSS (MB) |")
    print("|---|---|---|---|---|")
    for replay, (status, rss, wall, cpu) in zip(replays, results):
        print(f"| {os.path.basename(replay)} | {status} | {wall:.0f} | {cpu:.1f} | {rss:.0f} |")
    print(f"| largest | | | | {max(r[1] for r in results):.0f} |")
    if any(r[0] != 0 for r in results):
        sys.exit(1)


# (label, --window-size or None for the default, replay, CPU from, CPU to (s); None: the whole run)
CPU_CASES = [
    ("level 1, window 1:1 (768x1024)", "768x1024", "tests/data/level1.replay", None, None),
    ("level 1, window 0.9 (691x922)", "691x922", "tests/data/level1.replay", None, None),
    ("level 1, window 1.2 (922x1229)", "922x1229", "tests/data/level1.replay", None, None),
    ("level 1, window 900x1200", "900x1200", "tests/data/level1.replay", None, None),
    ("idle: menu after its slide-in, 1:1", "768x1024", "tools/bench/scripts/idle_menu.replay", 8, 18),
    ("idle: menu after its slide-in, 0.9", "691x922", "tools/bench/scripts/idle_menu.replay", 8, 18),
    ("idle: level select, 1:1", "768x1024", "tools/bench/scripts/idle_level_select.replay", 16, 28),
    ("idle: level select, 0.9", "691x922", "tools/bench/scripts/idle_level_select.replay", 16, 28),
    ("idle: level 1 waiting, 1:1", "768x1024", "tools/bench/scripts/idle_level.replay", 20, 30),
]


def proc_cpu(pid):
    """User and system seconds of a running process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_once(binary, env, size, replay, t_from, t_to):
    """Share of one core (%) over the run, or between t_from and t_to seconds after start."""
    with tempfile.TemporaryDirectory(prefix="selkora-wcpu-") as tmp:
        # Without its screenshots: an older build cannot take them in a scaled window.
        script = os.path.join(tmp, "play.replay")
        with open(os.path.join(ROOT, replay)) as f, open(script, "w") as out:
            out.writelines(line for line in f if not line.lstrip().startswith("screenshot"))
        args = [binary, "--window-replay", script, "--data-dir", os.path.join(tmp, "data"),
                "--log", os.path.join(tmp, "log")]
        if size:
            args += ["--window-size", size]
        t0 = time.perf_counter()
        p = subprocess.Popen(args, cwd=tmp, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if t_from is None:
            _, status, usage = os.wait4(p.pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"window.py: {replay} at {size} failed")
            return 100.0 * (usage.ru_utime + usage.ru_stime) / (time.perf_counter() - t0)
        time.sleep(max(0.0, t0 + t_from - time.perf_counter()))
        c0, w0 = proc_cpu(p.pid), time.perf_counter()
        time.sleep(max(0.0, t0 + t_to - time.perf_counter()))
        c1, w1 = proc_cpu(p.pid), time.perf_counter()
        p.terminate()
        p.wait()
        return 100.0 * (c1 - c0) / (w1 - w0)


def cpu(args, binary):
    env = game_env(args.renderer)
    builds = [("now", binary)]
    if args.against:
        builds.append(("other", os.path.join(os.path.abspath(args.against), "selkora")))
    cases = [c for c in CPU_CASES if not args.only or any(o in c[0] for o in args.only)]
    got = {}
    for _ in range(args.runs):
        for label, size, replay, t_from, t_to in cases:
            for tag, b in builds:
                got.setdefault((label, tag), []).append(cpu_once(b, env, size, replay, t_from, t_to))
    print(f"share of one core in the window, renderer: {args.renderer}, median of {args.runs}\n")
    head = "| case | now (%) | x 1:1 |" + (" other build (%) | now / other |" if args.against else "")
    print(head)
    print("|---" * (head.count("|") - 1) + "|")
    base = {}
    for label, size, replay, t_from, t_to in cases:
        now = statistics.median(got[(label, "now")])
        key = label.split(",")[0]
        if "1:1" in label:
            base[key] = now
        ratio = f"{now / base[key]:.2f}" if base.get(key) else ""
        row = f"| {label} | {now:.1f} | {ratio} |"
        if args.against:
            other = statistics.median(got[(label, "other")])
            row += f" {other:.1f} | {now / other:.2f} |" if other > 0 else f" {other:.1f} | |"
        print(row)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["start", "memory", "cpu"])
    ap.add_argument("--against", help="cpu: another build, measured beside this one")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--renderer", choices=["software", "default"], default="software")
    ap.add_argument("--runs", type=int, default=None, help="start: how many starts (10); cpu: plays of each case (1)")
    ap.add_argument("--only", action="append", help="cpu: only the cases whose label holds this (repeatable)")
    ap.add_argument("--jobs", type=int, default=6, help="memory: replays played at once")
    ap.add_argument("replays", nargs="*", help="memory: the replays to play (default: tests/data/*.replay)")
    args = ap.parse_intermixed_args()
    binary = os.path.join(os.path.abspath(args.build), "selkora")
    if not os.path.exists(binary):
        sys.exit(f"window.py: no {binary}; build first")
    args.replays = [os.path.abspath(r) for r in args.replays]
    under_display()
    if args.runs is None:
        args.runs = 10 if args.what == "start" else 1
    {"start": start, "memory": memory, "cpu": cpu}[args.what](args, binary)


if __name__ == "__main__":
    main()
