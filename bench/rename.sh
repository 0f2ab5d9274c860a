#!/usr/bin/env bash
# Numbering 10,000 files: quintrel-vfs rename beside a loop of mv (or rename(1) where it is
# installed) on the same freshly made folder, and how long the renamer's model takes to work
# out every new name again after a change of the settings, against the run itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
[ -x "$VFS" ] || { echo "rename.sh: $VFS not built" >&2; exit 1; }
# the commands run inside the folder: the programs need full names
VFS=$(cd "$(dirname "$VFS")" && pwd)/$(basename "$VFS")
BENCH_RENAMER=$(cd "${QUINTREL_BUILD:-build}" && pwd)/bench/bench-renamer
work=$(scratch)
trap 'rm -rf "$work"' EXIT
N=${N:-10000}

fresh() { rm -rf "$work/d"; make_folder "$work/d" "$N"; }

ours="cd $work/d && LC_ALL=C $VFS rename -r number --set mode=000100020003 --set text='. ' --set text-mode=nto -- * >/dev/null"
peer_name=mv
if command -v rename >/dev/null && rename --version 2>&1 | grep -qiE 'perl|File::Rename'; then
  peer_name=rename
  peer="cd $work/d && rename -- 'our \$i; \$_ = sprintf(\"%04d. %s\", ++\$i, \$_)' *"
else
  peer="cd $work/d && i=0; for f in *; do i=\$((i+1)); printf -v n '%04d. %s' \$i \"\$f\"; mv -n -- \"\$f\" \"\$n\"; done"
fi
compare "rename-number-${N}-vs-$peer_name" fresh "$ours" "$peer"

# the same order of names for both: the shell's glob and the model's list
fresh
if [ -x "$BENCH_RENAMER" ]; then
  run=$( (for ((i = 0; i < RUNS; i++)); do fresh; time_once bash -c "$ours"; done) | median)
  fresh
  recompute=$("$BENCH_RENAMER" --recompute "$work/d" "$RUNS")
  awk -v r="$recompute" -v q="$run" 'BEGIN { printf "recompute-%s-vs-run %s %s %.3f\n", "'"$N"'", r, q, r / q }'
fi
