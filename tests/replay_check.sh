#!/usr/bin/env bash
# Plays a replay in the headless binary from a fresh saved state and checks
# what was saved: replay_check.sh SELKORA REPLAY EXPECTED_STORE_LINES...
# With SELKORA_PICTURE_CHECK and SELKORA_REFERENCES set, its screenshots are
# also compared with the reference pictures.
set -euo pipefail
bin=$1 replay=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$bin" --headless --data-dir "$work/data" --log "$work/log.txt" --replay "$replay")
store=$("$bin" --data-dir "$work/data" --print-store)
status=0
for want in "$@"; do
  if ! grep -qxF "$want" <<<"$store"; then
    echo "missing in the saved store: $want"
    status=1
  fi
done
if [ -n "${SELKORA_PICTURE_CHECK:-}" ] && [ -n "${SELKORA_REFERENCES:-}" ]; then
  "$SELKORA_PICTURE_CHECK" compare "$SELKORA_REFERENCES" "$work" || {
    keep=${TMPDIR:-/tmp}/selkora-pictures-$(basename "$replay" .replay)
    rm -rf "$keep" && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
    echo "this run's screenshots are kept in $keep; when the change of the pictures is meant,"
    echo "tools/refresh-references makes the references anew"
    status=1
  }
fi
if [ $status -ne 0 ]; then
  echo "--- store:"; echo "$store"; echo "--- log (last 30 lines):"; tail -n 30 "$work/log.txt"
fi
exit $status
