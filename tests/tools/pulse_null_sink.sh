#!/usr/bin/env bash
# A private PulseAudio server with one null sink ("spk", 48 kHz stereo) and no hardware, for tests
# and benchmarks that must hear what the game plays. Everything lives in a fresh mode-700 folder that
# serves as XDG_RUNTIME_DIR and HOME; the server is stopped by its PID and the folder removed.
#
#   pulse_null_sink.sh run -- COMMAND [ARG...]
#       Starts a server, runs COMMAND with the environment below, stops the server; exits with
#       COMMAND's status.
#   eval "$(pulse_null_sink.sh start)"   ...   pulse_null_sink.sh stop "$MOGURA_PULSE_DIR"
#       Starts a server that outlives the script and prints the assignments a client needs.
#
# Client environment: XDG_RUNTIME_DIR, HOME, PULSE_SERVER, PULSE_SINK, SDL_AUDIODRIVER=pulseaudio,
# MOGURA_PULSE_SINK (the sink's name; record "$MOGURA_PULSE_SINK.monitor"), MOGURA_PULSE_DIR and
# MOGURA_PULSE_PID.
set -euo pipefail

sink_name=spk

usage() {
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# Starts the server in a new folder; sets dir and pid.
start_server() {
  for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "pulse_null_sink: $tool is missing (Debian packages pulseaudio, pulseaudio-utils)" >&2; exit 1; }
  done
  # Sound servers' addresses cannot hold blanks: fall back to /tmp when TMPDIR has any.
  local parent=${TMPDIR:-/tmp}
  case "$parent" in *[[:space:]]*) parent=/tmp ;; esac
  dir=$(mktemp -d "$parent/mogura-pulse.XXXXXX")
  chmod 700 "$dir"
  mkdir -m 700 "$dir/home"
  client_environment > "$dir/env"
  mapfile -t client_vars < "$dir/env"
  (
    export XDG_RUNTIME_DIR="$dir" HOME="$dir/home"
    unset PULSE_SERVER PULSE_SINK DBUS_SESSION_BUS_ADDRESS
    exec setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=false \
      --disallow-exit --log-target=stderr \
      -L "module-null-sink sink_name=$sink_name rate=48000 channels=2" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse/native" \
      -L module-always-sink
  ) </dev/null >"$dir/server.log" 2>&1 &
  pid=$!
  echo "$pid" > "$dir/pid"
  local tries
  for tries in $(seq 100); do
    if env "${client_vars[@]}" pactl info >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "pulse_null_sink: the server did not start; its log:" >&2
  cat "$dir/server.log" >&2 || true
  stop_server "$dir"
  exit 1
}

client_environment() {
  printf '%s\n' "XDG_RUNTIME_DIR=$dir" "HOME=$dir/home" "PULSE_SERVER=unix:$dir/pulse/native" \
    "PULSE_SINK=$sink_name" "SDL_AUDIODRIVER=pulseaudio" "MOGURA_PULSE_SINK=$sink_name" "MOGURA_PULSE_DIR=$dir"
}

stop_server() {
  local folder=$1 server_pid
  [ -f "$folder/pid" ] || { echo "pulse_null_sink: no server in $folder" >&2; return 1; }
  server_pid=$(cat "$folder/pid")
  if kill "$server_pid" 2>/dev/null; then
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$server_pid" 2>/dev/null || true
  fi
  rm -rf -- "$folder"
}

case "${1:-}" in
  run)
    shift
    [ "${1:-}" = "--" ] && shift
    [ $# -gt 0 ] || usage
    start_server
    trap 'stop_server "$dir"' EXIT
    trap 'exit 130' INT TERM
    status=0
    env "${client_vars[@]}" MOGURA_PULSE_PID="$pid" "$@" || status=$?
    exit "$status"
    ;;
  start)
    start_server
    while IFS= read -r assignment; do printf 'export %q\n' "$assignment"; done < "$dir/env"
    printf 'export MOGURA_PULSE_PID=%q\n' "$pid"
    ;;
  stop)
    [ $# -eq 2 ] || usage
    stop_server "$2"
    ;;
  *)
    usage
    ;;
esac
