# A PipeWire of its own for a test, with no desktop session and no sound card: a session bus, the
# pipewire daemon and WirePlumber under a runtime folder of their own, and a null sink that takes
# what is played into it. Source this file, then:
#
#   pw_start SINK      start them all, with a null sink named SINK (stereo, 48 kHz), wait until
#                      PipeWire's JACK lists its ports, and export XDG_RUNTIME_DIR and
#                      DBUS_SESSION_BUS_ADDRESS so that clients started after it reach it
#   pw_stop            stop everything pw_start started
#   pw_crash           kill the pipewire daemon alone, at once, as a crash does (WirePlumber and the
#                      bus stay until pw_stop)
#
# pw_stop is safe in an EXIT trap and under set -e: it may run twice, or after a start that failed,
# and keeps $?.
#   trap 'pw_stop' EXIT
#   pw_start nullsink || exit 1

_pw_pids=()
_pw_dir=

pw_start() {
  local sink=$1 tool
  for tool in pipewire wireplumber pw-cli pw-jack dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "pw_start: $tool is not installed (Debian: pipewire pipewire-bin pipewire-jack wireplumber dbus-daemon)" >&2; return 1; }
  done
  _pw_dir=$(mktemp -d)
  chmod 700 "$_pw_dir"
  export XDG_RUNTIME_DIR=$_pw_dir PIPEWIRE_RUNTIME_DIR=$_pw_dir
  unset PIPEWIRE_REMOTE
  dbus-daemon --session --fork --address="unix:path=$_pw_dir/bus" --print-pid=3 3>"$_pw_dir/dbus.pid" || { echo "pw_start: no session bus" >&2; return 1; }
  _pw_pids+=("$(cat "$_pw_dir/dbus.pid")")
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$_pw_dir/bus"
  pipewire >"$_pw_dir/pipewire.log" 2>&1 &
  _pw_pids+=($!)
  local tries=0
  until pw-cli info 0 >/dev/null 2>&1; do
    [ $((tries += 1)) -le 100 ] || { echo "pw_start: pipewire did not start:" >&2; cat "$_pw_dir/pipewire.log" >&2; return 1; }
    sleep 0.1
  done
  wireplumber >"$_pw_dir/wireplumber.log" 2>&1 &
  _pw_pids+=($!)
  pw-cli create-node adapter "{ factory.name=support.null-audio-sink node.name=$sink media.class=Audio/Sink object.linger=true audio.rate=48000 audio.position=[FL FR] }" >/dev/null \
    || { echo "pw_start: cannot make the null sink" >&2; return 1; }
  tries=0
  until pw-jack jack_lsp 2>/dev/null | grep -qx "$sink:playback_FR"; do
    [ $((tries += 1)) -le 100 ] || { echo "pw_start: the sink's ports did not show:" >&2; cat "$_pw_dir/wireplumber.log" >&2; return 1; }
    sleep 0.1
  done
}

pw_crash() {
  [ "${#_pw_pids[@]}" -ge 2 ] && kill -KILL "${_pw_pids[1]}" 2>/dev/null
}

pw_stop() {
  local status=$? pid i
  # The last started first: WirePlumber and PipeWire before the bus they use.
  for ((i = ${#_pw_pids[@]} - 1; i >= 0; i--)); do
    pid=${_pw_pids[$i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  _pw_pids=()
  [ -z "$_pw_dir" ] || rm -rf "$_pw_dir"
  _pw_dir=
  return $status
}
