#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets (the captured ones come from
capture_rtp.py and capture_rtsp.py): the shapes the tests use, in each
target's input layout. Run from anywhere:

    make_seeds.py CORPUS_ROOT
"""
import os
import shutil
import struct
import sys

ROOT = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(ROOT, "..", "..", ".."))


def put(corpus, target, name, data):
    d = os.path.join(corpus, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def chunk(data):
    if isinstance(data, str):
        data = data.encode("latin1")
    return struct.pack(">H", len(data)) + data


def rtp(seq, ts=0, pt=96, marker=False, payload=b"", ext=None, pad=0, ssrc=0x11223344):
    b0 = 0x80 | (0x20 if pad else 0) | (0x10 if ext is not None else 0)
    out = struct.pack(">BBHII", b0, (0x80 if marker else 0) | pt, seq & 0xFFFF, ts, ssrc)
    if ext is not None:
        out += struct.pack(">HH", 0xABAC, len(ext) // 4) + ext
    out += payload
    if pad:
        out += b"\0" * (pad - 1) + bytes([pad])
    return out


def packets(items, flags=0):
    """items: (control byte, packet)"""
    out = bytes([flags])
    for control, data in items:
        out += bytes([control]) + chunk(data)
    return out


def sdp(media_lines):
    return ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\na=control:*\r\n" + media_lines).encode()


def http_seeds(c):
    ok = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"
    challenge = ('HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm="cam", nonce="n0nce", '
                 'qop="auth,auth-int"\r\n\r\n')
    cases = {
        "op0-204": (0, 0, 0, "HTTP/1.1 204 No Content\r\n\r\n", ""),
        "op1-doc-follows": (1, 0, 0, "HTTP/1.0 200 Document follows\n\nbody", ""),
        "op2-sized": (2, 1, 4, ok, ""),
        "op3-code": (3, 0, 8, "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", ""),
        "op4-session": (4, 0, 64, ok, ""),
        "op5-undef": (5, 0, 0, "HTTP/1.0 200 OK\r\n\r\n" + "x" * 300, ""),
        "op6-pixord": (6, 0, 0, "HTTP/1.0 200 OK\r\n\r\nvalue=1", ""),
        "op7-timeout": (7, 0, 2, "HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n0123456789abcdefghij", ""),
        "op7-unbounded": (7, 4, 200, "HTTP/1.0 200 OK\r\n\r\nroot.Image.I0=1\r\n", ""),
        "op8-post": (8, 0, 0, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<ok/>", ""),
        "op9-put": (9, 1, 0, "HTTP/1.1 200 OK\r\n\r\n<ResponseStatus/>", ""),
        "op10-put17": (10, 0, 30, "HTTP/1.1 200 OK\r\n", ""),
        "op11-cookie": (11, 2, 0, "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n\r\nok", ""),
        "op12-digest": (12, 1, 0, challenge, "HTTP/1.1 200 OK\r\n\r\n"),
        "op13-digest-read": (13, 0, 100, challenge, "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nsecret page"),
        "op1-short-body": (1, 0, 0, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\nshort", ""),
    }
    for name, (op, flags, size, first, second) in cases.items():
        put(c, "http_response", name, bytes([op, flags, size]) + chunk(first) + second.encode())

    heads = {
        "qop-list": challenge,
        "rfc2617": ('HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm="testrealm@host.com", qop="auth", '
                    'nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41"\r\n\r\n'),
        "no-qop": 'RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nWWW-Authenticate: Digest realm="x", nonce="n"\r\n\r\n',
        "basic-then-digest": ('RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm="cam"\r\n'
                              'WWW-Authenticate: Digest realm="cam", nonce="abc", algorithm=MD5\r\n\r\n'),
        "unterminated": 'WWW-Authenticate: Digest realm="unterminated, nonce=n, qop=auth\r\n\r\n',
        "unquoted": 'WWW-Authenticate: Digest realm=x, nonce="n", qop="auth"\r\n\r\n',
        "sha256": 'WWW-Authenticate: Digest realm="x", nonce="n", algorithm=SHA-256, qop="auth"\r\n\r\n',
    }
    for name, text in heads.items():
        put(c, "http_digest", name, b"\0" + text.encode())
        put(c, "http_digest", name + "-value", b"\x01" + text.split("WWW-Authenticate: ", 1)[-1].encode())


H264_SDP = ("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
            "a=fmtp:96 packetization-mode=1;profile-level-id=42001e;"
            "sprop-parameter-sets=Z0IAHpWoLQSZ,aM48gA==\r\na=control:track1\r\n")


def rtsp_seeds(c):
    sdp_body = sdp(H264_SDP).decode()
    session = ("RTSP/1.0 200 OK\r\nCSeq: @1\r\nContent-Type: application/sdp\r\nContent-Length: %d\r\n\r\n%s"
               "RTSP/1.0 200 OK\r\nCSeq: @2\r\nSession: 4711;timeout=30\r\n"
               "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"
               "$\x00\x00\x0c\x80\x60\x00\x01\x00\x00\x00\x00\x11\x22\x33\x44"
               "RTSP/1.0 200 OK\r\nCSeq: @3\r\nSession: 4711\r\nScale: 1.0\r\n\r\n"
               "$\x00\x00\x0e\x80\xe0\x00\x02\x00\x00\x00\x00\x11\x22\x33\x44\x65\x88"
               "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n"
               "$\x01\x00\x08\x80\xc9\x00\x01\x11\x22\x33\x44") % (len(sdp_body), sdp_body)
    put(c, "rtsp_reply", "session", b"\0" + session.encode("latin1"))
    put(c, "rtsp_reply", "session-lf", b"\x01" + session.replace("\r\n", "\n").encode("latin1"))
    udp = session.replace("RTP/AVP/TCP;unicast;interleaved=0-1",
                          "RTP/AVP;unicast;client_port=6970-6971;server_port=5000-5001;source=127.0.0.1")
    put(c, "rtsp_reply", "session-udp-transport", b"\x02" + udp.encode("latin1"))
    put(c, "rtsp_reply", "parameter", b"\x20\x40" + session.replace(
        "RTSP/1.0 200 OK\r\nCSeq: @3\r\nSession: 4711\r\nScale: 1.0\r\n\r\n",
        "RTSP/1.0 200 OK\r\nCSeq: @3\r\nContent-Length: 5\r\n\r\n12.50"
        "RTSP/1.0 200 OK\r\nCSeq: @4\r\nSession: 4711\r\n\r\n").encode("latin1"))
    for name, text in {
        "no-cseq": "RTSP/1.0 200 OK\r\n\r\n",
        "negative-length": "RTSP/1.0 200 OK\r\nCSeq: @1\r\nContent-Length: -5\r\n\r\n",
        "huge-length": "RTSP/1.0 200 OK\r\nCSeq: @1\r\nContent-Length: 99999999999\r\n\r\n",
        "no-code": "RTSP/1.0 OK\r\nCSeq: @1\r\n\r\n",
        "late-reply-first": "RTSP/1.0 200 OK\r\nCSeq: 0\r\n\r\nRTSP/1.0 404 Not Found\r\nCSeq: @1\r\n\r\n",
        "options-public": "RTSP/1.0 200 OK\r\nCSeq: @1\r\nPublic: OPTIONS, DESCRIBE, SETUP\r\n\r\n",
    }.items():
        put(c, "rtsp_reply", name, b"\x08" + text.encode())
        put(c, "rtsp_interleaved", name, b"\x02\xff" + text.replace("@1", "1").encode())
    put(c, "rtsp_interleaved", "background", b"\x00\xff" + session.replace("@", "").encode("latin1"))
    put(c, "rtsp_interleaved", "small-buffer", b"\x02\x01" + session.replace("@", "").encode("latin1"))


def sdp_seeds(c):
    media = {
        "h264": H264_SDP,
        "av": H264_SDP + "m=audio 0 RTP/AVP 0\r\na=control:track2\r\n",
        "amr": "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 AMR/8000/1\r\na=fmtp:97 octet-align=1\r\n",
        "amr-wb": "m=audio 0 RTP/AVP 98\r\na=rtpmap:98 AMR-WB/16000\r\n",
        "aac-hbr": ("m=audio 0 RTP/AVP 96\r\na=rtpmap:96 mpeg4-generic/16000/1\r\na=fmtp:96 streamtype=5;"
                    "profile-level-id=15;mode=AAC-hbr;config=1408;sizelength=13;indexlength=3;"
                    "indexdeltalength=3\r\n"),
        "latm": "m=audio 0 RTP/AVP 96\r\na=rtpmap:96 MP4A-LATM/16000/1\r\na=fmtp:96 cpresent=0;config=400028103fc0\r\n",
        "mp4v": ("m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 profile-level-id=1;"
                 "config=000001B001000001B58913000001000000012000C48D8800CD3204709443000001B24C61766335382E3534\r\n"),
        "jpeg-size": "m=video 0 RTP/AVP 26\r\na=x-dimensions:640,480\r\na=framerate:25\r\nc=IN IP4 0.0.0.0\r\n",
        "multicast": "c=IN IP4 239.1.2.3/16\r\nm=video 5000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n",
        "ssm": "a=source-filter: incl IN IP4 232.1.1.1 10.0.0.1\r\nm=video 0 RTP/AVP 26\r\n",
        "metadata": "m=application 0 RTP/AVP 107\r\na=rtpmap:107 GT.METADATA/90000\r\na=range:npt=0-12.5\r\n",
        "udp": "m=video 0 UDP 33\r\n",
        "unsupported": "m=audio 0 RTP/AVP 12\r\na=rtpmap:12 QCELP/8000\r\n",
    }
    for name, m in media.items():
        put(c, "sdp", name, sdp(m))
    return media


def rtp_seeds(c, media):
    h264 = sdp(H264_SDP) + b"\0"
    nal_idr = b"\x65" + bytes(range(40))
    fu = [b"\x7c\x85" + bytes(30), b"\x7c\x05" + bytes(30), b"\x7c\x45" + bytes(10)]
    stap = b"\x78" + struct.pack(">H", 4) + b"\x67\x42\x00\x1e" + struct.pack(">H", 2) + b"\x68\xce"
    put(c, "rtp", "h264-stap-fu", h264 + packets([(0, rtp(1, 0, payload=stap)), (0, rtp(2, 0, payload=fu[0])),
                                                  (0, rtp(3, 0, payload=fu[1])), (2, rtp(4, 0, marker=True, payload=fu[2])),
                                                  (0, rtp(5, 3000, marker=True, payload=nal_idr))]))
    put(c, "rtp", "h264-reordered", h264 + packets([(0, rtp(12, 0, payload=fu[1])), (0, rtp(11, 0, payload=fu[0])),
                                                    (0, rtp(14, 3000, marker=True, payload=nal_idr)),
                                                    (255, rtp(13, 0, marker=True, payload=fu[2]))]))
    put(c, "rtp", "h264-ext-padding", h264 + packets([(0, rtp(1, 0, payload=nal_idr, ext=bytes(8), pad=4)),
                                                      (0, rtp(2, 0, payload=nal_idr, ext=bytes(400))),
                                                      (0, rtp(3, 0, payload=nal_idr, pad=200))], flags=8 | 16))
    put(c, "rtp", "h264-ext-small-buffer", h264 + packets([(0, rtp(1, 0, payload=nal_idr, ext=bytes(64)))],
                                                          flags=4 | 8 | 2))
    amr = sdp(media["amr"]) + b"\0"
    put(c, "rtp", "amr-octet", amr + packets([(0, rtp(1, 0, pt=97, payload=b"\xf0\x3c" + bytes(13))),
                                              (0, rtp(2, 160, pt=97, payload=b"\xf0\x04\x3c" + bytes(26)))]))
    amrwb = sdp(media["amr-wb"]) + b"\0"
    put(c, "rtp", "amr-wb-packed", amrwb + packets([(0, rtp(1, 0, pt=98, payload=b"\xf1\x10" + bytes(40)))]))
    aac = sdp(media["aac-hbr"]) + b"\0"
    put(c, "rtp", "aac-hbr", aac + packets([(0, rtp(1, 0, marker=True, payload=b"\x00\x10\x00\x50" + bytes(10)))]))
    latm = sdp(media["latm"]) + b"\0"
    put(c, "rtp", "latm", latm + packets([(0, rtp(1, 0, marker=True, payload=b"\xff\x05" + bytes(260)))]))
    meta = sdp(media["metadata"]) + b"\0"
    put(c, "rtp", "metadata", meta + packets([(0, rtp(1, 0, pt=107, payload=b"<xml/>")), (1, rtp(2, 0, pt=107))]))
    put(c, "sdp", "from-rtp-h264", sdp(H264_SDP))


def rtcp_seeds(c):
    ssrc = 0x11223344
    sr = struct.pack(">BBHIIIIII", 0x80, 200, 6, ssrc, 0xE0000000, 0, 1000, 10, 1000)
    rr = struct.pack(">BBHI", 0x81, 201, 7, 0x55667788) + struct.pack(">IIIIII", ssrc, 0, 1, 0, 0, 0)
    sdes = struct.pack(">BBHI", 0x81, 202, 3, ssrc) + b"\x01\x04cam1" + b"\0\0"
    bye = struct.pack(">BBHI", 0x81, 203, 1, ssrc)
    media = rtp(1, 0, payload=b"\x65" + bytes(20))
    put(c, "rtcp", "sr-sdes-bye", packets([(0, media), (1, sr + sdes), (3, rr), (201, bye)]))
    put(c, "rtcp", "padded", packets([(0, media), (1, sr[:1].replace(b"\x80", b"\xa0") + sr[1:] + b"\0\0\0\4")]))
    put(c, "rtcp", "schedule", packets([(0, media), (255, sr), (255, sr), (255, rr)]))


def ini_seeds(c):
    for name in sorted(os.listdir(os.path.join(REPO, "sandbox", "etc", "nvr"))):
        if name.endswith(".ini"):
            shutil.copy(os.path.join(REPO, "sandbox", "etc", "nvr", name), os.path.join(c, "ini", "sandbox-" + name))
    put(c, "ini", "edge-lines", "# comment\n;[not a section]\n[Cam1\nkey=\n=value\n#Old=1\n; note=x\r\n[ Sp ]\nA = b\nlast=no-lf")


def xml_seeds(c):
    patrol = ('<?xml version="1.0" encoding="UTF-8"?>\n<PatrolOpt><HostIP>127.0.0.1</HostIP><ModelIndex>0</ModelIndex>'
              '<bEnable>1</bEnable><MaxPatrolGroup>1</MaxPatrolGroup><MaxPatrolPoint>2</MaxPatrolPoint>'
              '<Group000><Name>Front</Name><PreTime>5</PreTime><PointCount>2</PointCount>'
              '<Point000>1</Point000><Point001>2</Point001></Group000></PatrolOpt>\n')
    put(c, "xml", "patrol", patrol)
    put(c, "xml", "values", '<?xml version="1.0"?>\n<Root a="1&amp;2"><Name>caf\xc3\xa9 &lt;1&gt;</Name>'
                            '<Value>-1</Value><Data>0A0b1</Data><Big>0102030405060708</Big><Empty></Empty><Nil/>'
                            '<!-- c --><?pi x?><![CDATA[raw <text>]]></Root>')
    put(c, "xml", "doctype", '<!DOCTYPE r [<!ENTITY e "x">]><r>&e;&#65;&#x1F600;</r>')


def main():
    corpus = sys.argv[1]
    os.makedirs(os.path.join(corpus, "ini"), exist_ok=True)
    http_seeds(corpus)
    rtsp_seeds(corpus)
    media = sdp_seeds(corpus)
    rtp_seeds(corpus, media)
    rtcp_seeds(corpus)
    ini_seeds(corpus)
    xml_seeds(corpus)


if __name__ == "__main__":
    main()
