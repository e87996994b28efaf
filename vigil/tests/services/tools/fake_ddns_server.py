#!/usr/bin/python3
"""The dynamic-DNS services of the updater tests, on one loopback address.

An HTTP/1.0 server (http.server): "/" answers as a public-IP check service,
"/nic/update" and "/api/autodns.cfm" as the update interfaces of the two
providers. With --silent it accepts connections and never answers.

Prints "READY <port>", then for every request "REQUEST <request line>", one
"HEADER <name>: <value>" per header line in the order received, and "END".
Lines on standard input change the answers: "CHECK <body>" the check
service's body, "REPLY <body>" the update interfaces' body. Ends when
standard input closes.
"""
import argparse
import http.server
import os
import sys
import threading

lock = threading.Lock()
answers = {}


def say(*lines):
    with lock:
        for line in lines:
            print(line)
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        say(f"REQUEST {self.requestline}",
            *[f"HEADER {name}: {value}" for name, value in self.headers.raw_items()],
            "END")
        if self.path.startswith("/nic/update") or self.path.startswith("/api/autodns.cfm"):
            body = answers["reply"]
        else:
            body = answers["check"]
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Silent(http.server.BaseHTTPRequestHandler):
    def handle(self):
        say("ACCEPTED")
        # Until the client gives up and closes.
        self.rfile.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bind", default="127.0.0.2")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--check-body", default="<html><body>Current IP Address: 10.99.0.9</body></html>")
    ap.add_argument("--update-reply", default="good 10.99.0.9")
    ap.add_argument("--silent", action="store_true")
    args = ap.parse_args()
    answers["check"] = args.check_body
    answers["reply"] = args.update_reply
    server = http.server.ThreadingHTTPServer((args.bind, args.port), Silent if args.silent else Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    say(f"READY {server.server_address[1]}")
    for line in sys.stdin:
        word, _, text = line.rstrip("\n").partition(" ")
        if word == "CHECK":
            answers["check"] = text
        elif word == "REPLY":
            answers["reply"] = text
        say(f"SET {word}")
    os._exit(0)


if __name__ == "__main__":
    main()
