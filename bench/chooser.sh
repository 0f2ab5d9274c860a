#!/usr/bin/env bash
# The Open With dialog's model on a system of 1,000 applications, side by side with gio
# listing the applications of the same type: a whole run of each (start, read, list, end),
# and, in one process, the time until the model is filled with the longest the main loop
# waited meanwhile (the dialog must answer input while its list loads).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/timing.bash"
BENCH=${QUINTREL_BUILD:-build}/bench/bench-chooser
[ -x "$BENCH" ] || { echo "chooser: $BENCH not built" >&2; exit 1; }
command -v gio >/dev/null || { echo "chooser: gio is not installed" >&2; exit 1; }
work=$(scratch)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :97 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
  export DISPLAY=:97
  sleep 1
fi

# 1,000 desktop files in the user's and the system's folders, half of them for the type,
# some in vendor folders; the rest for other types.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_DIRS=$work/sys XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_DATA_HOME/applications/vendor" "$work/sys/applications" "$XDG_CONFIG_HOME"
cp -r /usr/share/mime "$work/sys/mime"
perl -e '
  my ($user, $sys) = @ARGV;
  for my $i (0 .. 999) {
    my $dir = $i % 3 == 0 ? $sys : ($i % 7 == 0 ? "$user/vendor" : $user);
    my $type = $i % 2 ? "text/plain;text/x-csrc;" : "image/png;application/pdf;";
    open(my $f, ">", "$dir/app$i.desktop") or die "$dir/app$i.desktop: $!";
    print $f "[Desktop Entry]\nType=Application\nName=Application $i\nComment=number $i\n",
             "Exec=/bin/true --app $i %F\nIcon=app$i\nMimeType=$type\nCategories=Utility;\n";
    close $f;
  }' "$XDG_DATA_HOME/applications" "$work/sys/applications"
update-desktop-database "$XDG_DATA_HOME/applications"
update-desktop-database "$work/sys/applications"

compare chooser-fill-1000-vs-gio-mime : "$BENCH --fill text/plain" "gio mime text/plain"
read -r filled stall rows < <("$BENCH" --stall text/plain "$RUNS")
listed=$(gio mime text/plain | grep -c '^	' || true)
echo "(in one process: $rows rows filled after ${filled} s; longest wait of the main loop ${stall} s;"
echo " gio lists $listed lines of applications for the type: recommended and registered)"
