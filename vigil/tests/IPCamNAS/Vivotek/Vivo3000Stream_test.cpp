// The 3000-series stream receiver: media and short headers, cutting video
// into pictures, sequence losses, audio blocks, and the transports.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "IPCamNAS/Vivotek/Vivo3000Stream.h"
#include "base/SocketHelper_linux.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"
#include "IPCamNAS/Vivotek/Vivo3000TestMedia.h"

using namespace camkittest;
using namespace vivotest;

namespace {

// Collects what the receiver hands to its data callback, video and audio apart. In the transport
// test the callback runs while the test polls Count, so both go through the mutex.
struct Deliveries {
  std::mutex mutex;
  std::vector<Bytes> video, audio;
  // The ctx argument must be the Deliveries passed to Connect. The bytes are copied out, so the
  // receiver may reuse its buffer as soon as this returns.
  static void Fn(BYTE* data, int length, BOOL isAudio, LPVOID ctx) {
    auto* d = static_cast<Deliveries*>(ctx);
    std::lock_guard<std::mutex> lock(d->mutex);
    (isAudio ? d->audio : d->video).emplace_back(data, data + length);
  }
  size_t Count(bool audio) {
    std::lock_guard<std::mutex> lock(mutex);
    return (audio ? this->audio : video).size();
  }
};

// Views the front of a delivered block as its header without copying, so the block must hold a
// whole header and outlive the reference.
const VIVO_PACKET_HEADER_PLUS_OFFSET& HeaderOf(const Bytes& b) {
  return *reinterpret_cast<const VIVO_PACKET_HEADER_PLUS_OFFSET*>(b.data());
}
// The seconds are stored low byte first. The top byte is widened to DWORD before the shift,
// because 24 places could otherwise reach the sign bit of an int.
DWORD SecondsOf(const Bytes& b) {
  const BYTE* s = HeaderOf(b).m_first_unit_second_b;
  return s[0] | s[1] << 8 | s[2] << 16 | static_cast<DWORD>(s[3]) << 24;
}

// Feeds packets straight into the cutting (no thread): connect is not
// needed for that, the callback is set through a connect on a closed
// socket helper that is stopped at once.
class C3000Feed {
 public:
  C3000Feed(bool audio, bool enhanced) {
    m_rx.Connect(Deliveries::Fn, &m_out, nullptr, nullptr, audio, enhanced, 1, &m_forceI, &m_sock);
    m_rx.Disconnect();
  }
  // Calls here keep mediaHeader at true, so a packet has to begin with the 8 bytes of MediaHeader.
  BOOL Video(const Bytes& packet, bool mediaHeader = true) {
    return m_rx.ReceiveVideoFrame(packet.data(), static_cast<int>(packet.size()), mediaHeader);
  }
  BOOL Audio(const Bytes& packet) { return m_rx.ReceiveAudioFrame(packet.data(), static_cast<int>(packet.size())); }
  Deliveries m_out;
  std::atomic<BOOL> m_forceI{FALSE};

 private:
  CSocketHelper m_sock;
  // Declared last and therefore destroyed first: the receiver was given pointers to m_out,
  // m_forceI and m_sock, which have to outlive it.
  CVivo3000Stream m_rx;
};

class Vivo3000StreamTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
};

