#!/usr/bin/env python3
"""Makes RTSP seeds from a real GStreamer RTSP server (the tests' server, on
loopback): a client speaks OPTIONS, DESCRIBE (answering a Digest challenge
when --auth asks for one), SETUP interleaved, PLAY, and keeps every byte the
server sent, media included, for a moment. The server's CSeq values become
"@1".."@9" (the rtsp_reply target's placeholders), and the replies are
written as the rtsp_reply seed (flags byte first: OPTIONS first, password
when --auth) and as the rtsp_interleaved seed.

    capture_rtsp.py MOUNT AUTH OUT_NAME CORPUS_ROOT
"""
import hashlib
import os
import re
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tests", "RTSPClient", "tools", "rtsp_test_server.py")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def read_reply(sock, buf):
    while True:
        # Skip interleaved packets in front of a reply.
        while buf[:1] == b"$" and len(buf) >= 4 and len(buf) >= 4 + int.from_bytes(buf[2:4], "big"):
            buf = buf[4 + int.from_bytes(buf[2:4], "big"):]
        end = buf.find(b"\r\n\r\n")
        if buf[:1] != b"$" and end >= 0:
            head = buf[:end + 4]
            m = re.search(rb"Content-Length:\s*(\d+)", head, re.I)
            n = int(m.group(1)) if m else 0
            if len(buf) >= end + 4 + n:
                return head.decode("latin1"), buf[end + 4:end + 4 + n], buf[end + 4 + n:]
        data = sock.recv(65536)
        if not data:
            raise RuntimeError("closed")
        buf += data


def main():
    mount, auth, name, root = sys.argv[1:5]
    port = free_port()
    server = subprocess.Popen(["/usr/bin/python3", SERVER, "--port", str(port), "--auth", auth, "--user", "admin", "--password", "secret", "--mounts", mount],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        while "READY" not in server.stdout.readline():
            pass
        received = bytearray()

        class Recorded:
            def __init__(self, s):
                self.s = s

            def recv(self, n):
                d = self.s.recv(n)
                received.extend(d)
                return d

            def __getattr__(self, name):
                return getattr(self.s, name)
        sock = Recorded(socket.create_connection(("127.0.0.1", port)))
        url = "rtsp://127.0.0.1:%d%s" % (port, mount)
        cseq = [0]
        authline = [""]
        buf = b""

        def request(method, target, extra=""):
            nonlocal buf
            cseq[0] += 1
            text = "%s %s RTSP/1.0\r\nCSeq: %d\r\n%s%s\r\n" % (method, target, cseq[0], extra, authline[0](method, target) if callable(authline[0]) else "")
            sock.sendall(text.encode())
            head, body, buf = read_reply(sock, buf)
            return head, body

        head, _ = request("OPTIONS", url)
        head, body = request("DESCRIBE", url, "Accept: application/sdp\r\n")
        if " 401 " in head.split("\r\n")[0]:
            realm = re.search(r'realm="([^"]*)"', head).group(1)
            nonce = re.search(r'nonce="([^"]*)"', head).group(1)

            def digest(method, target):
                ha1 = hashlib.md5(("admin:%s:secret" % realm).encode()).hexdigest()
                ha2 = hashlib.md5(("%s:%s" % (method, target)).encode()).hexdigest()
                resp = hashlib.md5(("%s:%s:%s" % (ha1, nonce, ha2)).encode()).hexdigest()
                return ('Authorization: Digest username="admin", realm="%s", nonce="%s", uri="%s", '
                        'response="%s"\r\n' % (realm, nonce, target, resp))
            authline[0] = digest
            head, body = request("DESCRIBE", url, "Accept: application/sdp\r\n")
        control = re.findall(rb"a=control:(\S+)", body)
        track = control[-1].decode() if control else ""
        target = track if track.startswith("rtsp:") else url + "/" + track
        head, _ = request("SETUP", target, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n")
        session = re.search(r"Session:\s*([^;\r\n]+)", head).group(1)
        head, _ = request("PLAY", url, "Session: %s\r\nRange: npt=0.000-\r\n" % session)
        sock.settimeout(0.2)
        end = time.time() + 0.6
        while time.time() < end and len(received) < 30000:
            try:
                if not sock.recv(65536):
                    break
            except socket.timeout:
                pass
        sock.close()
    finally:
        server.stdin.close()
        server.terminate()
        server.wait()
    data = bytes(received[:30000])
    data = re.sub(rb"CSeq: (\d)\r\n", lambda m: b"CSeq: @" + m.group(1) + b"\r\n", data)
    # A password was given: the user "admin" with "secret".
    flags = bytes([8 | (16 if auth != "none" else 0)])
    for target, prefix in (("rtsp_reply", flags), ("rtsp_interleaved", b"\x00\xff")):
        os.makedirs(os.path.join(root, target), exist_ok=True)
        with open(os.path.join(root, target, name), "wb") as f:
            f.write(prefix + data)
    print(name, len(data), "bytes")


if __name__ == "__main__":
    main()
