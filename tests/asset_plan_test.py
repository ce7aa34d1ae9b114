#!/usr/bin/env python3
"""The asset plan refuses manifests that disagree with their sources, naming
the row, and plans one build call per done row."""
import os
import subprocess
import sys
import tempfile

PLAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "asset_plan.py")


def tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


GOOD = {
    "manifest/menus.tsv": "# comment\nbg.png\t768\t1024\tdone\tthe sky\nlater.png\t10\t10\ttodo\tnot drawn yet\n",
    "manifest/sounds.tsv": "tap.mp3\t-\t-\tdone\ta bop\n",
    "manifest/particles.tsv": "Fizz [big].plist\t-\t-\tdone\tbubbles\n",
    "images/menus/bg.svg": "<svg/>",
    "sounds/tap.snd": "",
    "particles/Fizz [big].plist": "",
}

# (what, files changed from GOOD, text the error must hold)
BROKEN = [
    ("done row without its source", {"images/menus/bg.svg": None}, "menus.tsv:2: bg.png is done but images/menus/bg.svg does not exist"),
    ("source without a row", {"images/menus/stray.svg": "<svg/>"}, "images/menus/stray.svg has no row in manifest/menus.tsv"),
    ("source in another group's folder", {"images/ui/bg.svg": "<svg/>"}, "images/ui/bg.svg has no row in manifest/ui.tsv"),
    ("sound without a row", {"sounds/hum.snd": ""}, "sounds/hum.snd has no row in a manifest"),
    ("listed twice", {"manifest/ui.tsv": "bg.png\t1\t1\tdone\tagain\n"}, "bg.png is listed twice (also in menus.tsv)"),
    ("bad status", {"manifest/sounds.tsv": "tap.mp3\t-\t-\tmaybe\tx\n"}, "status of tap.mp3 must be done or todo, not 'maybe'"),
    ("picture without a size", {"manifest/menus.tsv": "bg.png\t0768\t1024\tdone\tx\n"}, "bg.png needs a pixel width and height"),
    ("too few fields", {"manifest/menus.tsv": "bg.png\t768\n"}, "menus.tsv:1: expected file, width, height, status, description"),
    ("unknown kind", {"manifest/sounds.tsv": "tap.mp3\t-\t-\tdone\tx\nnotes.txt\t-\t-\tdone\tx\n"}, "notes.txt: the game loads only .png, .mp3 and .plist files"),
]


def plan(files):
    with tempfile.TemporaryDirectory() as d:
        tree(d, {k: v for k, v in files.items() if v is not None})
        out = os.path.join(d, "plan.cmake")
        p = subprocess.run([sys.executable, PLAN, "plan", d, out], capture_output=True, text=True)
        text = open(out, encoding="utf-8").read() if os.path.exists(out) else ""
        return p.returncode, p.stderr, text.replace(d, "ROOT")


def main():
    failures = []
    rc, err, text = plan(GOOD)
    if rc != 0:
        failures.append(f"good tree refused: {err}")
    for want in ("selkora_image([=[bg.png]=] [=[menus]=] [=[ROOT/images/menus/bg.svg]=] 768 1024)",
                 "selkora_sound([=[tap.mp3]=] [=[ROOT/sounds/tap.snd]=])",
                 # Brackets in a name stay inside the bracket argument.
                 "selkora_copy([=[Fizz [big].plist]=] [=[ROOT/particles/Fizz [big].plist]=])",
                 "1 of 2 manifest images are still todo (menus 1)"):
        if want not in text:
            failures.append(f"good tree: plan lacks {want!r}:\n{text}")
    if "later.png" in text:
        failures.append("a todo row was planned")
    for what, change, want in BROKEN:
        files = dict(GOOD)
        files.update(change)
        rc, err, text = plan(files)
        if rc == 0 or want not in err or text:
            failures.append(f"{what}: status {rc}, plan {'written' if text else 'not written'}, stderr:\n{err}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
