#!/usr/bin/env bash
# The detailed list on a folder of 100,000 files, side by side with PCManFM's detailed list view
# in the same run, each program under a private X server with a fresh home:
#   load    seconds from the start until the window shows the folder and the CPU goes quiet
#   resort  CPU seconds the program spends after a click on its Size header until it is quiet
# and the details view's own re-sort after a header click (bench-details-view, in-process)
# against the list model's re-sort of the same rows (bench-list-model).
# Goals: load at most 1/20 of PCManFM's; re-sort within 2x the list model's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
QUINTREL=${QUINTREL_BUILD:-build}/stage/bin/quintrel
BENCH=${QUINTREL_BUILD:-build}/bench/bench-details-view
MODEL=${QUINTREL_BUILD:-build}/bench/bench-list-model
PROBE="python3 $here/lib-window-probe.py"
for f in "$QUINTREL" "$BENCH" "$MODEL"; do
  [ -x "$f" ] || { echo "details-view: $f not built" >&2; exit 1; }
done
if ! command -v pcmanfm >/dev/null; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y pcmanfm >/dev/null; else sudo apt-get install -y pcmanfm >/dev/null; fi
fi
work=$(scratch)
trap 'rm -rf "$work"' EXIT
make_folder "$work/f100k" 100000
dir=$work/f100k

ours=(--file ".config/Folvan/folvanrc=[Configuration]\nLastView=FolvanDetailsView\n")
peer=(--file ".config/pcmanfm/default/pcmanfm.conf=[ui]\nview_mode=3\n")
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }

# Alternating runs; the Size header is the second column of ours, the third of PCManFM's
# (Name, Description, Size, Modified).
ql=() pl=() qr=() pr=()
for ((i = 0; i < RUNS; i++)); do
  ql+=("$($PROBE "${ours[@]}" quintrel -- "$QUINTREL" "$dir" | field wall)")
  pl+=("$($PROBE "${peer[@]}" pcmanfm -- pcmanfm "$dir" | field wall)")
  qr+=("$($PROBE "${ours[@]}" --click-column 1 quintrel -- "$QUINTREL" "$dir" | field resort)")
  pr+=("$($PROBE "${peer[@]}" --click-column 2 pcmanfm -- pcmanfm "$dir" | field resort)")
  echo "run $i: load ${ql[i]} ${pl[i]} resort ${qr[i]} ${pr[i]}" >&2
done
row() {
  local name=$1 q p
  q=$(printf '%s\n' "${@:2:RUNS}" | median)
  p=$(printf '%s\n' "${@:RUNS+2:RUNS}" | median)
  awk -v n="$name" -v q="$q" -v p="$p" 'BEGIN { printf "%s %s %s %.3f\n", n, q, p, (p > 0 ? q / p : 0) }'
}
row details-load-100k-vs-pcmanfm "${ql[@]}" "${pl[@]}"
echo "(goal: at most 0.05)"
row details-resort-size-cpu-100k-vs-pcmanfm "${qr[@]}" "${pr[@]}"

# In-process: the view's re-sort after a click against the model's own re-sort; the view
# needs an X server, which run-all gives when there is no display.
x=()
[ -n "${DISPLAY:-}" ] || x=(xvfb-run -a)
read -r view same < <("${x[@]}" "$BENCH" --resort "$dir" "$RUNS")
model=$("$MODEL" --resort "$dir" size "$RUNS")
awk -v q="$view" -v p="$model" \
  'BEGIN { printf "details-resort-size-100k-vs-list-model %s %s %.2f\n", q, p, q / p }'
awk -v q="$view" -v p="$same" \
  'BEGIN { printf "details-resort-size-100k-vs-model-same-process %s %s %.2f\n", q, p, q / p }'
echo "(goal: at most 2)"
