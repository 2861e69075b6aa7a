#!/usr/bin/env bash
# Checks that every Python file of the tree follows PEP 8 as .flake8 says:
# layout (pycodestyle), names (pep8-naming) and unused imports (pyflakes).
# Prints flake8's findings and fails when there are any.
#
# usage: scripts/check-python.sh [FLAKE8]
set -euo pipefail
cd "$(dirname "$0")/.."
flake8=${1:-flake8}

# Without its naming plugin flake8 would pass names of any style.
if ! "$flake8" --version | grep -q pep8-naming; then
  echo "check-python: $flake8 has no pep8-naming plugin (Debian: python3-pep8-naming)" >&2
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.py'
else
  find . -path ./build -prune -o -name '*.py' -type f -print0
fi | xargs -0 "$flake8"
