#!/usr/bin/env bash
# Listing, deep count, delete and recursive chmod side by side with the standard tools on
# generated folders; also how listing grows from 10,000 to 100,000 entries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
[ -x "$VFS" ] || { echo "bench-file-ops: $VFS not built" >&2; exit 1; }
work=$(scratch)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT

make_folder "$work/list100k" 100000
make_folder "$work/list10k" 10000
make_tree "$work/tree200k" 200000
make_tree "$work/master100k" 100000

compare list-100k-vs-find : "$VFS list --all $work/list100k" \
  "find $work/list100k -mindepth 1 -maxdepth 1 -printf '%f\t%y\t%s\t%m\t%T@\n'"
if command -v gio >/dev/null; then
  compare list-100k-vs-gio : "$VFS list --all $work/list100k" \
    "gio list -a standard::name,standard::type,standard::size,unix::mode,time::modified,standard::content-type $work/list100k"
fi
compare list-100k-vs-10k : "$VFS list --all $work/list100k" "$VFS list --all $work/list10k"
compare count-200k-vs-du : "$VFS count $work/tree200k" "du -s --apparent-size $work/tree200k"
compare delete-100k-vs-rm "rm -rf $work/copy; cp -al $work/master100k $work/copy" \
  "$VFS delete $work/copy" "rm -rf $work/copy"
compare chmod-R-100k-vs-chmod : "$VFS chmod -R g+w $work/master100k" \
  "chmod -R g-w $work/master100k"
