#!/usr/bin/env bash
# Copy, cross-device move and trash side by side with cp, mv and gio on generated data: one
# 1 GiB file, 20,000 files of 4 KiB (also copied again over an existing copy, every file
# replaced), a move of that tree to another file system (/dev/shm), and trashing 10,000
# files. HOME and XDG_DATA_HOME point into the scratch folder, so no
# real trash is touched.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
[ -x "$VFS" ] || { echo "bench-transfer: $VFS not built" >&2; exit 1; }
work=$(scratch)
other=$(mktemp -d /dev/shm/quintrel-bench-XXXXXX)
trap 'rm -rf "$work" "$other"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share GIO_USE_VFS=local
mkdir -p "$HOME"

# make_4k_tree DIR N: N files of 4 KiB in folders of 100.
make_4k_tree() {
  perl -e '
    my ($dir, $n) = @ARGV;
    my $data = "q" x 4096;
    for my $i (0 .. $n - 1) {
      my $sub = sprintf("%s/d%03d", $dir, $i / 100);
      mkdir $dir; mkdir $sub;
      open(my $f, ">", "$sub/file-$i.dat") or die "$sub: $!";
      print $f $data;
      close $f;
    }' "$1" "$2"
}

head -c 1G < <(yes 'quintrel benchmark data, one line after another') >"$work/big"
make_4k_tree "$work/tree" 20000
make_folder "$work/ten-k" 10000

compare copy-1GiB-vs-cp "rm -f $work/big-copy" "$VFS copy $work/big $work/big-copy" \
  "cp $work/big $work/big-copy"
compare copy-20k-4KiB-vs-cp-r "rm -rf $work/tree-copy" "$VFS copy $work/tree $work/tree-copy" \
  "cp -r $work/tree $work/tree-copy"
# over an existing copy: cp -r writes into the old files, we replace each one whole
mkdir -p "$work/over"
cp -r "$work/tree" "$work/over/tree"
compare replace-20k-4KiB-vs-cp-r ":" "$VFS copy --replace-all $work/tree $work/over" \
  "cp -r $work/tree $work/over"
if [ "$(stat -c %d "$work")" != "$(stat -c %d "$other")" ]; then
  compare move-20k-xdev-vs-mv "rm -rf $other/tree $work/moving; cp -a $work/tree $work/moving" \
    "$VFS move $work/moving $other/tree" "mv $work/moving $other/tree"
else
  echo "bench-transfer: /dev/shm is on the scratch folder's file system; no cross-device move" >&2
fi
if command -v gio >/dev/null; then
  compare trash-10k-vs-gio-trash \
    "rm -rf $XDG_DATA_HOME/Trash $work/to-trash; cp -a $work/ten-k $work/to-trash" \
    "$VFS trash $work/to-trash/*" "gio trash $work/to-trash/*"
fi
