#!/usr/bin/python3
"""The baseline of live_fanout_bench: the GStreamer RTSP server with one
shared media factory per camera (/cam0 ... /cam<N-1>), on 127.0.0.1 only,
interleaved TCP only. Each camera's appsrc is fed the benchmark's frames
file at the cameras' pace (the schedule of the benchmark's own server), each
frame stamped as FrameStamp.h stamps it, in front of its picture.

Prints "READY <port>" once it listens; ends when its standard input closes.
Every frame pushed is logged as "<camera> <frame> <fed ns>" to --fed-log.
"""
import argparse
import struct
import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

MARK = b"vigil-live-stamp"
CAPS = "video/x-h264,stream-format=(string)byte-stream,alignment=(string)au"
LAUNCH = (f'( appsrc name=src is-live=true format=time do-timestamp=true max-bytes=20000000 caps="{CAPS}" '
          "! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1 )")


def stamp_unit(camera, frame, ns):
    text = b"c%1d%08x%016x" % (camera % 10, frame & 0xFFFFFFFF, ns)
    return b"\x00\x00\x00\x01\x06\x05" + bytes([len(MARK) + len(text)]) + MARK + text + b"\x80"


def read_frames(path):
    with open(path, "rb") as f:
        data = f.read()
    frames, at = [], 0
    while at + 9 <= len(data):
        length, offset, _key = struct.unpack_from("<IIB", data, at)
        frames.append((data[at + 9:at + 9 + length], offset))
        at += 9 + length
    return frames


class Camera:
    def __init__(self):
        self.lock = threading.Lock()
        self.appsrc = None


def on_configure(_factory, media, camera):
    src = media.get_element().get_by_name_recurse_up("src")
    with camera.lock:
        camera.appsrc = src

    def unprepared(_media):
        with camera.lock:
            camera.appsrc = None

    media.connect("unprepared", unprepared)


def feed(frames, cameras, fps, stop, log):
    """Frame k of camera c is due at start + k/fps + c/(fps*cameras)."""
    period = 1.0 / fps
    start = time.monotonic() + 0.2
    nxt = [0] * len(cameras)
    while not stop.is_set():
        c = min(range(len(cameras)), key=lambda i: nxt[i] * period + period * i / len(cameras))
        due = start + nxt[c] * period + period * c / len(cameras)
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        k = nxt[c]
        nxt[c] += 1
        data, offset = frames[k % len(frames)]
        with cameras[c].lock:
            src = cameras[c].appsrc
        if src is None:
            continue
        ns = time.time_ns()
        src.emit("push-buffer", Gst.Buffer.new_wrapped(data[:offset] + stamp_unit(c, k, ns) + data[offset:]))
        log.write(f"{c} {k} {ns}\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--frames", required=True)
    ap.add_argument("--cameras", type=int, default=9)
    ap.add_argument("--fps", type=int, default=25)
    ap.add_argument("--fed-log", default="/dev/null")
    args = ap.parse_args()

    Gst.init(None)
    frames = read_frames(args.frames)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    mounts = server.get_mount_points()
    cameras = [Camera() for _ in range(args.cameras)]
    for c, camera in enumerate(cameras):
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(LAUNCH)
        factory.set_shared(True)
        factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
        factory.connect("media-configure", on_configure, camera)
        mounts.add_factory(f"/cam{c}", factory)
    if server.attach(None) == 0:
        print("the server cannot listen", file=sys.stderr)
        return 1

    loop = GLib.MainLoop()
    stop = threading.Event()
    log = open(args.fed_log, "w", buffering=1 << 20)
    feeder = threading.Thread(target=feed, args=(frames, cameras, args.fps, stop, log))
    feeder.start()

    def watch_stdin():
        sys.stdin.buffer.read()
        GLib.idle_add(loop.quit)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print(f"READY {args.port}", flush=True)
    loop.run()
    stop.set()
    feeder.join()
    log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
