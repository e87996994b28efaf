#!/usr/bin/env python3
"""A scripted stand-in for the recorder's web server and CGI on loopback.

Usage: fake_pos_cgi.py FOLDER

Prints "port N" once listening. Each connection is served on its own
thread; the n-th (from 0, in order of arrival) is recorded whole (request line, header, body and what
follows the body within a moment) into FOLDER/req.n and answered with the
bytes of FOLDER/reply.n, else FOLDER/reply.COMMAND (the "cmd" of the query),
else a short success page. FOLDER/hold.n holds that connection open for
its number of milliseconds after the reply. Ends when its standard input
closes.
"""
import http.server
import os
import socket
import sys
import threading
import time
import urllib.parse

FOLDER = sys.argv[1]
MAX_BODY = 64 * 1024 * 1024


def page(text):
    return (b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
            b"<html><head><title>Error</title></head><body><H1>" + text + b"</H1></body></html>\n")


DEFAULTS = {
    "pos_download_setting": b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                            b"Content-Type: END_OF_TRANSMISSION\r\nContent-Length: 0\r\n\r\n",
    "pos_upload_setting": page(b"Upload Success!!"),
    "pos_commit_setting": page(b"Commit All Files In Pos Folder Done!! <em>pos.ini</em>"),
}


def read_file(name):
    try:
        with open(os.path.join(FOLDER, name), "rb") as f:
            return f.read()
    except OSError:
        return None


class Tee:
    """Keeps every byte the request parser reads."""

    def __init__(self, f):
        self.f = f
        self.data = bytearray()

    def readline(self, *args):
        d = self.f.readline(*args)
        self.data += d
        return d

    def read(self, *args):
        d = self.f.read(*args)
        self.data += d
        return d

    def read1(self, *args):
        d = self.f.read1(*args)
        self.data += d
        return d

    def close(self):
        self.f.close()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    counter = 0
    lock = threading.Lock()

    def setup(self):
        super().setup()
        self.rfile = Tee(self.rfile)

    def do_POST(self):
        with Handler.lock:
            n = Handler.counter
            Handler.counter += 1
        length = int(self.headers.get("Content-Length", "0") or 0)
        self.rfile.read(min(max(length, 0), MAX_BODY))
        # What the client sends beyond its declared length.
        for wait in (1.0, 0.02):
            self.connection.settimeout(wait)
            try:
                if not self.rfile.read1(16):
                    break
            except (socket.timeout, OSError):
                break
        self.connection.settimeout(None)
        tmp = os.path.join(FOLDER, "req.%d.tmp" % n)
        with open(tmp, "wb") as f:
            f.write(bytes(self.rfile.data))
        os.rename(tmp, os.path.join(FOLDER, "req.%d" % n))
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        command = query.get("cmd", [""])[0]
        reply = read_file("reply.%d" % n)
        if reply is None:
            reply = read_file("reply." + command)
        if reply is None:
            reply = DEFAULTS.get(command, page(b"Your action is not correct!"))
        try:
            self.wfile.write(reply)
            self.wfile.flush()
        except OSError:
            return
        hold = read_file("hold.%d" % n)
        if hold:
            time.sleep(int(hold) / 1000.0)

    def log_message(self, *args):
        pass


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=watch_stdin, daemon=True).start()
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
