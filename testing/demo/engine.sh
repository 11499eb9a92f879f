#!/usr/bin/env bash
# The engine's demo: each step of testing/demo/engine/ in name order, against the build folder given.
#   testing/demo/engine.sh <build dir>
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for step in "$here"/engine/*.sh; do
  echo "== $(basename "$step" .sh)"
  "$step" "$build"
done
