# Shared helpers of the side-by-side benchmark scripts (sourced, not run by run-all).
# QUINTREL_BUILD is the build folder; RUNS the number of timed runs of each command.

VFS=${QUINTREL_BUILD:-build}/stage/bin/quintrel-vfs
RUNS=${RUNS:-7}

# Seconds (with nanoseconds) one run of "$@" takes; output is discarded.
time_once() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' 
}

median() { sort -g | awk '{ a[NR] = $1 } END { printf "%.4f\n", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# compare NAME SETUP QUINTREL-CMD PEER-CMD: runs SETUP (untimed, may be ":") before each
# run, alternates the two commands, prints "NAME quintrel-median peer-median ratio".
compare() {
  local name=$1 setup=$2 ours=$3 peer=$4 q=() p=() i
  eval "$setup"; eval "$ours" >/dev/null 2>&1; eval "$setup"; eval "$peer" >/dev/null 2>&1  # warm up
  for ((i = 0; i < RUNS; i++)); do
    eval "$setup"; q+=("$(time_once bash -c "$ours")")
    eval "$setup"; p+=("$(time_once bash -c "$peer")")
  done
  local qm pm
  qm=$(printf '%s\n' "${q[@]}" | median)
  pm=$(printf '%s\n' "${p[@]}" | median)
  awk -v n="$name" -v q="$qm" -v p="$pm" 'BEGIN { printf "%s %s %s %.2f\n", n, q, p, q / p }' 
}

# make_folder DIR N: N files with realistic names and small contents in one folder.
make_folder() {
  mkdir -p "$1"
  perl -e '
    my ($dir, $n) = @ARGV;
    my @kinds = ("IMG_%05d.jpg", "report-%d.pdf", "notes %d.txt", "src_%d.c", "track%d.mp3",
                 "page%d.html", "data-%d.csv", "archive%d.tar.gz", "script%d.sh", "README%d");
    for my $i (0 .. $n - 1) {
      my $name = sprintf($kinds[$i % @kinds], $i);
      open(my $f, ">", "$dir/$name") or die "$dir/$name: $!";
      print $f "x" x ($i % 300);
      close $f;
    }' "$1" "$2"
}

# make_tree DIR N: about N entries in nested folders of 100 files each.
make_tree() {
  local dir=$1 n=$2 i
  for ((i = 0; i < n / 101; i++)); do
    make_folder "$dir/d$((i / 50))/s$i" 100
  done
}

scratch() { mktemp -d "${TMPDIR:-/tmp}/quintrel-bench-XXXXXX"; }
