# Shell helpers that drive the real client's window on an X display with xdotool, shared by
# scripts/window-screenshots and scripts/hostile-walk. Source it after setting:
#   client  the Tarnik_LMS program        work  a scratch folder
#   out     where screenshots go          pids  an array the caller kills on exit
# Optional: client_log (default $work/client.log), the file the client's output goes to.

window=""
client_pid=""

# Starts the client with HOME set to the given folder and waits for its window.
start_client() { # HOME_DIR
  HOME="$1" "$client" >"${client_log:-$work/client.log}" 2>&1 &
  client_pid=$!
  pids+=("$client_pid")
  for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --name 'Tarnik LMS' 2>/dev/null | head -n1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.2
  done
  sleep 2
}
stop_client() { kill "$client_pid" 2>/dev/null || true; wait "$client_pid" 2>/dev/null || true; }
client_running() { [[ -n "$client_pid" ]] && kill -0 "$client_pid" 2>/dev/null; }
shot() { sleep "${2:-1}"; import -window "$window" "$out/$1.png"; echo "saved $out/$1.png"; }
type_text() { xdotool type --delay 40 "$1"; }
key() { xdotool key --delay 60 "$@"; }
# Clicks at a point of the window, given in window coordinates.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# The x of the sidebar's entries: nine on the right, 248 pixels wide, tiles 54 pixels apart
# from y 139.
sidebar_x() {
  local geometry width
  geometry="$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')"
  width="${geometry%x*}"
  echo $(( width - 16 - 124 ))
}
