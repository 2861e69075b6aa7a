#!/usr/bin/env bash
# Builds ZembraW and the demo, then runs the demo through the launcher: the
# single file build/posix/demo/ZembraDemo is the launcher with the demo's
# jar appended, its directives in the jar's comment.
#   1. a plain start with a document and a VM option (-J-Xmx64m);
#   2. a second start with +SHELL that hands its document to the running
#      first instance over the command socket instead of starting a VM.
# With DISPLAY set, "build/posix/demo/ZembraDemo --window" opens the window
# variant, which collects the documents of later +SHELL starts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
cmake --preset posix >/dev/null
cmake --build build/posix
cmake --build build/posix --target zembra-demo

demo="$root/build/posix/demo/ZembraDemo"
port=47391  # the demo's "socket" directive (demo/directives.txt)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
touch notes.zdemo

echo
echo "\$ ZembraDemo -J-Xmx64m hello.txt"
"$demo" -J-Xmx64m hello.txt

echo
echo "\$ ZembraDemo --listen &          # the running instance"
"$demo" --listen &
first=$!
# An empty connection is a command the listener ignores: a safe probe.
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done
echo "\$ ZembraDemo +SHELL notes.zdemo  # forwards the document, starts no VM"
code=0
"$demo" +SHELL notes.zdemo || code=$?
echo "(the second start ended with exit code $code)"
wait "$first"
