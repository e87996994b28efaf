#!/usr/bin/env python3
"""Makes the RTP seeds: ffmpeg streams a second of each payload format to
loopback, this script takes the RTP and RTCP datagrams and writes one seed per
format in the rtp target's layout (SDP, NUL, flags byte, then packets: control
byte, 16-bit length, packet).

    capture_rtp.py OUT_DIR
"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

VIDEO = ["-f", "lavfi", "-i", "testsrc=size=176x144:rate=10", "-t", "1"]
AUDIO8K = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "1"]
AUDIO48K = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1"]

FORMATS = {
    "h264": VIDEO + ["-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "5", "-x264-params", "slice-max-size=400"],
    "jpeg": VIDEO + ["-pix_fmt", "yuvj420p", "-c:v", "mjpeg", "-huffman", "default", "-q:v", "20"],
    "mp4v": VIDEO + ["-c:v", "mpeg4", "-g", "5"],
    "mpv": VIDEO + ["-c:v", "mpeg2video", "-g", "5"],
    "h263p": VIDEO + ["-c:v", "h263p"],
    "aac": AUDIO48K + ["-c:a", "aac", "-b:a", "32k"],
    "pcmu": AUDIO8K + ["-c:a", "pcm_mulaw"],
    "pcma": AUDIO8K + ["-c:a", "pcm_alaw"],
    "l16": AUDIO8K + ["-c:a", "pcm_s16be"],
    "mpa": AUDIO48K + ["-c:a", "mp2"],
    "g726": AUDIO8K + ["-c:a", "g726", "-b:a", "32k"],
}

MAX_PACKETS = 60
MAX_BYTES = 24000


def capture(name, args, out_dir):
    rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rtp.bind(("127.0.0.1", 0))
    port = rtp.getsockname()[1]
    rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        rtcp.bind(("127.0.0.1", port + 1))
    except OSError:
        rtcp = None
    with tempfile.TemporaryDirectory() as tmp:
        sdp_path = os.path.join(tmp, "s.sdp")
        fmt = [] if "-f" in args[args.index("-t"):] else ["-f", "rtp"]
        cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-re"] + args + fmt + \
              ["-sdp_file", sdp_path, "rtp://127.0.0.1:%d?rtcpport=%d" % (port, port + 1)]
        proc = subprocess.Popen(cmd)
        packets = []
        total = 0
        socks = [rtp] + ([rtcp] if rtcp else [])
        for s in socks:
            s.settimeout(0.05)
        deadline = time.time() + 5
        while time.time() < deadline and len(packets) < MAX_PACKETS and total < MAX_BYTES:
            for i, s in enumerate(socks):
                try:
                    data = s.recv(65535)
                except socket.timeout:
                    continue
                packets.append((i, data))
                total += len(data)
            if proc.poll() is not None and not packets:
                break
        proc.kill()
        proc.wait()
        sdp = open(sdp_path, "rb").read() if os.path.exists(sdp_path) else b""
    if not sdp or not packets:
        print("no capture for", name)
        return
    seed = bytearray(sdp + b"\0" + b"\0")
    for channel, data in packets:
        seed += struct.pack(">BH", channel, len(data)) + data
    with open(os.path.join(out_dir, "ffmpeg-" + name), "wb") as f:
        f.write(seed)
    print(name, len(packets), "packets", len(seed), "bytes")


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, args in FORMATS.items():
        capture(name, args, out_dir)


if __name__ == "__main__":
    main()
