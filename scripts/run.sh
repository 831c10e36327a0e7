#!/bin/sh
# Installs what is missing, builds TARSEL, and runs it: on the files given, or on the
# bundled sample image when none are given. Switches pass through: scripts/run.sh -S a.obj
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DTARSEL_TESTS=OFF >/dev/null
cmake --build "$ROOT/build" -j"${TARSEL_JOBS:-$(nproc)}" --target tarsel >/dev/null
if [ $# -eq 0 ]; then
    set -- "$ROOT/samples/sample.exe"
fi
exec "$ROOT/build/tarsel" "$@"
