# Sourced by the scripts that check the tree: tree_files PATTERN... prints the tree's files that
# match the patterns ('*.cc', '*.h'), one a line, as paths from the tree's root. In a git checkout
# these are the tracked files; in a source tree without .git (an unpacked archive), every matching
# file outside the build folders.
tree_files() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    git ls-files -- "$@"
    return
  fi
  local names=() pattern
  for pattern in "$@"; do
    if [ ${#names[@]} -gt 0 ]; then names+=(-o); fi
    names+=(-name "$pattern")
  done
  find . \( -path ./build -o -path ./out -o -path ./.git \) -prune -o -type f \( "${names[@]}" \) \
    -print | sed 's|^\./||' | LC_ALL=C sort
}
