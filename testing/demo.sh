#!/usr/bin/env bash
# Runs each demo step of testing/demo/ in name order against the build folder given.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for step in "$here"/demo/*.sh; do
  echo "== $(basename "$step" .sh)"
  "$step" "$build"
done
