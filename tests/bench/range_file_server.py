#!/usr/bin/env python3
"""Serves one media file over plain HTTP with byte ranges, on loopback, for the benchmarks' anchor:
libmpv reading the lesson straight, as a player without the client's proxy would.

Usage: range_file_server.py FILE   Prints "listening on PORT" once ready; stops when its standard
input closes.
"""

import http.server
import os
import re
import sys
import threading

RANGE = re.compile(r"bytes=(\d+)-(\d*)")


def handler_for(path):
    size = os.path.getsize(path)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def head(self):
            match = RANGE.search(self.headers.get("Range", ""))
            first, last = 0, size - 1
            if match:
                first = int(match.group(1))
                if match.group(2):
                    last = min(int(match.group(2)), size - 1)
            if first >= size or last < first:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            self.send_response(206 if match else 200)
            if match:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Type", "video/mp2t")
            self.send_header("Content-Length", str(last - first + 1))
            self.end_headers()
            return first, last

        def do_HEAD(self):
            self.head()

        def do_GET(self):
            span = self.head()
            if span is None:
                return
            first, last = span
            with open(path, "rb") as media:
                media.seek(first)
                left = last - first + 1
                try:
                    while left > 0:
                        chunk = media.read(min(left, 64 * 1024))
                        if not chunk:
                            break
                        self.wfile.write(chunk)
                        left -= len(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    pass

    return Handler


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for(sys.argv[1]))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("listening on %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
