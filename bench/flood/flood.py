#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Bound calls timed while strangers dribble request heads.

    bench/flood/flood.py <brivanto binary> [connections] [calls]

Starts `brivanto --browser`, times `calls` bound calls (GetCopyXMP, token in
the header, a new connection each, as a page's fetch may make) on a quiet
server, then again while `connections` connections without a token each
send one header line every second and never end their head. Prints
median, 95th percentile and worst time of each run."""
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def call(port, token):
    body = b"[]"
    req = (
        f"POST /api/call/GetCopyXMP HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
        f"X-Brivanto-Token: {token}\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n"
    ).encode() + body
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(req)
        got = b""
        while chunk := s.recv(65536):
            got += chunk
    took = time.perf_counter() - start
    if not got.startswith(b"HTTP/1.1 200"):
        raise SystemExit(f"call failed: {got[:100]!r}")
    return took


def timed(port, token, n):
    times = sorted(call(port, token) for _ in range(n))
    ms = [t * 1000 for t in times]
    return f"median {statistics.median(ms):.2f} ms, p95 {ms[int(len(ms) * 0.95) - 1]:.2f} ms, worst {ms[-1]:.2f} ms"


def main():
    binary = sys.argv[1]
    conns = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    token = "flood" + os.urandom(8).hex()
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, BRIVANTO_TOKEN=token, HOME=work, XDG_CONFIG_HOME=work + "/config",
                   XDG_CACHE_HOME=work + "/cache", ASAN_OPTIONS="detect_leaks=0")
        app = subprocess.Popen([binary, "--browser", "--no-open", "--port", "0"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = app.stdout.readline()
            if not line.startswith("Brivanto: http://127.0.0.1:"):
                raise SystemExit(f"the program did not start: {line!r}")
            port = int(line.split(":")[3].split("/")[0])
            print(f"load: {os.getloadavg()}")
            print(f"quiet:  {calls} calls: {timed(port, token, calls)}")

            stop = threading.Event()
            flood = []
            for _ in range(conns):
                s = socket.create_connection(("127.0.0.1", port))
                s.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode())
                flood.append(s)

            def dribble():
                while not stop.wait(1.0):
                    for s in flood:
                        try:
                            s.sendall(b"X-Slow: 1\r\n")
                        except OSError:
                            pass

            t = threading.Thread(target=dribble)
            t.start()
            time.sleep(2)  # the flood settles in
            print(f"flood:  {calls} calls while {conns} connections dribble: {timed(port, token, calls)}")
            stop.set()
            t.join()
            for s in flood:
                s.close()
        finally:
            app.terminate()
            app.wait()


main()
