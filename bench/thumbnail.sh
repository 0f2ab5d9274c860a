#!/usr/bin/env bash
# Thumbnails of 4000×3000 JPEG photographs, side by side in one run, alternating:
#   quintrel-vfs thumbnail FILE…   against   for f in FILE…; do gdk-pixbuf-thumbnailer -s 128; done
# first on plain photographs, then on the same photographs carrying a camera's EXIF preview;
# and the start-up of one built-in thumbnailer against one gdk-pixbuf-thumbnailer run.
# The photographs are hard links of one file, so both sides read the same cached bytes.
# THUMB_BENCH_FILES (1000) and THUMB_BENCH_RUNS (3) change the amount of work.
set -euo pipefail
build=${QUINTREL_BUILD:-$(pwd)/build-bench}
q=$build/stage/bin/quintrel-vfs
maker=$build/bench/bench-thumb
files=${THUMB_BENCH_FILES:-1000}
runs=${THUMB_BENCH_RUNS:-3}
peer=$(command -v gdk-pixbuf-thumbnailer) || { echo "thumbnail.sh: gdk-pixbuf-thumbnailer missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$work/peer"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }

# One data set: the photograph and its hard links.
make_set() { # name width height [preview_width preview_height]
  local dir=$work/$1
  mkdir -p "$dir"
  "$maker" --make-jpeg "$dir/source.jpg" "${@:2}"
  for i in $(seq -w 1 "$files"); do ln "$dir/source.jpg" "$dir/IMG_$i.jpg"; done
  rm "$dir/source.jpg"
}

run_ours() { # set [verb options…]
  rm -rf "$XDG_CACHE_HOME/thumbnails"
  local start end
  start=$(now)
  "$q" thumbnail "${@:2}" "$work/$1"/IMG_*.jpg >/dev/null || true
  end=$(now)
  elapsed "$start" "$end"
}

run_peer() { # set
  local start end f
  start=$(now)
  for f in "$work/$1"/IMG_*.jpg; do "$peer" -s 128 "$f" "$work/peer/out.png" || true; done
  end=$(now)
  elapsed "$start" "$end"
}

row() { # name ours-times peer-times
  local o p
  o=$(printf '%s\n' $2 | median)
  p=$(printf '%s\n' $3 | median)
  printf '%-40s %s %s %s\n' "$1" "$o" "$p" "$(ratio "$o" "$p")"
}

compare_set() { # set label
  local ours=() ours1=() peers=()
  for _ in $(seq "$runs"); do
    peers+=("$(run_peer "$1")")
    ours+=("$(run_ours "$1")")
    ours1+=("$(run_ours "$1" --jobs 1)")
  done
  row "thumbnail-$2-x$files" "${ours[*]}" "${peers[*]}"
  row "thumbnail-$2-x$files-one-job" "${ours1[*]}" "${peers[*]}"
}

make_set plain 4000 3000
compare_set plain jpeg-4000x3000
rm -rf "$work/plain"
make_set camera 4000 3000 160 120
compare_set camera jpeg-exif-preview
rm -rf "$work/camera"

# Start-up: one run of each program on a tiny image, many times.
"$maker" --make-jpeg "$work/tiny.jpg" 16 16
"$q" --internal-command quintrel-vfs-pixbuf-thumbnailer-1 16 "$work/tiny.jpg" "$work/tiny.png"
ours=() peers=()
for _ in $(seq 40); do
  s=$(now); "$peer" -s 128 "$work/tiny.png" "$work/peer/tiny.png"; e=$(now); peers+=("$(elapsed "$s" "$e")")
  s=$(now); "$q" --internal-command quintrel-vfs-pixbuf-thumbnailer-1 128 "$work/tiny.png" "$work/peer/tiny2.png" 128
  e=$(now); ours+=("$(elapsed "$s" "$e")")
done
row "thumbnailer-start-up" "${ours[*]}" "${peers[*]}"
