#!/usr/bin/python3
"""A scripted SMTP peer for what a real server will not do, on 127.0.0.1.

Every connection plays the steps of a JSON file, a list of objects:
  {"send": text}                  send text at once
  {"send": text, "bytewise": ms}  one byte at a time, ms apart
  {"parts": [a, b], "gap": ms}    the texts as separate writes, ms apart
  {"line": 1}                     read one line, print "RECV <line>"
  {"data": 1}                     read up to CRLF.CRLF, print "DATA <bytes>"
  {"sleep": ms}
  {"trickle": text, "every": ms}  send text again and again until the peer goes
  {"hold": 1}                     print what comes until the peer goes
  {"close": 1}                    close the connection
  {"record": text, "every": ms}   (TLS) text as one TLS record whose bytes go
                                  out one at a time, ms apart
With --no-accept the port listens (backlog filled by the test) but never
accepts. With --tls-cert/--tls-key the connection is TLS from the first byte,
capped at --tls-max (e.g. 1.1); the outcome prints as "TLS-OK <version>" or
"TLS-FAIL <reason>". Prints "READY <port>" first; ends when stdin closes.
"""
import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time


def say(text):
    print(text, flush=True)


def read_line(conn, buf):
    while b"\n" not in buf[0]:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        buf[0] += chunk
    line, _, rest = buf[0].partition(b"\n")
    buf[0] = rest
    return line.rstrip(b"\r").decode("latin-1")


class TlsOverBio:
    """Server-side TLS through memory buffers, so that a step can put the
    encrypted bytes on the wire as it likes."""

    def __init__(self, raw, ctx):
        self.raw = raw
        self.inc, self.out = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.obj = ctx.wrap_bio(self.inc, self.out, server_side=True)
        while True:
            try:
                self.obj.do_handshake()
                break
            except ssl.SSLWantReadError:
                self.flush()
                self.fill()
        self.flush()

    def version(self):
        return self.obj.version()

    def flush(self):
        data = self.out.read()
        if data:
            self.raw.sendall(data)

    def fill(self):
        data = self.raw.recv(65536)
        if not data:
            raise OSError("closed")
        self.inc.write(data)

    def sendall(self, data):
        self.obj.write(data)
        self.flush()

    def recv(self, n):
        while True:
            try:
                return self.obj.read(n)
            except ssl.SSLWantReadError:
                self.fill()
            except ssl.SSLZeroReturnError:
                return b""

    def record_bytewise(self, data, ms):
        self.obj.write(data)
        for b in self.out.read():
            self.raw.sendall(bytes([b]))
            time.sleep(ms / 1000.0)

    def close(self):
        self.raw.close()


def play(conn, steps):
    buf = [b""]
    for step in steps:
        if "send" in step:
            data = step["send"].encode("latin-1")
            if "bytewise" in step:
                for b in data:
                    conn.sendall(bytes([b]))
                    time.sleep(step["bytewise"] / 1000.0)
            else:
                conn.sendall(data)
        elif "parts" in step:
            for p in step["parts"]:
                conn.sendall(p.encode("latin-1"))
                time.sleep(step.get("gap", 50) / 1000.0)
        elif "line" in step:
            line = read_line(conn, buf)
            if line is None:
                say("EOF")
                return
            say(f"RECV {line}")
        elif "data" in step:
            while b"\r\n.\r\n" not in buf[0]:
                chunk = conn.recv(65536)
                if not chunk:
                    say("EOF")
                    return
                buf[0] += chunk
            data, _, rest = buf[0].partition(b"\r\n.\r\n")
            buf[0] = rest
            say(f"DATA {len(data)}")
        elif "sleep" in step:
            time.sleep(step["sleep"] / 1000.0)
        elif "trickle" in step:
            while True:
                conn.sendall(step["trickle"].encode("latin-1"))
                time.sleep(step.get("every", 100) / 1000.0)
        elif "hold" in step:
            while True:
                line = read_line(conn, buf)
                if line is None:
                    say("EOF")
                    return
                say(f"RECV {line}")
        elif "close" in step:
            say("CLOSED")
            return
        elif "record" in step:
            conn.record_bytewise(step["record"].encode("latin-1"), step.get("every", 100))


def serve(conn, steps, ctx):
    try:
        if ctx is not None:
            try:
                if any("record" in step for step in steps):
                    conn = TlsOverBio(conn, ctx)
                else:
                    conn = ctx.wrap_socket(conn, server_side=True)
                say(f"TLS-OK {conn.version()}")
            except (ssl.SSLError, OSError) as e:
                say(f"TLS-FAIL {e}")
                return
        play(conn, steps)
    except (OSError, ssl.SSLError):
        say("EOF")
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--script")
    ap.add_argument("--no-accept", action="store_true")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--tls-max")
    args = ap.parse_args()
    steps = json.load(open(args.script)) if args.script else []
    ctx = None
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        if args.tls_max == "1.1":
            ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
            ctx.minimum_version = ssl.TLSVersion.TLSv1
            ctx.maximum_version = ssl.TLSVersion.TLSv1_1
    lst = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    lst.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lst.bind(("127.0.0.1", args.port))
    lst.listen(0 if args.no_accept else 8)

    def accept_loop():
        while not args.no_accept:
            conn, _ = lst.accept()
            threading.Thread(target=serve, args=(conn, steps, ctx), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    say(f"READY {args.port}")
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