TEST_F(Vivo3000StreamTest, HeadersParseAndCheckRanges) {
  VIVO_3000_MEDIA_HEADER m;
  // The sequence number travels low byte first, here 0x34 then 0x12. The milliseconds travel as
  // tens in one byte, so 530 goes out as 53 and a value such as 537 would come back as 530.
  Bytes mh = MediaHeader(0x1234);
  ASSERT_TRUE(vivoParseMediaHeader(mh.data(), 8, &m));
  EXPECT_EQ(m.m_seqNo, 0x1234);
  EXPECT_EQ(m.m_year, 2009);
  EXPECT_EQ(m.m_millisec, 530);
  DWORD sec = 0, ms = 0;
  // Starts at 9 so that the 0 expected below shows that Evaluate wrote it.
  BYTE tr = 9;
  EXPECT_TRUE(m.Evaluate(sec, ms, tr));
  EXPECT_EQ(sec, Epoch(Time()));
  EXPECT_EQ(ms, 530u);
  EXPECT_EQ(tr, 0);
  EXPECT_FALSE(vivoParseMediaHeader(mh.data(), 7, &m));
  // Each time breaks one field and leaves the rest valid. Hour 24, month 0 and year 1998 all fit
  // their bit fields, so the parser sees the bad value itself and not a truncated one.
  for (auto bad : {[] {
                     Time t;
                     t.hour = 24;
                     return t;
                   }(),
                   [] {
                     Time t;
                     t.month = 0;
                     return t;
                   }(),
                   [] {
                     Time t;
                     t.year = 1998;
                     return t;
                   }()}) {
    Bytes b = MediaHeader(1, bad);
    EXPECT_FALSE(vivoParseMediaHeader(b.data(), 8, &m));
  }
  VIVO_3000_MPEG4_SHORT_HEADER s;
  int dropped = -1;
  // Two stray bytes stand before the start code; the parser has to skip them and report 2 in
  // dropped. The io value 0x1F sets all five bits, which read back as DO 1, AW 7 and DI 1.
  Bytes pic = Cat({Bytes{0x11, 0x22}, Picture(false, 77, 10, Time(), 0x1F)});
  ASSERT_EQ(vivoParseShortHeader(pic.data(), static_cast<int>(pic.size()), dropped, &s), VIVO_SH_OK);
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(s.m_TR, 77);
  EXPECT_EQ(s.m_minute, 9);
  EXPECT_EQ(s.m_DO, 1);
  EXPECT_EQ(s.m_AW, 7);
  EXPECT_EQ(s.m_DI, 1);
  EXPECT_FALSE(s.IsIFrame());
  // 20 bytes leave 18 after the stray two, fewer than the 24 that Picture writes as its header.
  EXPECT_EQ(vivoParseShortHeader(pic.data(), 20, dropped, &s), VIVO_SH_SHORT);
  Time badMinute;
  // Picture stores the minute plus one, so 60 becomes 61. That still fits six bits, and the range
  // check has to catch it.
  badMinute.minute = 60;
  Bytes broken = Picture(true, 1, 10, badMinute);
  EXPECT_EQ(vivoParseShortHeader(broken.data(), static_cast<int>(broken.size()), dropped, &s), VIVO_SH_OUT_OF_RANGE);
}

// A picture has no length of its own, so the receiver can close it only on seeing the next start
// code. The last picture fed therefore stays inside: four pictures count from i1 on, and three
// come out.
TEST_F(Vivo3000StreamTest, PicturesLeaveWhenTheNextStartArrives) {
  C3000Feed feed(false, false);
  Time t2;
  t2.second = 27;
  Bytes p0 = Picture(false, 1, 40);  // before the first I-picture: ignored
  Bytes i1 = Picture(true, 2, 300);
  Bytes p2 = Picture(false, 3, 100, t2);
  Bytes i3 = Picture(true, 4, 50);
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(5), p0})));
  // The jump from 5 to 65534 comes before any I-picture was taken and must not raise the request
  // flag, as the last check shows. From here the numbers run 65534, 65535, 0, 1, so the wrap must
  // not look like a loss.
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(65534), Bytes(i1.begin(), i1.begin() + 200)})));
  // The packet carries the last 124 of the 324 bytes of i1 and then all of p2, whose start code
  // releases i1.
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(65535), Bytes(i1.begin() + 200, i1.end()), p2})));
  EXPECT_EQ(feed.m_out.Count(false), 1u);
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(0), i3})));
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(1), Picture(false, 5, 30)})));
  ASSERT_EQ(feed.m_out.Count(false), 3u);
  const Bytes& d1 = feed.m_out.video[0];
  // The picture follows a 52-byte header unchanged.
  EXPECT_EQ(Bytes(d1.begin() + 52, d1.end()), i1);
  EXPECT_TRUE(HeaderOf(d1).IsIFrame());
  EXPECT_EQ(HeaderOf(d1).m_TR, 2);
  EXPECT_EQ(SecondsOf(d1), Epoch(Time()));
  const BYTE* chunk = HeaderOf(d1).m_chunk_size_b;
  // Unlike the seconds, the chunk size is stored high byte first. It counts 20 bytes more than the
  // picture: 324 + 20 = 344.
  EXPECT_EQ(static_cast<size_t>(chunk[0] << 24 | chunk[1] << 16 | chunk[2] << 8 | chunk[3]), i1.size() + 20);
  const Bytes& d2 = feed.m_out.video[1];
  EXPECT_TRUE(HeaderOf(d2).IsPFrame());
  EXPECT_EQ(SecondsOf(d2), Epoch(t2));  // its own time
  EXPECT_EQ(Bytes(d2.begin() + 52, d2.end()), p2);
  EXPECT_FALSE(feed.m_forceI.load());
}

