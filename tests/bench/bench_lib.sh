# Shell helpers of the benchmark scripts in tests/bench. Source it; the caller keeps an array
# `pids` of the processes it started and kills them on exit.

# 160 s of 1920x1080 H.264 in MPEG-TS (four plays of 40 s, with running timestamps), encoded once
# per build folder; prints its path. Both the client and plain mpv play this file.
bench_full_hd_lesson() { # BUILD_DIR
  local media_dir="$1/bench-media"
  local once="$media_dir/lesson-1080p-40s.ts" long="$media_dir/lesson-1080p-160s.ts"
  mkdir -p "$media_dir"
  if [[ ! -s "$once" ]]; then
    echo "encoding 40 s of 1080p test media (once per build directory)..." >&2
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 \
      -f lavfi -i sine=frequency=440:sample_rate=44100 -t 40 \
      -vf "drawtext=text='%{pts\:hms}':x=(w-tw)/2:y=h-th-40:fontsize=72:fontcolor=white:box=1:boxcolor=black@0.65" \
      -c:v libx264 -preset ultrafast -g 60 -b:v 6M -pix_fmt yuv420p -c:a aac -b:a 128k -f mpegts "$once.part"
    mv "$once.part" "$once"
  fi
  if [[ ! -s "$long" ]]; then
    ffmpeg -hide_banner -loglevel error -y -stream_loop 3 -i "$once" -c copy -f mpegts "$long.part"
    mv "$long.part" "$long"
  fi
  echo "$long"
}

# Uses the X display in BENCH_DISPLAY when the caller shares one, else starts a virtual one
# (1600x1000, as the window scripts use) and exports DISPLAY.
bench_display() {
  if [[ -n "${BENCH_DISPLAY:-}" ]]; then
    export DISPLAY="$BENCH_DISPLAY"
  else
    local display=":$((150 + RANDOM % 200))"
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    export DISPLAY="$display"
  fi
  export QT_QPA_PLATFORM=xcb
}

# A field of /proc/PID/status in KiB (VmRSS, VmHWM); empty when the process is gone.
bench_status_kib() { # PID FIELD
  awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status" 2>/dev/null || true
}

# Processor time (user and system, all threads) a process has used so far, in ms; empty when gone.
bench_cpu_ms() { # PID
  local ticks
  ticks="$(getconf CLK_TCK)"
  # The fields after the command name, which may hold spaces: utime and stime are 12th and 13th.
  sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk -v t="$ticks" '{ printf "%.0f", ($12 + $13) * 1000 / t }' || true
}

bench_mib() { # KIB
  awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'
}

# The MP4 form of the 1080p lesson (the same streams, copied): Haruna takes a file ending in .ts
# for a translation file.
bench_full_hd_lesson_mp4() { # BUILD_DIR
  local ts mp4
  ts="$(bench_full_hd_lesson "$1")"
  mp4="${ts%.ts}.mp4"
  if [[ ! -s "$mp4" ]]; then
    ffmpeg -hide_banner -loglevel error -y -i "$ts" -c copy -movflags +faststart "$mp4.part.mp4"
    mv "$mp4.part.mp4" "$mp4"
  fi
  echo "$mp4"
}

# Plays FILE in an anchor player for PLAY_SECONDS and records its peak resident size and the
# processor time of CPU_SECONDS of playing after a 10 s start as "<NAME>_playing_hwm KiB" and
# "<NAME>_playing_cpu_ms" in BENCH_FIGURES. The command line follows the name and the times.
bench_anchor_player() { # NAME PLAY_SECONDS CPU_SECONDS COMMAND...
  local name="$1" play_seconds="$2" cpu_seconds="$3"
  shift 3
  "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  sleep 10
  local cpu_start cpu_end kib
  cpu_start="$(bench_cpu_ms "$pid")"
  sleep "$cpu_seconds"
  cpu_end="$(bench_cpu_ms "$pid")"
  sleep $((play_seconds > cpu_seconds + 10 ? play_seconds - cpu_seconds - 10 : 0))
  kib="$(bench_status_kib "$pid" VmHWM)"
  if [[ -n "${BENCH_SMAPS_DIR:-}" ]]; then
    mkdir -p "$BENCH_SMAPS_DIR"
    cp "/proc/$pid/smaps" "$BENCH_SMAPS_DIR/$name-playing.smaps" 2>/dev/null || true
  fi
  [[ -n "$kib" && -n "$cpu_end" ]] || { echo "$name ended early:" >&2; tail -n 20 "$work/$name.log" >&2; return 1; }
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$name peak resident (VmHWM): $(bench_mib "$kib") MiB; processor time over ${cpu_seconds} s of" \
    "playing: $((cpu_end - cpu_start)) ms"
  echo "${name}_playing_hwm $kib" >>"$BENCH_FIGURES"
  echo "${name}_playing_cpu_ms $((cpu_end - cpu_start))" >>"$BENCH_FIGURES"
}
