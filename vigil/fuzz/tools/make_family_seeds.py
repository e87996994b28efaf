#!/usr/bin/env python3
"""Writes the hand-made seeds of the camera-family, schedule and repair
targets in each target's input layout: the shapes the tests use (the repair
seeds take their record files from corpus/record_file, made by
make_record_seeds.cpp; the login seeds come from make_login_seeds.cpp).
Run from anywhere:

    make_family_seeds.py CORPUS_ROOT
"""
import os
import struct
import sys

from make_seeds import chunk, put


def b(data):
    return data.encode("latin1") if isinstance(data, str) else data


def bits_to_bytes(bits):
    out = bytearray(len(bits) // 8)
    for i, v in enumerate(bits):
        out[i // 8] |= v << (7 - i % 8)
    return bytes(out)


# ---- Vivotek 3000 ---------------------------------------------------------------

def media_header(seq, year=2009, month=3, day=14, hour=15, minute=9, second=26, ms=530):
    return bytes([ms // 10, second, year >> 4, (year & 0xF) << 4 | month, day << 3 | hour >> 2,
                  (hour & 3) << 6 | minute, seq & 0xFF, seq >> 8])


def picture(intra, tr, payload, io=0, year=2009, month=3, day=14, hour=15, minute=9, second=26, ms=530):
    bits = []

    def put_bits(v, n):
        for i in range(n - 1, -1, -1):
            bits.append(v >> i & 1)
    put_bits(32, 22)
    put_bits(year, 12)
    put_bits(month, 4)
    put_bits(day, 5)
    put_bits(hour, 5)
    put_bits(minute + 1, 6)
    put_bits(second + 1, 6)
    put_bits(tr, 8)
    put_bits(0, 3)
    put_bits(io, 5)
    put_bits(0x0001 if intra else 0x0011, 13)
    while len(bits) < 141:
        bits.append(1)
    put_bits(ms, 10)
    while len(bits) < 24 * 8:
        bits.append(1)
    return bits_to_bytes(bits) + bytes(0x40 + i % 0x30 for i in range(payload))


def vivo3000_seeds(c):
    def tcp(packets):
        return b"".join(struct.pack(">H", len(p) + 2) + p for p in packets)
    video = [media_header(1) + picture(True, 1, 40), media_header(2) + picture(False, 2, 30),
             media_header(3) + picture(False, 3, 20, io=5)]
    put(c, "vivo3000_stream", "tcp-video", bytes([1 << 2]) + tcp(video))
    put(c, "vivo3000_stream", "tcp-video-gap", bytes([1 << 2]) + tcp([video[0], media_header(5) + picture(False, 5, 30),
                                                                     media_header(6) + picture(True, 6, 30)]))
    put(c, "vivo3000_stream", "udp-video", bytes([2 << 2]) + b"".join(video))
    put(c, "vivo3000_stream", "http-video", bytes([3 << 2]) + picture(True, 1, 100) + picture(False, 2, 50))
    audio = [media_header(i + 1) + bytes(60) for i in range(4)]
    put(c, "vivo3000_stream", "tcp-audio", bytes([1 | 1 << 2]) + tcp(audio))
    put(c, "vivo3000_stream", "tcp-audio-enhanced", bytes([3 | 1 << 2]) + tcp([media_header(1) + bytes(600)]))
    put(c, "vivo3000_stream", "tcp-short-length", bytes([1 << 2]) + b"\x00\x02" + tcp(video))


# ---- Vivotek 6000 ---------------------------------------------------------------

def v6_packet(seq, kind, flag, payload):
    return struct.pack(">HHB", len(payload) + 5, seq, kind << 4 | flag) + payload


def v6_frame_header(size, stype, ptype, inputs=0, outputs=0, sec=1236000000, ms=500, user=b""):
    return (struct.pack(">I", size) + stype + bytes([ptype << 4 | inputs, 0, outputs << 6 | 0x30, 0, 0]) +
            struct.pack(">IH", sec, ms) + bytes([len(user) // 4]) + user)


def vivo6000_seeds(c):
    bits = bytes(range(64))
    whole = v6_packet(1, 2, 0, v6_frame_header(16 + len(bits), b"MP4V", 0, 1, 2) + bits)
    user = bytes([0x80, 0x40, 0, 0])
    first = v6_frame_header(16 + 4 + 100, b"MP4V", 1, user=user) + bytes(40)
    parts = v6_packet(2, 2, 1, first) + v6_packet(3, 2, 3, bytes(30)) + v6_packet(4, 2, 2, bytes(30))
    put(c, "vivo6000_stream", "mpeg4-whole-and-parts", b"\x00" + whole + parts)
    jpeg = v6_packet(1, 2, 0, v6_frame_header(16 + 10, b"JPEG", 0) + b"\xff\xd8" + bytes(6) + b"\xff\xd9")
    put(c, "vivo6000_stream", "mjpeg-whole", b"\x01" + jpeg)
    audio = v6_packet(5, 1, 0, v6_frame_header(16 + 20, b"7221", 0) + bytes(20))
    put(c, "vivo6000_stream", "audio-and-video", b"\x00" + audio + whole + audio)
    put(c, "vivo6000_stream", "continuation-first", b"\x00" + v6_packet(1, 2, 3, bytes(10)))


# ---- Vivotek embedded status ---------------------------------------------------------

def jpeg(segments, body=b"\x12\x34\xff\x00\x56"):
    out = b"\xff\xd8"
    for marker, payload in segments:
        out += struct.pack(">HH", marker, len(payload) + 2) + payload
    return out + b"\xff\xda\x00\x02" + body + b"\xff\xd9"


def vivo_embedded_seeds(c):
    year, month, day, hour, minute, second, tr = 2009, 3, 14, 15, 9, 26, 100
    block_a = bytes([year >> 4, (year & 0xF) << 4 | month, day << 3 | hour >> 2, (hour & 3) << 6 | minute,
                     second << 2 | tr >> 8, tr & 0xFF, 0x30 | 0x05, 0x93])
    put(c, "vivo_embedded", "series2000-app0", b"\x01" + jpeg([(0xFFE0, block_a)]))
    element = bytes([0] * 8 + [0x05, 0, 0x02, 0x20] + [0] * 7 + [1]) + bytes([0x80, 0x40, 0x20, 0])
    app2 = b"field mode" + bytes([2, 2, 0, 0]) + bytes([1, len(element)]) + element
    put(c, "vivo_embedded", "series7000v2-app2", b"\x06" + jpeg([(0xFFE2, app2)]))
    put(c, "vivo_embedded", "series8000vs-app2", b"\x08" + jpeg([(0xFFE2, b"FE_PG" + bytes(5) + bytes([1, len(element)])
                                                                         + element)]))
    frame3000 = bytes(52) + bytes([0, 0, 0x80]) + bytes(5) + bytes([1, 0xF0]) + bytes(10)
    put(c, "vivo_embedded", "series3000-header", b"\x02" + frame3000)
    ext_body = bytes([0, 0, 1, len(element)]) + element
    ext_body += bytes((4 - len(ext_body) % 4) % 4)
    ext = struct.pack(">HH", 0x5282, len(ext_body) // 4) + ext_body
    put(c, "vivo_embedded", "rtp-extension", b"\x16" + ext)
    put(c, "vivo_embedded", "user-data-trailer", b"\x08" + bytes([0x80, 0, 0, 0x12, 0, 4, 1, 0, 0, 0]))


# ---- Hunt -------------------------------------------------------------------------

HEAD = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n"


def hunt_video(payload, frame_type=1):
    return (b"HUNT" + struct.pack("<HHIHHBBIBBI", 704, 576 | frame_type << 12, 1236000000, 500, 0, 30,
                                  2 | 30 << 3, len(payload), 0, 0, 0) + payload)


def hunt_data(kind, payload):
    return b"3297" + struct.pack("<BBHII", 20, kind, 0, 0, len(payload) << 1) + struct.pack("<HH", 0, 0) + payload


def hunt_audio(payload):
    return b"HTAD" + struct.pack("<IHBHIBH", 1236000000, 0, 1, 8000, len(payload), 0, 0) + payload


def hunt_seeds(c):
    jpg = b"\xff\xd8" + bytes(20) + b"\xff\xd9"
    put(c, "hunt_stream", "mjpeg-frames", b"\x00" + b(HEAD) + hunt_data(4, jpg) + hunt_data(6, b"") + hunt_data(4, jpg))
    put(c, "hunt_stream", "h264-frames", b"\x01" + b(HEAD) + hunt_video(bytes(64)) + hunt_data(1, bytes(32)) +
        hunt_data(7, struct.pack("<HBHB", 2, 0, 1, 0)) + hunt_video(bytes(16), 2))
    put(c, "hunt_stream", "event-short", b"\x01" + b(HEAD) + hunt_data(7, b"\x01\x00"))
    put(c, "hunt_stream", "audio-frames", b"\x02" + b(HEAD) + hunt_audio(bytes(40)) + hunt_data(0, bytes(8)) +
        hunt_audio(bytes(40)))
    put(c, "hunt_stream", "motion-marks", b"\x03" + b(HEAD) + hunt_data(6, b"") + hunt_data(4, bytes(8)) +
        hunt_data(6, b""))
    put(c, "hunt_stream", "huge-length", b"\x01" + b(HEAD) + b"HUNT" + bytes(14) + b"\xff\xff\xff\x7f" + bytes(6))


# ---- Orvel2 -----------------------------------------------------------------------

def acs(payload, ident=b"\x00\x00\x01\xf5"):
    return ident + struct.pack("<IIIIIIHHHHB3s", 40, len(payload), 1, 1236000000, 0, 0, 1, 30, 640, 480, 0,
                               b"\0\0\0") + payload


def orvel2_seeds(c):
    head = "HTTP/1.0 200 OK\r\nContent-Type: video/mpeg4\r\n\r\n"
    put(c, "orvel2_acvs", "h264-acs", b"\x01" + b(head) + acs(bytes(50)) + acs(bytes(20)))
    put(c, "orvel2_acvs", "mpeg4-acs", b"\x02" + b(head) + acs(bytes(50)) + acs(bytes(30)))
    vos = b"\x00\x00\x01\xb0\x01\x00\x00\x01\xb5\x09" + b"\x00\x00\x01\x20" + bytes([0x11] * 10)
    vop = b"\x00\x00\x01\xb6" + bytes([0x22] * 30)
    put(c, "orvel2_acvs", "mpeg4-start-codes", b"\x00" + b(head) + vos + vop + vop + vos + vop + vop)
    put(c, "orvel2_acvs", "appro-head", b"\x04" + b("HTTP/1.0 200 OK\r\n\r\n") + vos + vop)
    put(c, "orvel2_acvs", "negative-length", b"\x03" + b(head) + b"\x00\x00\x01\xf5" + bytes(4) + b"\xff\xff\xff\xff" +
        bytes(28))
    text = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
    put(c, "orvel2_event", "motion-one-window", b"\x00" + b(text + "md1=on\r\nmd1=off\r\nmd1=o") + b"n\r\n")
    put(c, "orvel2_event", "motion-four-windows", b"\x01" + b(text + "md1=on\nmd3=on\nmd1=off\nmd3=off\nmd4=on\n"))
    put(c, "orvel2_event", "io-lines", b"\x02" + b(text + "mdetecting=on\r\ninput1=on\r\ninput4=on\r\noutput2=on\r\n"
                                                   "mdetecting=off\r\n"))
    put(c, "orvel2_event", "long-line", b"\x02" + b(text + "input1=on" + "x" * 3000 + "\n"))


# ---- Orvel KESTRAN -----------------------------------------------------------------

def kestran_header(length, frame_type=0, md=0, name=b"Cellvision\0"):
    h = bytearray(40)
    h[0:len(name)] = name
    h[19] = md
    h[24:28] = struct.pack("<I", length)
    h[28] = frame_type
    return bytes(h)


def kestran_seeds(c):
    answer = chunk("KESTRAN_INIT_OK")
    frames = kestran_header(30, 1) + bytes(30) + kestran_header(40, 0, 1) + bytes(40) + kestran_header(20, 1) + bytes(20)
    put(c, "orvel_kestran", "frames", answer + frames)
    put(c, "orvel_kestran", "empty-frame", chunk("") + kestran_header(0, 0) + kestran_header(8, 0) + bytes(8))
    put(c, "orvel_kestran", "other-name", answer + kestran_header(8, 0, name=b"Other\0") + bytes(8))
    put(c, "orvel_kestran", "huge-length", answer + kestran_header(0x7FFFFFFF, 0) + bytes(64))


# ---- Schedule -----------------------------------------------------------------------

def schedule_seeds(c):
    day = ("[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>00:00-08:00=A:::0,5,5</Slice>\r\n"
           "<Slice>08:00-24:00=E:C00M00:C00I01,B00012I00:1,3,4</Slice>\r\n</DaySchedule>\r\n"
           "<DaySchedule>\r\n<Type>Sat</Type>\r\n<Slice>10:00-11:00=A:::1,5,5</Slice>\r\n</DaySchedule>\r\n")
    holidays = "<HolidayList>\r\n<Holiday>20261225</Holiday>\r\n<Holiday>20260101</Holiday>\r\n</HolidayList>\r\n"
    put(c, "schedule", "day-and-week", chunk(day) + b(holidays))
    put(c, "schedule", "lf-lines", chunk(day.replace("\r\n", "\n")))
    put(c, "schedule", "sections-out-of-order",
        chunk("[Camera03]\n<DaySchedule>\n<Type>Day</Type>\n<Slice>00:00-24:00=A:::0,5,5</Slice>\n</DaySchedule>\n"
              "xx[Camera01]yy\n<DaySchedule>\n<Type>Wed</Type>\n<Slice>00:00-00:01=E::B00012I00:0,3,2</Slice>\n"
              "</DaySchedule>\n[Camera02]\nstray\n<DaySchedule>\n<Type>Sat</Type>\nbroken\n</DaySchedule>\n"))
    put(c, "schedule", "empty-section", chunk("[Camera01]\r\n[Camera02]\r\n") + b("<HolidayList>\r\nnonsense\r\n"))


# ---- Start-up repair -----------------------------------------------------------------

def repair_seeds(c, corpus):
    record = os.path.join(corpus, "record_file")
    whole = open(os.path.join(record, "whole"), "rb").read() if os.path.exists(os.path.join(record, "whole")) else b""
    cut = open(os.path.join(record, "cut-off-no-tail"), "rb").read() if os.path.exists(os.path.join(record, "cut-off-no-tail")) else whole
    older = "2026/01/01,10:00:00,0,1\n2026/01/01,23:59:59,0,0\n"
    newest = "2026/01/02,00:00:00,0,1\n2026/01/02,10:00:00,1,5\n"
    rcd0 = "0,2026/01/02,00:00:00.000,2026/01/02,00:10:00.000,00/C00000A20260102000000000.dat\n"
    rcd1 = "1,2026/01/02,10:00:00.000,2026/01/02,10:05:00.000,10/C00001A20260102100000000.dat\n"
    put(c, "record_repair", "open-operations-orphan", chunk(older) + chunk(newest) + chunk(rcd0) + chunk(rcd1) + cut)
    put(c, "record_repair", "whole-orphan", chunk(older) + chunk(newest) + chunk(rcd0) + chunk("") + whole)
    put(c, "record_repair", "torn-lines", chunk(older[:-3]) + chunk(newest + "2026/01/02,11:0") + chunk(rcd0[:-9]) +
        chunk(rcd1) + cut[:len(cut) // 2])
    put(c, "record_repair", "stray-characters", chunk("") + chunk("2026/0#2026/01/02,10:00:00,3,1\n20x6/01/02,1") +
        chunk("garbage\n" + rcd0) + chunk("") + b"")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    c = sys.argv[1]
    vivo3000_seeds(c)
    vivo6000_seeds(c)
    vivo_embedded_seeds(c)
    hunt_seeds(c)
    orvel2_seeds(c)
    kestran_seeds(c)
    schedule_seeds(c)
    repair_seeds(c, c)


if __name__ == "__main__":
    main()
