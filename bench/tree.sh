#!/usr/bin/env bash
# The tree pane expanding a folder of 10,000 sub-folders, and following the current folder
# down a path of depth 50, side by side with find listing the same folders
# (find -maxdepth 1 -type d; find -type d down the path). The tree is timed in one shown
# window from the expansion until every row is there; with it the longest time its main loop
# went without handling input.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
BENCH=${QUINTREL_BUILD:-build}/bench/bench-tree
[ -x "$BENCH" ] || { echo "tree: $BENCH not built" >&2; exit 1; }
work=$(scratch)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :96 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
  export DISPLAY=:96
  sleep 1
fi
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME/wide" "$HOME/deep"
(cd "$HOME/wide" && seq -f 'folder %05g' 0 9999 | xargs -d '\n' mkdir)
deep=$HOME/deep
for i in $(seq 1 49); do deep=$deep/level$i; done
mkdir -p "$deep"

find_median() {
  local t=() i
  for ((i = 0; i < RUNS; i++)); do t+=("$(time_once "$@")"); done
  printf '%s\n' "${t[@]}" | median
}
read -r wide stall_wide rows < <("$BENCH" --expand wide "$RUNS")
peer=$(find_median find "$HOME/wide" -maxdepth 1 -type d)
awk -v q="$wide" -v p="$peer" 'BEGIN { printf "tree-expand-10000-vs-find %s %s %.2f\n", q, p, q / p }'
read -r follow stall_deep depth < <("$BENCH" --follow "$deep" "$RUNS")
peer=$(find_median find "$HOME/deep" -type d)
awk -v q="$follow" -v p="$peer" 'BEGIN { printf "tree-follow-depth-50-vs-find %s %s %.2f\n", q, p, q / p }'
echo "(rows: $rows; cursor at depth $depth; longest main-loop wait while loading: ${stall_wide} s"
echo " wide, ${stall_deep} s deep; goal at most 0.1 s)"
