#!/usr/bin/env bash
# no_sdl_check.sh OBJDUMP BINARY: fails when BINARY needs an SDL library at
# run time (the engine core's tests must run without one).
set -euo pipefail
needed=$("$1" -p "$2" | awk '$1 == "NEEDED" { print $2 }')
if [ -z "$needed" ]; then
  echo "$2: no NEEDED entries read; the check would pass blindly" >&2
  exit 1
fi
if grep -i sdl <<<"$needed"; then
  echo "$2 needs the libraries above: the engine core links SDL again" >&2
  exit 1
fi
echo "$2 needs only:" $needed
