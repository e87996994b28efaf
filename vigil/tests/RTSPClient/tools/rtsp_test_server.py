#!/usr/bin/python3
"""A GStreamer RTSP server for the RTSP client tests, on 127.0.0.1 only.

Serves test streams at /h264, /mpeg4, /jpeg, /audio (G.711 mu-law), /aac and
/av (H.264 with G.711 audio), with --file also /file (the H.264 track of that
file, each client from its start), over UDP, interleaved TCP and the HTTP tunnel
(the server takes all three on the one port). Optional Basic and/or Digest
authentication. Sessions time out after --timeout seconds without a request
(or RTCP report), so a client must keep them alive.

With --control-as-mount the stream of each mount is named after the mount
(a=control:track1 at /track1), as cameras that list "trackN" do. With
--acti-block CODEC,MOTION the last packet of each H.264 picture ends with the
44-byte frame block of ACTi cameras (00 00 01 B2, the codec byte at 4, the
motion flags at 18); a line "BLOCK <codec> <motion>" changes them.

With --vivotek-status every video packet carries the header extension of
Vivotek cameras (profile 0x5282: zero padding, then a status element with the
input bits and one motion window); a line "STATUS <inputs> <motion>" on the
standard input sets what the following packets report.

Prints "READY <port>" once it listens (--port 0: a free port, the one
bound named there), then one line per event the tests
look at: "REQUEST <method> <session or ->", "SESSION-NEW <id>",
"SESSION-REMOVED <id>", "STATUS <inputs> <motion>" once a status line is
taken. Ends on SIGTERM or when its standard input closes.
"""
import argparse
import os
import shutil
import signal
import socket
import sys
import tempfile

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

VIDEO = "videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=320,height=240,framerate=25/1"
AUDIO = "audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1"
PIPELINES = {
    "/h264": f"( {VIDEO} ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 "
             "! rtph264pay name=pay0 pt=96 config-interval=1 )",
    # "/mpeg4" plays a file made at start-up (see main): the MPEG-4 encoder
    # stalls on the timestamps a live source restarts with once the server
    # has prepared the media.
    "/jpeg": f"( {VIDEO} ! jpegenc quality=50 ! rtpjpegpay name=pay0 pt=26 )",
    "/audio": f"( {AUDIO} ! mulawenc ! rtppcmupay name=pay0 pt=0 )",
    "/aac": "( audiotestsrc is-live=true ! audio/x-raw,rate=16000,channels=1 ! avenc_aac "
            "! rtpmp4gpay name=pay0 pt=97 )",
    "/av": f"( {VIDEO} ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 "
           f"! rtph264pay name=pay0 pt=96 config-interval=1 {AUDIO} ! mulawenc ! rtppcmupay name=pay1 pt=0 )",
}


