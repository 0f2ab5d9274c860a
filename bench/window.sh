#!/usr/bin/env bash
# The window on generated folders of 1,000, 10,000 and 100,000 files beside pcmanfm in the same
# run: from start until the window shows and the program's CPU goes quiet (wall seconds), the
# CPU seconds it spent by then, and its peak resident memory (MiB). Then, on the 100,000-file
# window, what End, 200 x Page_Down, Control+plus, Control+A and invert selection cost in CPU;
# for those rows the second column is a tenth of the folder's own load CPU (the limit), so a
# ratio below 1 meets the goal. After End, Page_Down stays on the last item; 200 x Page_Up
# then pages back through the folder, drawing a new page each time: that row is measured
# against the same limit for information, it is not one of the goals.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
source "$here/lib-peer-window.bash"
QUINTREL=${QUINTREL_BUILD:-build}/stage/bin/quintrel
[ -x "$QUINTREL" ] || { echo "window: $QUINTREL not built" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "window: needs xdotool" >&2; exit 1; }
WINDOW_RUNS=${WINDOW_RUNS:-3}
# the peer needs minutes for 100,000 files: the largest folder is loaded this many times
WINDOW_LARGE_RUNS=${WINDOW_LARGE_RUNS:-1}
SIZES=${WINDOW_SIZES:-1000 10000 100000}

work=$(scratch)
trap 'peer_window_cleanup; rm -rf "$work"' EXIT
peer_window_display
peer_window_install || { echo "window: pcmanfm could not be installed" >&2; exit 1; }

ours() { peer_window_start "$1" "$QUINTREL" "$2"; }
# --no-desktop keeps the peer from taking the root window; its own single-instance socket lives
# in the private runtime folder.
peer() { peer_window_start "$1" pcmanfm --no-desktop "$2"; }

row() { awk -v n="$1" -v q="$2" -v p="$3" 'BEGIN { printf "%s %s %s %.3f\n", n, q, p, (p > 0) ? q / p : 0 }'; }

for n in $SIZES; do
  name=f$n
  make_folder "$work/$name" "$n"
  qw=() qc=() qr=() pw=() pc=() pr=()
  runs=$WINDOW_RUNS
  ((n < 100000)) || runs=$WINDOW_LARGE_RUNS
  for ((i = 0; i < runs; i++)); do
    # alternate who goes first so the page cache favours neither
    order="ours peer"
    ((i % 2 == 0)) || order="peer ours"
    for who in $order; do
      peer_window_home "$work/home-$who"
      "$who" "$name" "$work/$name" || exit 1
      if [ "$who" = ours ]; then qw+=("$PW_WALL"); qc+=("$PW_CPU"); qr+=("$PW_RSS")
      else pw+=("$PW_WALL"); pc+=("$PW_CPU"); pr+=("$PW_RSS"); fi
      peer_window_stop
    done
  done
  med() { printf '%s\n' "$@" | median; }
  label=$((n / 1000))k
  row "window-load-$label-s" "$(med "${qw[@]}")" "$(med "${pw[@]}")"
  row "window-cpu-$label-s" "$(med "${qc[@]}")" "$(med "${pc[@]}")"
  row "window-rss-$label-MiB" "$(med "${qr[@]}" | awk '{ printf "%.1f", $1 / 1024 }')" \
    "$(med "${pr[@]}" | awk '{ printf "%.1f", $1 / 1024 }')"
done
echo "(goals: on 100k load at most 0.05 of the peer's time and rss at most 0.8; on 1k at most 1)"

# The actions on the largest window, each measured from the keys until the program is quiet.
big=f${SIZES##* }
peer_window_home "$work/home-ours"
mkdir -p "$PW_HOME/.config/Folvan"
# invert selection has no default key: the user's accelerator map gives it one
echo '(gtk_accel_path "<Actions>/FolvanStandardView/invert-selection" "<Primary>i")' \
  >"$PW_HOME/.config/Folvan/accels.scm"
ours "$big" "$work/$big" || exit 1
limit=$(awk -v c="$PW_CPU" 'BEGIN { printf "%.4f", c / 10 }')
xdotool windowfocus --sync "$PW_WIN" 2>/dev/null || true
peer_window_quiet
act() {
  local label=$1
  shift
  xdotool "$@"
  peer_window_quiet
  row "window-${big#f}-$label-cpu-s" "$PW_CPU_SPENT" "$limit"
}
act end key --window "$PW_WIN" End
act page-down-x200 key --window "$PW_WIN" --delay 1 --repeat 200 Page_Down
act page-up-x200 key --window "$PW_WIN" --delay 1 --repeat 200 Page_Up
act zoom-in key --window "$PW_WIN" ctrl+plus
act select-all key --window "$PW_WIN" ctrl+a
act invert-selection key --window "$PW_WIN" ctrl+i
peer_window_stop
echo "(goal: each action's CPU under a tenth of the load's, ratio below 1; page-up for information)"
