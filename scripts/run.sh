#!/usr/bin/env bash
# Sets up, builds and starts the contact book, with the program's folder as working folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build"
exec ./tellaro