def say(text):
    print(text, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--auth", choices=["none", "basic", "digest", "both"], default="none")
    ap.add_argument("--user", default="user")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--timeout", type=int, default=60, help="session time-out in seconds")
    ap.add_argument("--mounts", default="", help="comma-separated mounts to serve (default: all)")
    ap.add_argument("--alias", action="append", default=[],
                    help="NAME=MOUNT: also serve MOUNT's stream at /NAME (repeatable)")
    ap.add_argument("--nagle", action="store_true",
                    help="leave Nagle's wait on, as a stock GStreamer RTSP server sends")
    ap.add_argument("--file", help="an MP4 file whose H.264 track /file serves, each client from its start")
    ap.add_argument("--control-as-mount", action="store_true",
                    help="name each mount's stream after the mount")
    ap.add_argument("--acti-block", default="",
                    help="CODEC,MOTION: end each H.264 picture with the ACTi frame block")
    ap.add_argument("--vivotek-status", action="store_true",
                    help="put the Vivotek status extension on every video packet")
    args = ap.parse_args()

    Gst.init(None)
    workdir = tempfile.mkdtemp(prefix="rtsp_test_server.")
    try:
        return serve(args, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def vivotek_extension(inputs, motion):
    """The header extension: profile, word count, zero padding, status element."""
    bits = [1, 1 if motion else 0]  # the first motion window: on, triggered or not
    bits += [int(b) for b in format(50, "07b")]  # its percentage
    for corner in range(4):
        bits += [int(b) for b in format(100 + corner, "010b")]
    bits += [0, 0, 0]  # two windows off, the closing bit
    user = bytearray((len(bits) + 7) // 8)
    for i, bit in enumerate(bits):
        user[i // 8] |= bit << (7 - i % 8)
    while len(user) % 4:
        user.append(0)
    value = bytearray(20)
    value[8] = inputs & 0x0F
    value[19] = len(user) // 4
    element = bytes([1, len(value) + len(user)]) + bytes(value) + bytes(user)
    data = bytes(2) + element
    data = bytes((4 - len(data) % 4) % 4) + data
    words = len(data) // 4
    return bytes([0x52, 0x82, words >> 8, words & 0xFF]) + data


def make_status_stage(status):
    """A pipeline stage that adds the status extension to each RTP packet."""
    gi.require_version("GstBase", "1.0")
    from gi.repository import GstBase

    class VivotekStatus(GstBase.BaseTransform):
        __gstmetadata__ = ("VivotekStatus", "Filter/Network/RTP", "Vivotek status extension", "vigil tests")
        __gsttemplates__ = (
            Gst.PadTemplate.new("src", Gst.PadDirection.SRC, Gst.PadPresence.ALWAYS,
                                Gst.Caps.from_string("application/x-rtp")),
            Gst.PadTemplate.new("sink", Gst.PadDirection.SINK, Gst.PadPresence.ALWAYS,
                                Gst.Caps.from_string("application/x-rtp")))

        def do_prepare_output_buffer(self, inbuf):
            ok, info = inbuf.map(Gst.MapFlags.READ)
            packet = bytes(info.data)
            inbuf.unmap(info)
            head = 12 + 4 * (packet[0] & 0x0F)
            if packet[0] & 0x10:
                out = inbuf.copy()  # already extended
            else:
                out = Gst.Buffer.new_wrapped(bytes([packet[0] | 0x10]) + packet[1:head] +
                                             vivotek_extension(*status["now"]) + packet[head:])
                out.pts, out.dts, out.duration = inbuf.pts, inbuf.dts, inbuf.duration
            return Gst.FlowReturn.OK, out

        def do_transform(self, inbuf, outbuf):
            return Gst.FlowReturn.OK

    return VivotekStatus


def acti_block(codec, motion):
    block = bytearray(44)
    block[2], block[3], block[4], block[18] = 0x01, 0xB2, codec & 0xFF, motion & 0xFF
    return bytes(block)


def make_block_stage(block):
    """A pipeline stage that ends each marked RTP packet with the ACTi block."""
    gi.require_version("GstBase", "1.0")
    from gi.repository import GstBase

    class ACTiBlock(GstBase.BaseTransform):
        __gstmetadata__ = ("ACTiBlock", "Filter/Network/RTP", "ACTi frame block", "vigil tests")
        __gsttemplates__ = (
            Gst.PadTemplate.new("src", Gst.PadDirection.SRC, Gst.PadPresence.ALWAYS,
                                Gst.Caps.from_string("application/x-rtp")),
            Gst.PadTemplate.new("sink", Gst.PadDirection.SINK, Gst.PadPresence.ALWAYS,
                                Gst.Caps.from_string("application/x-rtp")))

        def do_prepare_output_buffer(self, inbuf):
            ok, info = inbuf.map(Gst.MapFlags.READ)
            packet = bytes(info.data)
            inbuf.unmap(info)
            if packet[1] & 0x80:
                out = Gst.Buffer.new_wrapped(packet + acti_block(*block["now"]))
                out.pts, out.dts, out.duration = inbuf.pts, inbuf.dts, inbuf.duration
            else:
                out = inbuf.copy()
            return Gst.FlowReturn.OK, out

        def do_transform(self, inbuf, outbuf):
            return Gst.FlowReturn.OK

    return ACTiBlock


def make_mpeg4_file(path):
    """Ten seconds of MPEG-4 video in a Matroska file."""
    pipeline = Gst.parse_launch(
        f"videotestsrc num-buffers=250 pattern=ball ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 "
        f"! avenc_mpeg4 gop-size=25 ! matroskamux ! filesink location={path}")
    pipeline.set_state(Gst.State.PLAYING)
    pipeline.get_bus().timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)


def serve(args, workdir):
    wanted = [m for m in args.mounts.split(",") if m] or list(PIPELINES) + ["/mpeg4"]
    pipelines = {m: PIPELINES[m] for m in wanted if m in PIPELINES}
    if "/mpeg4" in wanted:
        mpeg4 = os.path.join(workdir, "mpeg4.mkv")
        make_mpeg4_file(mpeg4)
        pipelines["/mpeg4"] = (f"( filesrc location={mpeg4} ! matroskademux ! mpeg4videoparse "
                               "! rtpmp4vpay name=pay0 pt=96 config-interval=1 )")
    if args.file:
        pipelines["/file"] = (f'( filesrc location="{args.file}" ! qtdemux ! h264parse '
                              '! rtph264pay name=pay0 pt=96 config-interval=-1 )')
    for alias in args.alias:
        name, _, mount = alias.partition("=")
        if mount in pipelines:
            pipelines["/" + name.lstrip("/")] = pipelines[mount]
    status = {"now": (0, 0)}
    stage = make_status_stage(status) if args.vivotek_status else None
    block = {"now": tuple(int(v, 0) for v in args.acti_block.split(","))} if args.acti_block else None
    if block is not None:
        stage = make_block_stage(block)

    class Factory(GstRtspServer.RTSPMediaFactory):
        """The launch line, with the status stage after a video payloader."""
        def __init__(self, launch):
            super().__init__()
            self.launch = launch
            self.set_launch(launch)

        def do_create_element(self, url):
            if "rtph264pay name=pay0" not in self.launch:
                return GstRtspServer.RTSPMediaFactory.do_create_element(self, url)
            inner = self.launch.strip()[1:-1].replace("rtph264pay name=pay0", "rtph264pay name=inner", 1)
            media = Gst.parse_bin_from_description(inner, False)
            tail = stage()
            tail.set_property("name", "pay0")
            media.add(tail)
            media.get_by_name("inner").link(tail)
            return media

    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))

    role = "user"
    if args.auth != "none":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, role)
        methods = 0
        if args.auth in ("basic", "both"):
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
            methods |= GstRtsp.RTSPAuthMethod.BASIC
        if args.auth in ("digest", "both"):
            auth.add_digest(args.user, args.password, token)
            methods |= GstRtsp.RTSPAuthMethod.DIGEST
        auth.set_supported_methods(methods)
        server.set_auth(auth)

    mounts = server.get_mount_points()
    def name_stream(path):
        def configure(factory, media):
            media.get_stream(0).set_control(path.lstrip("/"))
        return configure

    for path, launch in pipelines.items():
        factory = Factory(launch) if stage is not None else GstRtspServer.RTSPMediaFactory()
        if args.control_as_mount:
            factory.connect("media-configure", name_stream(path))
        factory.set_launch(launch)
        factory.set_shared(False)
        factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP | GstRtsp.RTSPLowerTrans.TCP)
        if args.auth != "none":
            factory.add_role_from_structure(Gst.Structure.from_string(
                f"{role}, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")[0])
        mounts.add_factory(path, factory)

    pool = server.get_session_pool()
    pool.connect("session-removed", lambda p, s: say(f"SESSION-REMOVED {s.get_sessionid()}"))

    def on_request(name):
        def handler(client, ctx):
            session = ctx.session.get_sessionid() if ctx.session is not None else "-"
            say(f"REQUEST {name} {session}")
            if name == "SETUP":
                # How the client asked the stream to travel (UDP or interleaved).
                found, transport = ctx.request.get_header_by_name("Transport", 0)
                say(f"TRANSPORT {transport if found == GstRtsp.RTSPResult.OK else '-'}")
        return handler

    def on_client(srv, client):
        def on_new_session(c, session):
            session.set_timeout(args.timeout)
            say(f"SESSION-NEW {session.get_sessionid()}")
        client.connect("new-session", on_new_session)
        # A camera sends each picture as it has it: with Nagle's wait on,
        # a picture's later slices sat behind the client's delayed ACK (40 ms)
        # whenever the earlier ones were still unacknowledged.
        connection = client.get_connection()
        if connection is not None and not args.nagle:
            connection.get_write_socket().set_option(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for sig, name in (("options-request", "OPTIONS"), ("describe-request", "DESCRIBE"),
                          ("setup-request", "SETUP"), ("play-request", "PLAY"),
                          ("get-parameter-request", "GET_PARAMETER"), ("teardown-request", "TEARDOWN")):
            client.connect(sig, on_request(name))

    server.connect("client-connected", on_client)

    if server.attach(None) == 0:
        say("FAILED attach")
        return 1

    # Expired sessions are only dropped when the pool is cleaned.
    GLib.timeout_add(250, lambda: (pool.cleanup(), True)[1])

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: (loop.quit(), False)[1])
    pending = bytearray()

    def on_input(*_):
        try:
            chunk = os.read(sys.stdin.fileno(), 4096)
        except OSError:
            chunk = b""
        if not chunk:
            loop.quit()
            return False
        pending.extend(chunk)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            words = line.decode(errors="replace").split()
            if len(words) == 3 and words[0] == "STATUS":
                status["now"] = (int(words[1]), int(words[2]))
                say(f"STATUS {words[1]} {words[2]}")
            if len(words) == 3 and words[0] == "BLOCK" and block is not None:
                block["now"] = (int(words[1], 0), int(words[2], 0))
                say(f"BLOCK {words[1]} {words[2]}")
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.HUP | GLib.IOCondition.IN | GLib.IOCondition.ERR, on_input)
    # Port 0 binds a free port: the line names the one bound.
    say(f"READY {server.get_bound_port()}")
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
