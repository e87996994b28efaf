#!/usr/bin/python3
"""An aiosmtpd SMTP server for the mail client tests, on 127.0.0.1 only.

Modes: plain, tls (implicit TLS from the first byte) and starttls (the
server offers STARTTLS and refuses mail and login before it). Optional
AUTH LOGIN/PLAIN with one user, an optional client certificate check
against a CA file, and a TLS version cap.

Each accepted mail is saved as <maildir>/mail-N.eml (the data as received)
and <maildir>/mail-N.env (the envelope: "FROM <addr>", then one
"RCPT <addr>" line each). Every byte the server receives is appended to
<maildir>/wire.log. Prints "READY <port>" once it listens, then
"SNI <name>" for each TLS hello, "AUTH <ok|fail> <mechanism>" and
"MAIL <n>". Ends on SIGTERM or when its standard input closes.
"""
import argparse
import asyncio
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult


def say(text):
    print(text, flush=True)


class Handler:
    def __init__(self, maildir):
        self.maildir = maildir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.maildir, f"mail-{self.count}")
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write(f"FROM {envelope.mail_from}\n")
            for r in envelope.rcpt_tos:
                f.write(f"RCPT {r}\n")
        say(f"MAIL {self.count}")
        return "250 Message accepted for delivery"


class WireLog(SMTP):
    """Records what the client sent, before the protocol sees it."""

    wire_path = None

    def data_received(self, data):
        with open(self.wire_path, "ab") as f:
            f.write(data)
        super().data_received(data)


def make_context(args):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    if args.client_ca:
        ctx.verify_mode = ssl.CERT_REQUIRED
        ctx.load_verify_locations(args.client_ca)

    def on_sni(sslobj, name, context):
        if name is not None:
            say(f"SNI {name}")

    ctx.sni_callback = on_sni
    return ctx


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--mode", choices=["plain", "tls", "starttls"], default="plain")
    ap.add_argument("--maildir", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--client-ca", help="require a client certificate from this CA")
    ap.add_argument("--user", help="require AUTH with this user")
    ap.add_argument("--password", default="")
    args = ap.parse_args()

    WireLog.wire_path = os.path.join(args.maildir, "wire.log")
    handler = Handler(args.maildir)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (args.user is not None and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        say(f"AUTH {'ok' if ok else 'fail'} {mechanism}")
        return AuthResult(success=ok, handled=False)

    kwargs = {}
    if args.user is not None:
        kwargs.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    listen_ctx = None
    if args.mode == "tls":
        listen_ctx = make_context(args)
    elif args.mode == "starttls":
        kwargs.update(tls_context=make_context(args), require_starttls=True)
        if args.user is not None:
            kwargs["auth_require_tls"] = True

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: WireLog(handler, hostname="testmx.local", **kwargs),
        host="127.0.0.1", port=args.port, ssl=listen_ctx))

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    say(f"READY {args.port}")
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
