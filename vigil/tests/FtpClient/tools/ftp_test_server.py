#!/usr/bin/python3
"""A pyftpdlib server on 127.0.0.1 for the FTP client and archive tests.

Prints "READY <port>" once it listens, "CMD <line>" for every command it
receives (the PASS argument masked), "STORED <path>" for every upload it
kept and "SPLIT <piece>" for the first piece of every reply it split. Options script its faults: a refused login, refused or broken uploads,
a silent or slow server, odd replies. Ends when standard input closes.
"""
import argparse
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

import logging


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Rule:
    """SUBSTR[:COUNT]: matches paths holding SUBSTR, COUNT times (0: always)."""

    def __init__(self, text):
        self.substr, _, count = text.partition(":")
        self.left = int(count) if count else 0
        self.always = not count

    def take(self, path):
        if self.substr not in path:
            return False
        if self.always:
            return True
        if self.left <= 0:
            return False
        self.left -= 1
        return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", default="nvr")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--anonymous", action="store_true", help="anonymous logins too, same folder and rights")
    ap.add_argument("--refuse-login", action="store_true")
    ap.add_argument("--user-ok", action="store_true", help="USER answers 230")
    ap.add_argument("--refuse-stor", action="append", default=[])
    ap.add_argument("--close-stor", action="append", default=[],
                    help="close both connections after the first data of such an upload")
    ap.add_argument("--stall-stor", action="append", default=[],
                    help="stop reading the data of such an upload")
    ap.add_argument("--silent", action="append", default=[], help="never answer this command")
    ap.add_argument("--multiline-banner", action="store_true")
    ap.add_argument("--pasv-no-paren", action="store_true")
    ap.add_argument("--split-replies", action="store_true",
                    help="send each reply in two pieces, 200 ms apart")
    ap.add_argument("--split-at", default="3",
                    help="the first piece's length (below 0: all but that many bytes);"
                    " a list (1,-2) is taken in turn, reply by reply")
    ap.add_argument("--split-pause", type=float, default=0.2, help="seconds between the pieces")
    ap.add_argument("--split-only", help="split only the replies to this command")
    ap.add_argument("--masquerade", help="name this address in PASV replies")
    ap.add_argument("--endless-banner", action="store_true", help="a greeting whose lines never end")
    ap.add_argument("--trickle-banner", type=float, default=0,
                    help="an endless greeting, one byte every this many seconds")
    args = ap.parse_args()
    logging.basicConfig(level=logging.WARNING)

    refuse = [Rule(r) for r in args.refuse_stor]
    close = [Rule(r) for r in args.close_stor]
    stall = [Rule(r) for r in args.stall_stor]
    silent = {c.upper() for c in args.silent}
    split_at = [int(n) for n in args.split_at.split(",")]
    splits = [0]

    class ScriptedDTP(DTPHandler):
        # The command channel decides, per upload, what its data connection does.
        def readable(self):
            if getattr(self.cmd_channel, "_stall_next", False) and self.receive:
                return False
            return DTPHandler.readable(self)

        def handle_read(self):
            DTPHandler.handle_read(self)
            if getattr(self.cmd_channel, "_close_next", False):
                say("CLOSED mid-transfer")
                cmd = self.cmd_channel
                self.close()
                cmd.close()

        handle_read_event = handle_read

    class Scripted(FTPHandler):
        dtp_handler = ScriptedDTP
        banner = "vigil test server ready"

        def handle(self):
            say("CONN")
            if args.endless_banner or args.trickle_banner:
                self.on_connect()
                self._endless(0)
                return
            if args.multiline_banner:
                self.push("220-first line of the greeting\r\n220-second line\r\n")
            FTPHandler.handle(self)

        def _endless(self, sent):
            if self._closed or self._closing:
                return
            text = "220-the greeting goes on\r\n"
            if args.trickle_banner:
                FTPHandler.push(self, text[sent % len(text)])
                self.ioloop.call_later(args.trickle_banner, self._endless, sent + 1)
            else:
                FTPHandler.push(self, text * 64)
                self.ioloop.call_later(0.005, self._endless, sent + 1)

        def pre_process_command(self, line, cmd, arg):
            say("CMD " + ("PASS ****" if cmd == "PASS" else line))
            self._answering = cmd
            if cmd in silent:
                return
            if cmd == "USER" and args.user_ok:
                self.username = arg
                self.authenticated = True
                self.respond("230 Welcome without a password.")
                self.fs = self.abstracted_fs(self.authorizer.get_home_dir(args.user), self)
                return
            if cmd == "PASS" and args.refuse_login:
                self.respond("530 Login incorrect.")
                return
            if cmd == "PASV" and args.pasv_no_paren:
                self.respond("227 Entering Passive Mode 127,0,0,1,1,1")
                return
            if cmd == "STOR":
                if any(r.take(arg) for r in refuse):
                    self.respond("550 Not allowed.")
                    return
                self._close_next = any(r.take(arg) for r in close)
                self._stall_next = any(r.take(arg) for r in stall)
            FTPHandler.pre_process_command(self, line, cmd, arg)

        def push(self, s):
            split = args.split_replies and len(s) > 4
            if args.split_only:
                split = split and getattr(self, "_answering", None) == args.split_only.upper()
            if split:
                # Each piece goes out at once (push sends what it can); the
                # pause holds the loop, so nothing overtakes the rest.
                at = split_at[splits[0] % len(split_at)]
                splits[0] += 1
                FTPHandler.push(self, s[:at])
                say("SPLIT %r" % s[:at])
                time.sleep(args.split_pause)
                FTPHandler.push(self, s[at:])
                return
            FTPHandler.push(self, s)

        def on_file_received(self, file):
            say("STORED " + os.path.relpath(file, args.root))

    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    if args.anonymous:
        import warnings
        warnings.simplefilter("ignore")  # write rights for anonymous are on purpose
        auth.add_anonymous(args.root, perm="elradfmwMT")
    Scripted.authorizer = auth
    Scripted.passive_ports = None
    if args.masquerade:
        Scripted.masquerade_address = args.masquerade
    server = FTPServer((args.host, args.port), Scripted)
    server.max_cons = 64
    say("READY %d" % server.address[1])

    def stop_on_eof():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_on_eof, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
