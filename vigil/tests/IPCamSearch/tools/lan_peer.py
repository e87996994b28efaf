#!/usr/bin/env python3
"""Cameras on the peer side of the search tests' namespace pair.

Usage: lan_peer.py CONFIG.json

CONFIG:
  "ssdp":  [{"from": ip, "reply": text}]   answers to each M-SEARCH, sent
           unicast to the searcher from that address ("%LOC%" lines as given)
  "http":  {path: body}                    description server on port 8080
  "http_hex": {path: hex bytes}             the same for bodies that are no UTF-8
  "udp":   [{"port": n, "prefix": hex, "replies": [{"from": ip, "to": ip,
            "port": n, "hex": bytes, "delay_ms": n}]}]
           datagrams to a port that start with prefix get those replies
  "tftp":  {"page/reg": value}             register reads on port 69 (the block
                                            is sent again after its ACK)

Prints READY once listening, then one line per event:
  RECV <port> <length> <sender> <first 16 bytes in hex>
  FETCH <path> <client>
  TFTP <file name> <client>
Standard input: "SEND <from> <to> <port> <hex>" sends one datagram; end of
input ends the script.
"""
import json
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GROUP = "239.255.255.250"
out_lock = threading.Lock()


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def send(src, dst, port, data, delay_ms=0):
    if delay_ms:
        time.sleep(delay_ms / 1000.0)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((src, 0))
    s.sendto(data, (dst, port))
    s.close()


handlers = {}


def udp_listener(port, handler, group=None):
    handlers.setdefault(port, []).append(handler)
    if len(handlers[port]) > 1:
        return  # one socket per port: a unicast datagram reaches only one
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("", port))
    if group:
        mreq = struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton("0.0.0.0"))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)

    def loop():
        while True:
            data, addr = s.recvfrom(65535)
            say("RECV %d %d %s %s" % (port, len(data), addr[0], data[:16].hex()))
            for h in handlers[port]:
                h(data, addr)

    threading.Thread(target=loop, daemon=True).start()


def main():
    cfg = json.load(open(sys.argv[1]))
    own = {"10.77.0.2", "10.77.0.3"}

    def ssdp(data, addr):
        if addr[0] in own or not data.startswith(b"M-SEARCH"):
            return
        for dev in cfg.get("ssdp", []):
            threading.Thread(target=send, args=(dev["from"], addr[0], addr[1], dev["reply"].encode(),
                                                dev.get("delay_ms", 0)), daemon=True).start()

    if "ssdp" in cfg:
        udp_listener(1900, ssdp, GROUP)

    for rule in cfg.get("udp", []):
        def handler(data, addr, rule=rule):
            if addr[0] in own or not data.startswith(bytes.fromhex(rule.get("prefix", ""))):
                return
            for r in rule["replies"]:
                to = r.get("to", addr[0])
                port = r.get("port", addr[1])
                threading.Thread(target=send, args=(r["from"], to, port, bytes.fromhex(r["hex"]),
                                                    r.get("delay_ms", 0)), daemon=True).start()
        udp_listener(rule["port"], handler)

    if "tftp" in cfg:
        regs = cfg["tftp"]

        def tftp(data, addr):
            if len(data) < 4 or data[1] != 1:
                return
            name = data[2:].split(b"\0")[0].decode()
            say("TFTP %s %s" % (name, addr[0]))
            page = name.split("page=")[1].split(";")[0]
            reg = name.split("reg=")[1].split(";")[0]
            value = regs.get("%s/%s" % (page, reg))
            if value is None:
                return
            threading.Thread(target=answer, args=(value, addr), daemon=True).start()

        def answer(value, addr):
            # The block, then once more after its ACK: the cameras' extra
            # datagram, which the client waits for.
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(("10.77.0.3", 0))
            s.settimeout(1.0)
            for _ in range(2):
                s.sendto(b"\0\3\0\1" + struct.pack(">H", value), addr)
                try:
                    s.recvfrom(16)
                except OSError:
                    break
            s.close()

        udp_listener(69, tftp)

    if "http" in cfg or "http_hex" in cfg:
        pages = {k: v.encode() for k, v in cfg.get("http", {}).items()}
        pages.update({k: bytes.fromhex(v) for k, v in cfg.get("http_hex", {}).items()})

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                say("FETCH %s %s" % (self.path, self.client_address[0]))
                body = pages.get(self.path)
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = ThreadingHTTPServer(("", 8080), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()

    say("READY lan_peer")
    for line in sys.stdin:
        parts = line.split()
        if len(parts) == 5 and parts[0] == "SEND":
            send(parts[1], parts[2], int(parts[3]), bytes.fromhex(parts[4]))
            say("SENT %s" % parts[2])


if __name__ == "__main__":
    main()
