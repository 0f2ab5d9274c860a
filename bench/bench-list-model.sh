#!/usr/bin/env bash
# The folder and the list model on generated folders, side by side with the standard tools:
# loading 100,000 files through the folder into a sorted model (quintrel-vfs ls) against find,
# ls -l and gio list printing the same fields; re-sorting the 100,000 rows by name, size and
# date against sort of the same keys; memory per file against ls -l; and what following
# 10,000 files created and removed by another program costs against 1,000 (about 10x when
# nothing is quadratic).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
BENCH=${QUINTREL_BUILD:-build}/bench/bench-list-model
[ -x "$VFS" ] || { echo "bench-list-model: $VFS not built" >&2; exit 1; }
[ -x "$BENCH" ] || { echo "bench-list-model: $BENCH not built" >&2; exit 1; }
work=$(scratch)
trap 'rm -rf "$work"' EXIT

make_folder "$work/f100k" 100000
mkdir -p "$work/empty"
dir=$work/f100k

# Loading: every row present and sorted, then printed; the peers print the same fields.
compare ls-100k-vs-find : "$VFS ls $dir" \
  "find $dir -mindepth 1 -maxdepth 1 -printf '%f\t%s\t%y\t%TY-%Tm-%Td\n'"
compare ls-100k-vs-ls-l : "$VFS ls $dir" "ls -l $dir"
if command -v gio >/dev/null; then
  compare ls-100k-vs-gio : "$VFS ls $dir" \
    "gio list -a standard::size,standard::content-type,time::modified $dir"
fi
compare ls-owner-100k-vs-find : \
  "$VFS ls --columns name,size,permissions,owner,group,date-modified --date-style iso $dir" \
  "find $dir -mindepth 1 -maxdepth 1 -printf '%f\t%s\t%M\t%u\t%g\t%TY-%Tm-%Td %TH:%TM:%.2TS\n'"

# Re-sorting the loaded rows against sort of the same keys (one key a line, with the name).
find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' >"$work/names"
find "$dir" -mindepth 1 -maxdepth 1 -printf '%s\t%f\n' >"$work/sizes"
find "$dir" -mindepth 1 -maxdepth 1 -printf '%T@\t%f\n' >"$work/dates"
resort_row() {
  local key=$1 peer=$2 q p runs=() i
  q=$("$BENCH" --resort "$dir" "$key" "$RUNS")
  for ((i = 0; i < RUNS; i++)); do runs+=("$(time_once bash -c "$peer")"); done
  p=$(printf '%s\n' "${runs[@]}" | median)
  awk -v n="resort-$key-100k-vs-sort" -v q="$q" -v p="$p" \
    'BEGIN { printf "%s %.4f %s %.2f\n", n, q, p, q / p }'
}
resort_row name "sort -V $work/names"
resort_row size "sort -t'	' -k1,1n -k2 $work/sizes"
resort_row date "sort -t'	' -k1,1g -k2 $work/dates"

# Memory: heap bytes per file of the loaded model above the empty folder's, against the
# largest resident size of ls -l per file above its own for the empty folder.
ours=$("$BENCH" --memory "$dir" "$work/empty")
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
peer=$(awk -v a="$(rss ls -l "$dir")" -v b="$(rss ls -l "$work/empty")" \
  'BEGIN { printf "%.1f", (a - b) * 1024 / 100000 }')
awk -v q="$ours" -v p="$peer" 'BEGIN { printf "memory-bytes-per-file-vs-ls-l %s %s %.2f\n", q, p, q / p }'
echo "(goal: at most 600 bytes a file; quintrel: $ours)"

# Live folders: CPU seconds of this process while 10,000 files come and go, against 1,000.
live10k=$("$BENCH" --live 10000 "$RUNS")
live1k=$("$BENCH" --live 1000 "$RUNS")
awk -v q="$live10k" -v p="$live1k" \
  'BEGIN { printf "live-10k-vs-1k-files %s %s %.2f\n", q, p, q / p }'
echo "(about 10 means the cost grows with the number of files, not faster)"