TEST_F(Vivo3000StreamTest, LossesDropThePartialPictureAndAskForAnIPicture) {
  // After 7 the receiver expects 8, so 9 is a gap and 7 a repeat; both must end the same way.
  for (WORD second : {WORD(9), WORD(7)}) {  // a gap, then a repeat
    C3000Feed feed(false, false);
    EXPECT_TRUE(feed.Video(Cat({MediaHeader(6), Picture(true, 1, 60)})));
    EXPECT_TRUE(feed.Video(Cat({MediaHeader(7), Picture(false, 2, 60)})));
    EXPECT_EQ(feed.m_out.Count(false), 1u);
    EXPECT_TRUE(feed.Video(Cat({MediaHeader(second), Picture(false, 3, 60)})));
    EXPECT_TRUE(feed.m_forceI.load()) << second;
    // Nothing until the start of an I-picture; the partial picture is gone.
    EXPECT_TRUE(feed.Video(Cat({MediaHeader(WORD(second + 1)), Picture(false, 4, 60)})));
    EXPECT_TRUE(feed.Video(Cat({MediaHeader(WORD(second + 2)), Picture(true, 5, 60)})));
    EXPECT_TRUE(feed.Video(Cat({MediaHeader(WORD(second + 3)), Picture(false, 6, 60)})));
    // Picture 1 left before the loss, and picture 5 leaves when 6 starts. Pictures 2, 3 and 4 are
    // lost.
    ASSERT_EQ(feed.m_out.Count(false), 2u) << second;
    EXPECT_EQ(HeaderOf(feed.m_out.video[1]).m_TR, 5);
  }
  // A picture header out of range at the front counts as a loss too.
  C3000Feed feed(false, false);
  Time bad;
  bad.minute = 60;
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(1), Picture(true, 1, 40)})));
  // The sequence numbers are unbroken here, so the bad minute alone causes the loss. Picture 1 is
  // still delivered, picture 2 is dropped, and 4 pushes out 3.
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(2), Picture(true, 2, 40, bad)})));
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(3), Picture(true, 3, 40)})));
  EXPECT_TRUE(feed.Video(Cat({MediaHeader(4), Picture(true, 4, 40)})));
  EXPECT_EQ(feed.m_out.Count(false), 2u);  // pictures 1 and 3
  EXPECT_TRUE(feed.m_forceI.load());
  // Broken media headers end the stream.
  EXPECT_FALSE(feed.Video(Cat({MediaHeader(5, bad)})));
  // A media header with nothing behind it also returns FALSE.
  EXPECT_FALSE(feed.Video(MediaHeader(5)));
}

TEST_F(Vivo3000StreamTest, AudioBlocks) {
  C3000Feed plain(true, false);
  Time times[4];
  // Four 60-byte frames make one block of 52 + 240 = 292 bytes, stamped with the time of the first
  // frame. Frame i is filled with the value i, so offset 52 + 180 is the start of frame 3.
  for (int i = 0; i < 4; ++i) {
    times[i].second = 10 + i;
    EXPECT_TRUE(plain.Audio(Cat({MediaHeader(WORD(i), times[i]), Bytes(60, static_cast<uint8_t>(i))})));
  }
  EXPECT_TRUE(plain.Audio(Cat({MediaHeader(9), Bytes(61, 0)})));  // wrong size: ignored
  ASSERT_EQ(plain.m_out.Count(true), 1u);
  const Bytes& block = plain.m_out.audio[0];
  EXPECT_EQ(block.size(), 292u);
  EXPECT_EQ(SecondsOf(block), Epoch(times[0]));
  EXPECT_EQ(block[52 + 180], 3);

  C3000Feed enhanced(true, true);
  Bytes first(600), second(600);
  // Each packet holds ten 60-byte frames, numbered 0 to 9 and 10 to 19, which makes five blocks of
  // four.
  for (int i = 0; i < 600; ++i) {
    first[i] = static_cast<uint8_t>(i / 60);
    second[i] = static_cast<uint8_t>(10 + i / 60);
  }
  EXPECT_TRUE(enhanced.Audio(Cat({MediaHeader(1, times[0]), first})));
  EXPECT_TRUE(enhanced.Audio(Cat({MediaHeader(2, times[1]), second})));
  ASSERT_EQ(enhanced.m_out.Count(true), 5u);
  // A block takes the time of the packet its first frame came from. The blocks start at frames 0,
  // 4, 8, 12 and 16, so the first three carry times[0] and the last two times[1].
  DWORD expect[] = {Epoch(times[0]), Epoch(times[0]), Epoch(times[0]), Epoch(times[1]), Epoch(times[1])};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(enhanced.m_out.audio[k].size(), 292u) << k;
    EXPECT_EQ(SecondsOf(enhanced.m_out.audio[k]), expect[k]) << k;
  }
  // Block 3 joins the first packet's last two frames with the second's first two.
  EXPECT_EQ(enhanced.m_out.audio[2][52], 8);
  EXPECT_EQ(enhanced.m_out.audio[2][52 + 120], 10);
}

