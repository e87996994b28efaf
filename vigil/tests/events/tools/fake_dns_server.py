#!/usr/bin/python3
"""A scripted DNS responder on 127.0.0.1 (UDP) for the MX lookup tests.

Answers the n-th query with the n-th line of --replies (hex bytes; the last
line serves all later queries; an empty line means no answer). Prints
"READY <port>" (the one bound: --port 0 takes a free one), then "QUERY <hex>" per query. Ends when stdin closes.
"""
import argparse
import os
import socket
import sys
import threading


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--replies", required=True)
    args = ap.parse_args()
    replies = [bytes.fromhex(l.strip()) for l in open(args.replies).read().split("\n")]
    if len(replies) > 1 and not replies[-1]:
        replies.pop()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", args.port))

    def serve():
        n = 0
        while True:
            data, peer = s.recvfrom(4096)
            print(f"QUERY {data.hex()}", flush=True)
            reply = replies[min(n, len(replies) - 1)]
            n += 1
            if reply:
                s.sendto(reply, peer)

    threading.Thread(target=serve, daemon=True).start()
    print(f"READY {s.getsockname()[1]}", flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
