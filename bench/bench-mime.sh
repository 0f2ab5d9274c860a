#!/usr/bin/env bash
# MIME typing of a folder of 100,000 files, side by side with the desktop's tools on the same
# files in the same run (alternating): quick typing against gio's fast content type, full
# typing against gio's content type and file --mime-type, and the start-up cost (start the
# database, type one file, stop) against gio info on one file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${QUINTREL_BUILD:-$here/../build-bench}
vfs="$build/stage/bin/quintrel-vfs"
[ -x "$vfs" ] || { echo "bench-mime: no $vfs" >&2; exit 1; }
n=${MIME_BENCH_FILES:-100000}
runs=${MIME_BENCH_RUNS:-5}
corpus="${TMPDIR:-/tmp}/quintrel-bench-mime-$n"
"$here/mime-corpus" "$corpus" "$n"

now() { date +%s.%N; }
# Seconds one command takes, output discarded.
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f\n", m }'; }
# name, runs, quintrel command, --, peer command
side_by_side() {
  local name=$1 count=$2
  shift 2
  local ours=() peer=() in_peer=0
  for a in "$@"; do
    if [ "$a" = "--" ]; then in_peer=1; continue; fi
    if [ $in_peer = 0 ]; then ours+=("$a"); else peer+=("$a"); fi
  done
  local q=() p=()
  "${ours[@]}" >/dev/null 2>&1; "${peer[@]}" >/dev/null 2>&1 # warm the page cache
  for _ in $(seq "$count"); do
    q+=("$(timed "${ours[@]}")")
    p+=("$(timed "${peer[@]}")")
  done
  local qm pm
  qm=$(printf '%s\n' "${q[@]}" | median)
  pm=$(printf '%s\n' "${p[@]}" | median)
  awk -v n="$name" -v q="$qm" -v p="$pm" 'BEGIN { printf "%s %s %s %.3f\n", n, q, p, q / p }'
}

ls "$corpus" >"$corpus.names"
one="$corpus/IMG_4000.JPG"
startup_ours() { for _ in $(seq 20); do "$vfs" mime "$one"; done; }
startup_peer() { for _ in $(seq 20); do gio info -a standard::content-type "$one"; done; }
file_peer() { (cd "$corpus" && file --mime-type -f "$corpus.names"); }

side_by_side mime-quick-100k-vs-gio-fast "$runs" "$vfs" mime --quick --list "$corpus" -- \
  gio list -a standard::fast-content-type "$corpus"
side_by_side mime-full-100k-vs-gio "$runs" "$vfs" mime --list "$corpus" -- \
  gio list -a standard::content-type "$corpus"
side_by_side mime-full-100k-vs-file 3 "$vfs" mime --list "$corpus" -- file_peer
side_by_side mime-startup-20x-vs-gio-info "$runs" startup_ours -- startup_peer
