#!/usr/bin/env python3
"""Makes smtp_reply seeds from a real SMTP server (the tests' aiosmtpd
server, on loopback): speaks the dialogue the mail client speaks (EHLO,
AUTH LOGIN or PLAIN when asked, MAIL FROM, two RCPT TO, DATA, the message,
QUIT) and keeps every byte the server sent, written after the target's
flags byte.

    capture_smtp.py OUT_DIR
"""
import base64
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tests", "events", "tools", "smtp_test_server.py")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def capture(out_dir, name, flags):
    port = free_port()
    with tempfile.TemporaryDirectory() as maildir:
        args = ["/usr/bin/python3", SERVER, "--port", str(port), "--maildir", maildir]
        if flags & 1:
            args += ["--user", "nvr", "--password", "secret"]
        server = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            while "READY" not in server.stdout.readline():
                pass
            sock = socket.create_connection(("127.0.0.1", port))
            received = bytearray()
            seen = [0]

            def finals():
                lines = bytes(received).split(b"\r\n")[:-1]
                return sum(1 for l in lines if len(l) < 4 or l[3:4] != b"-")

            def reply():
                while True:
                    if finals() > seen[0]:
                        seen[0] = finals()
                        return
                    data = sock.recv(4096)
                    if not data:
                        return
                    received.extend(data)

            def say(line):
                sock.sendall(line)
                reply()
            reply()
            say(b"EHLO recorder\r\n")
            if flags & 1:
                if flags & 2:
                    say(b"auth PLAIN " + base64.b64encode(b"nvr\0nvr\0secret") + b"\r\n")
                else:
                    say(b"auth LOGIN\r\n")
                    say(base64.b64encode(b"nvr") + b"\r\n")
                    say(base64.b64encode(b"secret") + b"\r\n")
            say(b"MAIL FROM:<nvr@example.com>\r\n")
            say(b"RCPT TO: <ops@example.com>\r\n")
            say(b"RCPT TO: <guard@example.com>\r\n")
            say(b"DATA\r\n")
            say(b"Subject: Motion\r\n\r\nMotion detected.\r\n.\r\n")
            say(b"QUIT\r\n")
            sock.close()
        finally:
            server.stdin.close()
            server.terminate()
            server.wait()
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(bytes([flags]) + bytes(received))
    print(name, len(received), "bytes")


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    capture(out_dir, "aiosmtpd-plain", 0)
    capture(out_dir, "aiosmtpd-login", 1)
    capture(out_dir, "aiosmtpd-auth-plain", 3)


if __name__ == "__main__":
    main()
