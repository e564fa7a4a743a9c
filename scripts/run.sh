#!/usr/bin/env bash
# Builds the program and runs it, with the bundled sample poem service on
# 127.0.0.1:8765 as its peer (stopped again when the program ends). Set
# QUORVANE_POEM_SERVICE to use another service instead of the sample one.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build

if [[ ! -x build/quorvane-poem ]]; then
  echo "run: the window is not built yet (build/quorvane-poem is missing)" >&2
  exit 1
fi

service_pid=
if [[ -z "${QUORVANE_POEM_SERVICE:-}" && -x build/tools/sample-poem-service ]]; then
  build/tools/sample-poem-service --port 8765 &
  service_pid=$!
  trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
fi

status=0
build/quorvane-poem || status=$?
exit "$status"
