#!/bin/sh
# Fails when an object of the two programs has a dynamic initialiser: code that runs before main
# (a global std::string, say), where an allocation that fails can only abort. The arguments are
# the programs' archives and objects; CMake hands a list of objects as one argument, its items
# separated by ";".
set -eu
found=$(
  for arg in "$@"; do
    printf '%s\n' "$arg" | tr ';' '\n' | while IFS= read -r file; do
      [ -n "$file" ] && nm -A -- "$file"
    done
  done | grep '_GLOBAL__sub_I' || true
)
if [ -n "$found" ]; then
  printf 'dynamic initialisers, run before main (make the globals constexpr):\n%s\n' "$found" >&2
  exit 1
fi
