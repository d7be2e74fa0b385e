# Shell helpers that drive the real client's window on an X display with xdotool, shared by
# scripts/window-screenshots and scripts/hostile-walk. Source it after setting:
#   client  the Tarnik_LMS program        work  a scratch folder
#   out     where screenshots go          pids  an array the caller kills on exit
# Optional: client_log (default $work/client.log), the file the client's output goes to.

window=""
window_lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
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
# Slowly: xdotool maps a spare key for each letter outside the keyboard map (Persian), and a fast
# typist loses letters while the server catches up.
type_text() { xdotool type --delay 120 "$1"; }
key() { xdotool key --delay 60 "$@"; }
# Clicks at a point of the window, given in window coordinates.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# Controls found by name. start_accessibility_bus (before start_client) gives the client a session
# bus of its own with the accessibility bus on it, so the window's controls can be found by their
# names in its accessibility tree, as a screen reader finds them, wherever the layout puts them.
# The client then behaves as under a screen reader (the player's control bar stays shown).
start_accessibility_bus() {
  local address
  address="$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/dbus.pid")"
  pids+=("$(cat "$work/dbus.pid")")
  export DBUS_SESSION_BUS_ADDRESS="$address" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  # A Secret Service whose login keyring is made and unlocked, as on a student's desktop: the
  # client keeps its vault key there, and a keyring made on first use would ask for a password.
  if command -v gnome-keyring-daemon >/dev/null; then
    mkdir -p "$work/keyring"
    printf 'walk' | XDG_DATA_HOME="$work/keyring" gnome-keyring-daemon --foreground --unlock \
      --components=secrets >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
      sleep 0.1
    done
  fi
}
# The middle ("X Y", window coordinates) of the control named NAME, waiting up to 10 s for it;
# atspi-find.py's options pass through (--prefix, --role ROLE, --nth N).
control_at() { # NAME [OPTIONS]
  local at=""
  for _ in $(seq 1 50); do
    at="$(/usr/bin/python3 "$window_lib/atspi-find.py" "$@" 2>/dev/null)" && break
    sleep 0.2
  done
  [[ -n "$at" ]] || { echo "error: no control named '$1' in the window" >&2; return 1; }
  echo "$at"
}
# Whether a control named NAME shows now, without waiting for it.
control_shown() { # NAME [OPTIONS]
  /usr/bin/python3 "$window_lib/atspi-find.py" "$@" >/dev/null 2>&1
}
click_control() { # NAME [OPTIONS]
  local at
  at="$(control_at "$@")" || return 1
  # shellcheck disable=SC2086 # "X Y"
  click $at
}
# The sidebar's entries, top to bottom, and a press on one by its label (the support entry may add
# its unread mark to its name).
# shellcheck disable=SC2034 # read by the scripts that source this
sidebar_labels=("فهرست دوره‌ها" "دوره‌های من" "پرداخت‌ها و صورت‌حساب" "نشان‌ها" "یادداشت‌ها" "جلسات آنلاین"
                "پشتیبانی" "عملکرد من" "تنظیمات")
nav() { click_control "$1" --prefix; }
# Presses Tab until the control named NAME has the keyboard focus (at most 40 times), as a student
# who works from the keyboard moves through the page.
tab_to() { # NAME [OPTIONS]
  for _ in $(seq 1 40); do
    control_shown "$@" --focused && return 0
    xdotool key Tab
    sleep 0.15
  done
  echo "error: Tab does not reach '$1'" >&2
  return 1
}
# Turns the mouse wheel over a point until the control named NAME is in view (at most 30 notches).
scroll_to_control() { # X Y NAME [OPTIONS]
  local x="$1" y="$2"
  shift 2
  for _ in $(seq 1 30); do
    control_shown "$@" && return 0
    xdotool mousemove --window "$window" "$x" "$y" click 5
    sleep 0.15
  done
  echo "error: '$1' did not scroll into view" >&2
  return 1
}

# A PulseAudio server of this run whose default microphone hears a 440 Hz tone, as the voice tests'
# (tests/voice/AudioServer.cpp): a null sink playing the tone, a source over its monitor, and a
# listener that keeps that source running. Clients started after it use it, and nothing else.
start_audio_server() {
  local dir="$work/pa"
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=lms_speaker rate=44100 channels=1
load-module module-sine sink=lms_speaker frequency=440
load-module module-remap-source master=lms_speaker.monitor source_name=lms_microphone channels=1
load-module module-null-sink sink_name=lms_drain rate=44100 channels=1
load-module module-loopback source=lms_microphone sink=lms_drain latency_msec=50
set-default-sink lms_speaker
set-default-source lms_microphone
PA
  XDG_RUNTIME_DIR="$dir/run" PULSE_RUNTIME_PATH="$dir/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disable-shm=yes --use-pid-file=no --log-target="file:$dir/server.log" -F "$dir/server.pa" \
    >/dev/null 2>"$dir/server.err" &
  pids+=($!)
  for _ in $(seq 1 150); do [[ -S "$dir/native" ]] && break; sleep 0.1; done
  [[ -S "$dir/native" ]] || { echo "error: pulseaudio did not start; see $dir" >&2; return 1; }
  export PULSE_SERVER="unix:$dir/native" PULSE_RUNTIME_PATH="$dir/run" XDG_RUNTIME_DIR="$dir/run"
}
