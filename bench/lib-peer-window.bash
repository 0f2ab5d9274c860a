# Window benchmarks beside a peer file manager (sourced by bench/window.sh and other window
# benchmarks, not run by run-all): a private X server when there is none, the peer installed
# for the benchmark alone, and one program started on a folder and watched from outside until
# its window shows and it has gone quiet.
#
#   peer_window_display              DISPLAY set (a private Xvfb when unset); stopped on exit
#   peer_window_install              the peer (pcmanfm) present, installed with apt if missing
#   peer_window_home DIR             a fresh HOME with its XDG folders below DIR
#   peer_window_start TITLE CMD...   starts CMD with HOME=$PW_HOME, waits for a window whose
#                                    name begins with TITLE, then for CPU to stop moving;
#                                    sets PW_PID, PW_WIN, PW_WALL (s), PW_CPU (s), PW_RSS (KiB)
#   peer_window_quiet                waits again until PW_PID is quiet; sets PW_CPU_SPENT (s)
#                                    used since the last call of start or quiet
#   peer_window_stop                 ends PW_PID

PW_QUIET_MS=${PW_QUIET_MS:-600}   # no CPU tick for this long counts as quiet
PW_TIMEOUT=${PW_TIMEOUT:-600}     # seconds a load may take before the run is given up
PW_TICK=$(getconf CLK_TCK)

peer_window_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  command -v Xvfb >/dev/null || { echo "no DISPLAY and no Xvfb" >&2; return 1; }
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
  PW_XVFB=$!
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
}

peer_window_cleanup() {
  [ -n "${PW_PID:-}" ] && kill "$PW_PID" 2>/dev/null || true
  [ -n "${PW_XVFB:-}" ] && kill "$PW_XVFB" 2>/dev/null
  return 0
}

peer_window_install() {
  command -v pcmanfm >/dev/null && return 0
  local sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing the peer (pcmanfm) for this benchmark" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    pcmanfm >/dev/null 2>&1 || $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    pcmanfm >/dev/null || return 1
  command -v pcmanfm >/dev/null
}

peer_window_home() {
  PW_HOME=$1
  rm -rf "$PW_HOME"
  mkdir -p "$PW_HOME"/{.config,.local/share,.cache,run}
  chmod 700 "$PW_HOME/run"
}

# utime + stime of a process in clock ticks (threads included).
pw_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null; }
pw_now_ns() { date +%s%N; }

# Waits until PW_PID has used no CPU for PW_QUIET_MS; sets PW_QUIET_AT (ns of its last tick).
pw_wait_quiet() {
  local last now t idle_since deadline
  last=$(pw_ticks "$PW_PID")
  PW_QUIET_AT=$(pw_now_ns)
  idle_since=$PW_QUIET_AT
  deadline=$((PW_QUIET_AT + PW_TIMEOUT * 1000000000))
  while :; do
    sleep 0.02
    t=$(pw_ticks "$PW_PID") || return 1
    [ -z "$t" ] && return 1
    now=$(pw_now_ns)
    if [ "$t" != "$last" ]; then
      last=$t
      PW_QUIET_AT=$now
      idle_since=$now
    elif (((now - idle_since) / 1000000 >= PW_QUIET_MS)); then
      return 0
    fi
    ((now < deadline)) || { echo "still busy after ${PW_TIMEOUT}s" >&2; return 1; }
  done
}

peer_window_start() {
  local title=$1 start
  shift
  start=$(pw_now_ns)
  env HOME="$PW_HOME" XDG_CONFIG_HOME="$PW_HOME/.config" XDG_DATA_HOME="$PW_HOME/.local/share" \
    XDG_CACHE_HOME="$PW_HOME/.cache" XDG_RUNTIME_DIR="$PW_HOME/run" \
    NO_AT_BRIDGE=1 "$@" >/dev/null 2>&1 &
  PW_PID=$!
  PW_WIN=
  local deadline=$((start + PW_TIMEOUT * 1000000000))
  while [ -z "$PW_WIN" ]; do
    kill -0 "$PW_PID" 2>/dev/null || { echo "$1 ended before its window showed" >&2; return 1; }
    PW_WIN=$(xdotool search --onlyvisible --pid "$PW_PID" --name "^$title" 2>/dev/null | head -n1)
    [ -n "$PW_WIN" ] && break
    (($(pw_now_ns) < deadline)) || { echo "no window $title" >&2; return 1; }
    sleep 0.02
  done
  pw_wait_quiet || return 1
  PW_WALL=$(awk -v a="$start" -v b="$PW_QUIET_AT" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  PW_LAST_TICKS=$(pw_ticks "$PW_PID")
  PW_CPU=$(awk -v t="$PW_LAST_TICKS" -v hz="$PW_TICK" 'BEGIN { printf "%.4f", t / hz }')
  PW_RSS=$(awk '/^VmHWM:/ { print $2 }' "/proc/$PW_PID/status")
}

peer_window_quiet() {
  pw_wait_quiet || return 1
  local t
  t=$(pw_ticks "$PW_PID")
  PW_CPU_SPENT=$(awk -v a="$PW_LAST_TICKS" -v b="$t" -v hz="$PW_TICK" \
    'BEGIN { printf "%.4f", (b - a) / hz }')
  PW_LAST_TICKS=$t
}

peer_window_stop() {
  [ -n "${PW_PID:-}" ] || return 0
  kill "$PW_PID" 2>/dev/null
  wait "$PW_PID" 2>/dev/null || true
  PW_PID=
}