TEST_F(Vivo3000StreamTest, TransportsTcpAndUdp) {
  // TCP: length-prefixed packets; a length above the buffer ends the stream.
  Bytes i1 = Picture(true, 1, 80), p2 = Picture(false, 2, 80), p3 = Picture(false, 3, 80);
  // The prefix is high byte first and counts its own two bytes: a packet of 8 + 24 + 80 = 112
  // bytes is sent with 114.
  auto framed = [](const Bytes& b) {
    Bytes out = {static_cast<uint8_t>((b.size() + 2) >> 8), static_cast<uint8_t>(b.size() + 2)};
    out.reserve(out.size() + b.size());
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  CFakeTcpServer camera([&](CFakeConn& c) {
    c.Send(AsString(Cat({framed(Cat({MediaHeader(1), i1})), framed(Cat({MediaHeader(2), p2})),
                         framed(Cat({MediaHeader(3), p3})), Bytes{0x09, 0x00}})));
    // Keeps the handler from returning right after the send, so the end of the stream comes from
    // the oversized length 0x0900, 2304.
    c.Pause(10000);
  });
  Deliveries out;
  CSocketHelper tcp;
  tcp.Open("127.0.0.1", camera.Port(), 2000);
  ASSERT_TRUE(tcp.IsOk());
  CVivo3000Stream rx;
  std::atomic<BOOL> forceI{FALSE};
  ASSERT_TRUE(rx.Connect(Deliveries::Fn, &out, nullptr, nullptr, FALSE, FALSE, 1, &forceI, &tcp));
  // Picture 3 has no start code after it and stays in the receiver.
  ASSERT_TRUE(WaitUntil([&] { return out.Count(false) == 2; }));
  EXPECT_TRUE(rx.Disconnect());
  tcp.Close();

  // UDP: the connected socket takes only the camera's datagrams.
  CFakeUdp cameraUdp("127.0.0.1");
  CFakeUdp stranger("127.0.0.2", 0);
  CSocketHelper udp;
  udp.Open("127.0.0.1", cameraUdp.Port(), 2000, false, nullptr);
  ASSERT_TRUE(udp.IsOk());
  udp.SendStr("hello");  // tells the camera where to send
  std::string hello;
  int clientPort = 0;
  // The greeting reveals the client's port, which both the camera and the stranger then send to.
  ASSERT_TRUE(cameraUdp.Recv(&hello, 2000, &clientPort));
  Deliveries udpOut;
  CVivo3000Stream urx;
  ASSERT_TRUE(urx.Connect(Deliveries::Fn, &udpOut, nullptr, nullptr, FALSE, FALSE, 2, &forceI, &udp));
  // An I-picture sent ahead of the camera's, with a valid header: were it accepted, the first
  // delivery would show TR 9.
  stranger.SendTo("127.0.0.1", clientPort, AsString(Cat({MediaHeader(1), Picture(true, 9, 80)})));
  for (WORD s = 1; s <= 3; ++s) {
    cameraUdp.SendTo("127.0.0.1", clientPort, AsString(Cat({MediaHeader(s), Picture(s == 1, s, 80)})));
  }
  ASSERT_TRUE(WaitUntil([&] { return udpOut.Count(false) == 2; }));
  EXPECT_EQ(HeaderOf(udpOut.video[0]).m_TR, 1);  // the stranger's picture never arrived
  EXPECT_TRUE(urx.Disconnect());
}

}  // namespace
