#!/usr/bin/env python3
"""A slow and unreliable link for tests and benchmarks.

A TCP forwarder on loopback placed in front of one local server: every byte crosses a link with
a bandwidth shared by all connections (each direction its own), a one-way delay in each direction
(so a round trip costs twice the delay) and outages that the caller starts and ends:

  lost     open connections deliver nothing and new ones are accepted but never answered; when
           the link comes back they carry on, as TCP does after its retransmissions
  refused  open connections are reset and new ones are refused until the link comes back

TLS passes through untouched. It listens on loopback only, forwards to loopback only, and stops
by itself when its standard input closes (its parent went away) or after --lifetime seconds.

Usage: link_shaper.py --target PORT [--target-host localhost] [--port 0] [--rate-kbit 0]
                      [--delay-ms 0] [--queue-ms 300] [--lifetime 3600]
Prints "listening on PORT" once ready. Commands on standard input, one per line, each answered
with one line on standard output:
  lost | refused | up | rate KBIT | delay MS | stats
"stats" answers "stats connections=N bytes_down=N bytes_up=N".
"""

import argparse
import asyncio
import ipaddress
import socket
import struct
import sys

CHUNK = 8 * 1024


class Direction:
    """One direction of the link: a queue of bytes drained at the link's rate, then delayed."""

    def __init__(self, rate_kbit, delay_ms, queue_ms):
        self.rate_bps = rate_kbit * 1000
        self.delay = delay_ms / 1000
        self.queue = queue_ms / 1000
        self.free_at = 0.0
        self.bytes = 0

    def backlog(self, now):
        return max(0.0, self.free_at - now) if self.rate_bps else 0.0

    def reserve(self, size, now):
        """The time at which `size` bytes sent now reach the other end."""
        self.bytes += size
        if not self.rate_bps:
            return now + self.delay
        self.free_at = max(now, self.free_at) + size * 8 / self.rate_bps
        return self.free_at + self.delay


class Link:
    def __init__(self, args):
        self.args = args
        self.down = Direction(args.rate_kbit, args.delay_ms, args.queue_ms)  # server to client
        self.up_dir = Direction(args.rate_kbit, args.delay_ms, args.queue_ms)  # client to server
        self.available = asyncio.Event()
        self.available.set()
        self.state = "up"
        self.connections = set()
        self.opened = 0
        self.servers = []
        self.port = args.port

    async def listen(self):
        first = await asyncio.start_server(self.accept, "127.0.0.1", self.port)
        self.port = first.sockets[0].getsockname()[1]
        self.servers = [first]
        try:  # localhost may resolve to ::1 first
            self.servers.append(await asyncio.start_server(self.accept, "::1", self.port))
        except OSError:
            pass

    def stop_listening(self):
        for server in self.servers:
            server.close()
        self.servers = []

    async def accept(self, client_reader, client_writer):
        self.opened += 1
        connection = Connection(self, client_reader, client_writer)
        self.connections.add(connection)
        try:
            await connection.run()
        except (asyncio.CancelledError, ConnectionError, OSError):
            pass  # the link stopped, or the connection was reset
        finally:
            self.connections.discard(connection)

    async def set_state(self, state):
        if state == self.state:
            return
        previous, self.state = self.state, state
        if state == "up":
            if previous == "refused":
                await self.listen()
            self.available.set()
            return
        self.available.clear()
        if state == "refused":
            self.stop_listening()
            for connection in list(self.connections):
                connection.reset()
        elif previous == "refused":
            await self.listen()


class Connection:
    def __init__(self, link, client_reader, client_writer):
        self.link = link
        self.client = (client_reader, client_writer)
        self.server = None
        self.tasks = []

    async def run(self):
        await self.link.available.wait()  # a lost link accepts and stays silent
        # The handshake a real link makes the client wait for: its first bytes leave one round trip late.
        await asyncio.sleep(2 * self.link.up_dir.delay)
        try:
            self.server = await asyncio.open_connection(self.link.args.target_host, self.link.args.target)
        except OSError:
            self.reset()
            return
        self.tasks = [
            asyncio.ensure_future(self.relay(self.client[0], self.server[1], self.link.up_dir)),
            asyncio.ensure_future(self.relay(self.server[0], self.client[1], self.link.down)),
        ]
        await asyncio.gather(*self.tasks, return_exceptions=True)
        for _, writer in (self.client, self.server):
            writer.close()

    async def relay(self, reader, writer, direction):
        loop = asyncio.get_running_loop()
        deliveries = asyncio.Queue()
        sender = asyncio.ensure_future(self.deliver(deliveries, writer))
        try:
            while True:
                await self.link.available.wait()
                # A bounded router queue: reading stops while the link has more than its queue waiting.
                backlog = direction.backlog(loop.time())
                if backlog > direction.queue:
                    await asyncio.sleep(backlog - direction.queue)
                    continue
                data = await reader.read(CHUNK)
                if not data:
                    break
                deliveries.put_nowait((direction.reserve(len(data), loop.time()), data))
        except (ConnectionError, OSError):
            pass
        deliveries.put_nowait((0.0, None))
        await sender

    async def deliver(self, deliveries, writer):
        loop = asyncio.get_running_loop()
        try:
            while True:
                at, data = await deliveries.get()
                if data is None:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                wait = at - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                await self.link.available.wait()
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass

    def reset(self):
        """Closes both sides with a TCP reset, as a link that refuses does."""
        for pair in (self.client, self.server):
            if pair is None:
                continue
            writer = pair[1]
            sock = writer.get_extra_info("socket")
            if sock is not None:
                try:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                except OSError:
                    pass
            writer.transport.abort()
        for task in self.tasks:
            task.cancel()


def loopback_only(host):
    try:
        infos = socket.getaddrinfo(host, None)
    except OSError:
        return False
    return bool(infos) and all(ipaddress.ip_address(info[4][0]).is_loopback for info in infos)


async def control(link):
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            return
        words = line.decode().split()
        if not words:
            continue
        command = words[0]
        if command in ("lost", "refused", "up"):
            await link.set_state(command)
            answer = "ok " + command
        elif command in ("rate", "delay") and len(words) == 2 and words[1].isdigit():
            value = int(words[1])
            for direction in (link.down, link.up_dir):
                if command == "rate":
                    direction.rate_bps = value * 1000
                else:
                    direction.delay = value / 1000
            answer = "ok " + command
        elif command == "stats":
            answer = "stats connections=%d bytes_down=%d bytes_up=%d" % (link.opened, link.down.bytes, link.up_dir.bytes)
        else:
            answer = "error unknown command"
        print(answer, flush=True)


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", type=int, required=True, help="port of the server behind the link")
    parser.add_argument("--target-host", default="localhost")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: any free port)")
    parser.add_argument("--rate-kbit", type=int, default=0, help="bandwidth of each direction (0: unlimited)")
    parser.add_argument("--delay-ms", type=int, default=0, help="one-way delay")
    parser.add_argument("--queue-ms", type=int, default=300, help="how much the link queues before it stops reading")
    parser.add_argument("--lifetime", type=int, default=3600, help="seconds before the link stops by itself")
    args = parser.parse_args()
    if not loopback_only(args.target_host):
        sys.exit("link_shaper: the target must be on loopback")

    link = Link(args)
    await link.listen()
    print("listening on %d" % link.port, flush=True)
    controller = asyncio.ensure_future(control(link))
    await asyncio.wait([controller], timeout=args.lifetime)
    link.stop_listening()
    for connection in list(link.connections):
        connection.reset()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
