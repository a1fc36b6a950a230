"""A TCP proxy on loopback that adds a round trip to every exchange, for benchmarks that read
from a server as if it were far away (the kernel's own shaping, tc netem, is not there on this
machine's kernel).

    python3 bench/delay_proxy.py LISTEN_PORT TARGET_PORT DELAY_MS

Each connection waits DELAY_MS before it is passed on (the handshake's round trip), and every
piece a client sends reaches the server DELAY_MS after it came, in order; answers go back at
once. So each request and its answer take DELAY_MS longer, however many a connection carries,
and requests in flight on other connections wait side by side, as on a real network.
Benchmarks start it as a process of its own (start_proxy) so that its event loop competes with
nothing they do.
"""

import asyncio
import socket
import subprocess
import sys
import time


async def relay(reader, writer, delay):
    """Copies one direction of a connection; each piece leaves delay seconds after it came."""
    queue = asyncio.Queue()

    async def later():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            await asyncio.sleep(max(0.0, due - time.monotonic()))
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(later())
    try:
        while True:
            data = await reader.read(65536)
            queue.put_nowait((time.monotonic() + delay, data or None))
            if not data:
                break
    except ConnectionError:
        queue.put_nowait((0, None))
    await sender


async def serve(listen_port, target_port, delay):
    async def connection(client_reader, client_writer):
        await asyncio.sleep(delay)
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1",
                                                                         target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(relay(client_reader, server_writer, delay),
                             relay(server_reader, client_writer, 0.0),
                             return_exceptions=True)

    server = await asyncio.start_server(connection, "127.0.0.1", listen_port, backlog=1024)
    async with server:
        await server.serve_forever()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def start_proxy(target_port, delay_ms):
    """Starts the proxy in front of target_port; its process and the port it listens on."""
    port = free_port()
    process = subprocess.Popen([sys.executable, __file__, str(port), str(target_port),
                                str(delay_ms)])
    wait_for_port(port)
    return process, port


if __name__ == "__main__":
    listen, target, delay_ms = sys.argv[1:4]
    asyncio.run(serve(int(listen), int(target), float(delay_ms) / 1000))
