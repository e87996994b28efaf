#!/usr/bin/python3
"""A point-of-sale serial box on loopback: a data listener and a heartbeat
listener on port 5300 of one 127.x.y.z address of its own.

The address is chosen at random (never 127.0.0.1) until both listeners bind,
so boxes of tests that run at once do not meet. Prints "READY <address>
<data port>". Every accepted connection prints "ACCEPT DATA <n>" or "ACCEPT
BEAT <n>" (n counts from 1), its end "EOF DATA <n>" / "EOF BEAT <n>", and
any byte the recorder sends "GOT DATA <hex>" / "GOT BEAT <hex>".

Standard input is the timeline, one step a line, run in order; each step
prints its acknowledgement when done:
  SAY <hex>        the bytes on the newest data connection   -> "SAID <n>"
  FLOOD <n> <size> n writes of size bytes "F", no pause      -> "FLOODED <n>"
  BEAT <ms>        a heartbeat byte every ms (0: none)       -> "BEAT <ms>"
  WAIT <ms>        pause the timeline                         -> "WAITED <ms>"
  CLOSE DATA|BEAT  close the newest connection of that kind   -> "CLOSED <kind>"
  STOP DATA|BEAT   close that listener and its connections    -> "STOPPED <kind>"
  START DATA|BEAT  listen again where a stopped listener was  -> "STARTED <kind>"
Ends when standard input closes.
"""
import argparse
import random
import socket
import sys
import threading
import time

HEARTBEAT_PORT = 5300
# Room for every connect of a test's burst (200 quick ones at most): on a
# loaded machine this accept thread falls well over a hundred behind, and
# a full queue drops a connect as no real box does at this pace, which then
# fails its wait (1 s in the tests, the kernel's first retry of it).
BACKLOG = 1024
lock = threading.Lock()


def say(line):
    with lock:
        print(line)
        sys.stdout.flush()


class Side:
    """One listener and its connections."""

    def __init__(self, kind, listener):
        self.kind = kind
        self.listener = listener
        self.where = listener.getsockname()
        self.conns = []
        self.count = 0
        self.cond = threading.Condition()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        mine = self.listener
        while True:
            try:
                conn, _ = mine.accept()
            except OSError:
                return
            with self.cond:
                # A stop that came while this connection was being taken
                # has already closed the others: this one must not outlive it.
                if mine is not self.listener:
                    shut(conn)
                    return
                self.count += 1
                n = self.count
                self.conns.append(conn)
                self.cond.notify_all()
            say(f"ACCEPT {self.kind} {n}")
            threading.Thread(target=self.read, args=(conn, n), daemon=True).start()

    def read(self, conn, n):
        while True:
            try:
                data = conn.recv(4096)
            except OSError:
                data = b""
            if not data:
                say(f"EOF {self.kind} {n}")
                return
            say(f"GOT {self.kind} {data.hex()}")

    # A client's connect completes before this side's accept thread has
    # taken the connection, so the timeline waits for it a while.
    def newest(self, wait=5.0):
        with self.cond:
            self.cond.wait_for(lambda: self.conns, timeout=wait)
            return self.conns[-1] if self.conns else None

    def close_newest(self):
        with self.cond:
            self.cond.wait_for(lambda: self.conns, timeout=5.0)
            conn = self.conns.pop() if self.conns else None
        if conn:
            shut(conn)

    def start(self):
        sock = listener()
        sock.bind(self.where)
        sock.listen(BACKLOG)
        with self.cond:
            self.listener = sock
        threading.Thread(target=self.accept, daemon=True).start()

    def stop(self):
        with self.cond:
            old, self.listener = self.listener, None
            conns, self.conns = self.conns, []
        shut(old)
        for c in conns:
            shut(c)


def shut(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


def listener():
    # Accepted connections inherit the flag, so a listener can come back
    # while they linger after a stop.
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    return sock


def bind_pair():
    for _ in range(200):
        addr = f"127.{random.randint(1, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"
        beat = listener()
        try:
            beat.bind((addr, HEARTBEAT_PORT))
        except OSError:
            beat.close()
            continue
        data = listener()
        data.bind((addr, 0))
        beat.listen(BACKLOG)
        data.listen(BACKLOG)
        return addr, data, beat
    raise SystemExit("no free loopback address for port 5300")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--beat-ms", type=int, default=200)
    args = ap.parse_args()
    addr, data_listener, beat_listener = bind_pair()
    data = Side("DATA", data_listener)
    beat = Side("BEAT", beat_listener)
    beat_ms = [args.beat_ms]

    def heartbeat():
        while True:
            ms = beat_ms[0]
            time.sleep((ms if ms > 0 else 20) / 1000.0)
            conn = beat.newest(wait=0)
            if ms > 0 and conn:
                try:
                    conn.send(b"\x01")
                except OSError:
                    pass

    threading.Thread(target=heartbeat, daemon=True).start()
    say(f"READY {addr} {data_listener.getsockname()[1]}")
    sides = {"DATA": data, "BEAT": beat}
    for line in sys.stdin:
        word, _, rest = line.strip().partition(" ")
        if word == "SAY":
            payload = bytes.fromhex(rest)
            conn = data.newest()
            sent = 0
            if conn:
                try:
                    conn.sendall(payload)
                    sent = len(payload)
                except OSError:
                    pass
            say(f"SAID {sent}")
        elif word == "FLOOD":
            n, size = (int(x) for x in rest.split())
            conn = data.newest()
            done = 0
            for _ in range(n):
                try:
                    conn.sendall(b"F" * size)
                    done += 1
                except (OSError, AttributeError):
                    break
            say(f"FLOODED {done}")
        elif word == "BEAT":
            beat_ms[0] = int(rest)
            say(f"BEAT {rest}")
        elif word == "WAIT":
            time.sleep(int(rest) / 1000.0)
            say(f"WAITED {rest}")
        elif word == "CLOSE":
            sides[rest].close_newest()
            say(f"CLOSED {rest}")
        elif word == "STOP":
            sides[rest].stop()
            say(f"STOPPED {rest}")
        elif word == "START":
            sides[rest].start()
            say(f"STARTED {rest}")


if __name__ == "__main__":
    main()
