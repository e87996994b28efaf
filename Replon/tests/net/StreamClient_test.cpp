// The stream client and the stream sources against a scripted live-stream
// peer: what the requests carry, how an open fails, and what the media
// connection hands out (from the first I-frame, audio dropped or kept,
// long packets, seeks, a peer that goes away).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "Replon/net/RTPDataSource.h"
#include "Replon/net/RTSPClient.h"
#include "Replon/tests/support/FastTimings.h"
#include "clientkit/tests/support/ScriptedLivePeer.h"
#include "clientkit/tests/support/ScriptedQvspPeer.h"
#include "formats/PacketType.h"

namespace {

using clienttest::CScriptedLivePeer;
using clienttest::LiveCamera;
using Clock = std::chrono::steady_clock;

replon::RtspClientTimings StreamTimings() { return playertest::FastStreamTimings(); }

// A 64-byte stream header with the format tag in its first four bytes and zeros behind. The tag
// must have at least four characters, as exactly four are copied.
std::string StreamHeader(const char* tag) {
  std::string h(64, '\0');
  memcpy(&h[0], tag, 4);
  return h;
}

// A 12-byte packet header and its payload; the payload opens with number.
std::string Packet(WORD type, int number, size_t size = 16) {
  // Layout: tag at 0, type at 2, time at 4, payload length at 8, payload from 12. The default
  // payload of 16 gives 28 bytes in all, the lSize the tests expect for one packet. The 0x5A
  // filling lets a test recognise the last byte of a long payload.
  std::string p(12 + size, '\x5A');
  const WORD tag = 0x01FF;
  const DWORD time = 40, length = static_cast<DWORD>(size);
  memcpy(&p[0], &tag, 2);
  memcpy(&p[2], &type, 2);
  memcpy(&p[4], &time, 4);
  memcpy(&p[8], &length, 4);
  // A payload under four bytes has no room for the number and keeps only its filling.
  if (size >= 4) memcpy(&p[12], &number, 4);
  return p;
}

// A 40-byte "VIVO" packet header and its payload.
std::string VivoPacket(WORD type, int number) {
  // Type and length sit at the same offsets as in the short header, but the payload starts at 40.
  // With its 8 bytes of payload a packet is 48 bytes long.
  std::string p(40 + 8, '\0');
  const DWORD size = 8;
  memcpy(&p[2], &type, 2);
  memcpy(&p[8], &size, 4);
  memcpy(&p[40], &number, 4);
  return p;
}

// The line break is part of the search, so "Time: 5000" does not match a header that goes on with
// further digits.
bool Head(const std::string& head, const std::string& line) { return head.find(line + "\r\n") != std::string::npos; }

// A loopback port nobody listens on: bound, never listening.
struct DeadPort {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose a free port, and getsockname reads back which one. The socket
  // stays bound while the object lives, so nobody else can take the port and start listening on it
  // during the test.
  int Port() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  ~DeadPort() { close(fd); }
};

// The next frame, waiting (bounded) while the source has none yet.
int NextFrame(replon::C264DataSource& src, FrameDesc& desc, std::vector<int32_t>& times, int ms = 3000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  int rc;
  // Only kFrameNone is tried again; a frame or the end of the stream is returned at once. When the
  // time runs out the caller gets kFrameNone, so a missing frame fails the test and does not hang
  // it.
  while ((rc = src.ReadNextFrame(&desc, times)) == replon::kFrameNone && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return rc;
}

// Reads the number that Packet() put at the start of the payload. "at" is where the packet begins
// in the buffer, for frames that hold more than one. The fixed 12 fits the short header only, not
// "VIVO" packets.
int FirstNumber(const replon::C264DataSource& src, size_t at = 0) {
  int n = 0;
  memcpy(&n, src.SourceBuf() + at + 12, 4);
  return n;
}

// A playing stream source of camera "cam" on the peer's first media stream.
struct Playing {
  CScriptedLivePeer peer;
  std::unique_ptr<replon::CRTPDataSource> src;
  // The order matters: the camera must exist before Open asks for it, and the source gets the
  // stream header before Play. The source owns the client after the move, so it is reached through
  // src->Client() from then on. Waiting for the stream and for PLAY lets a test send on stream 0
  // straight away. The checks are EXPECT because a fatal gtest assertion cannot be used in a
  // constructor.
  explicit Playing(const char* tag = "H264") {
    LiveCamera cam;
    cam.header = StreamHeader(tag);
    peer.SetCamera("cam", cam);
    std::unique_ptr<replon::CRTSPClient> client(new replon::CRTSPClient);
    client->SetPort(peer.Port());
    client->SetSessionNo(77);
    client->SetTimings(StreamTimings());
    EXPECT_EQ(0, client->Open(CScriptedLivePeer::Url("cam"), 1));
    src = replon::CreateStreamSource(tag, std::move(client));
    src->SetStreamHeader(src->Client()->StreamHeader(), src->Client()->HeaderLength());
    src->Play();
    EXPECT_TRUE(peer.WaitStreams(1));
    EXPECT_TRUE(peer.WaitFor("PLAY", 1));
  }
  // There is no receiver after a stop, and that counts as an empty queue.
  size_t Queued() { return src->Client()->Receiver() ? src->Client()->Receiver()->QueueCount() : 0; }
  // Returns once at least n packets are queued; there may be more, so a test of an exact count has
  // to check it separately.
  bool WaitQueued(size_t n) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Queued() < n && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Queued() >= n;
  }
};

}  // namespace

TEST(StreamClient, RequestsCarryTheirHeadersInEachForm) {
  for (bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "2.0" : "1.0");
    const std::string version = v2 ? "QVSP/2.0" : "QVSP/1.0";
    CScriptedLivePeer peer;
    LiveCamera cam;
    cam.header = StreamHeader("H264");
    // Two session numbers are in play: 77 is the user's and goes out with SETUP, while 4242 is
    // given by the peer and must come back in the requests that follow.
    cam.session = 4242;
    cam.totalTime = 3600000;
    peer.SetCamera("3", cam);
    std::unique_ptr<replon::CRTSPClient> client(v2 ? new replon::CRTSPClient2 : new replon::CRTSPClient);
    client->SetPort(peer.Port());
    client->SetSessionNo(77);
    client->SetTimings(StreamTimings());
    ASSERT_EQ(0, client->Open(CScriptedLivePeer::Url("3"), 1));
    EXPECT_EQ(64u, client->HeaderLength());
    EXPECT_EQ(0, memcmp(client->StreamHeader(), cam.header.data(), 64));
    EXPECT_EQ(3600000u, client->TotalTime());
    EXPECT_EQ("127.0.0.1", client->Host());
    ASSERT_TRUE(client->HasReceiver());
    EXPECT_EQ(4242u, client->Receiver()->m_dwSession);
    EXPECT_TRUE(client->Play());
    EXPECT_TRUE(client->Pause());
    EXPECT_TRUE(client->Seek(5000));
    EXPECT_TRUE(client->Teardown());
    client->Stop();
    EXPECT_FALSE(client->HasReceiver());
    EXPECT_FALSE(client->Play());  // no receiver, nothing sent

    const std::vector<std::string> heads = peer.Requests();
    // DESCRIBE, SETUP, PLAY, PAUSE, SEEK and TEARDOWN make six. Stop() sends nothing, and neither
    // does the Play() after it. CSeq runs on from 0 to 5 across all of them, also where the 2.0
    // client falls back to the 1.0 form.
    ASSERT_EQ(6u, heads.size());
    const std::string url = CScriptedLivePeer::Url("3");
    EXPECT_EQ(0u, heads[0].find("DESCRIBE " + url + " " + version + "\r\nCSeq: 0\r\n"));
    EXPECT_TRUE(Head(heads[0], "Accept: application/h264"));
    EXPECT_EQ(0u, heads[1].find("SETUP " + url + " " + version + "\r\nCSeq: 1\r\n"));
    EXPECT_TRUE(Head(heads[1], "User-Session-No: 77"));
    EXPECT_TRUE(Head(heads[1], "Transport: TCP"));
    EXPECT_EQ(0u, heads[2].find("PLAY " + url + " " + version + "\r\nCSeq: 2\r\n"));
    EXPECT_TRUE(Head(heads[2], "Session: 4242"));
    // PAUSE and SEEK exist only in the 1.0 form.
    EXPECT_EQ(0u, heads[3].find("PAUSE " + url + " QVSP/1.0\r\nCSeq: 3\r\n"));
    EXPECT_TRUE(Head(heads[3], "Session: 4242"));
    EXPECT_EQ(0u, heads[4].find("SEEK " + url + " QVSP/1.0\r\nCSeq: 4\r\n"));
    EXPECT_TRUE(Head(heads[4], "Time: 5000"));
    EXPECT_EQ(0u, heads[5].find("TEARDOWN " + url + " " + version + "\r\nCSeq: 5\r\n"));
    EXPECT_TRUE(Head(heads[5], "Session: 4242"));
  }
}

TEST(StreamClient, AFailedOpenGivesItsCode) {
  struct Case {
    const char* name;
    int describeStatus;
    int contentLength;  // -1: the header's
    size_t headerSize;
    int setupStatus;
    bool closeDuringSetup;
    int want;
  };
  // Whatever goes wrong up to the end of DESCRIBE gives 606. A refused SETUP gives 604, the status
  // the peer sent, and a connection lost during SETUP gives 600. The rows with 100 and 101 bytes
  // stand on both sides of the size limit.
  const Case cases[] = {
      {"DESCRIBE refused", 404, -1, 64, 200, false, 606},
      {"DESCRIBE body over 100 bytes", 200, -1, 101, 200, false, 606},
      {"DESCRIBE body of 100 bytes", 200, -1, 100, 200, false, 0},
      {"SETUP refused", 200, -1, 64, 604, false, 604},
      {"SETUP connection dropped", 200, -1, 64, 200, true, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedLivePeer peer;
    LiveCamera cam;
    cam.header = StreamHeader("H264");
    cam.header.resize(c.headerSize, 'h');
    cam.describeStatus = c.describeStatus;
    cam.contentLength = c.contentLength;
    cam.setupStatus = c.setupStatus;
    cam.closeDuringSetup = c.closeDuringSetup;
    peer.SetCamera("c", cam);
    replon::CRTSPClient client;
    client.SetPort(peer.Port());
    client.SetTimings(StreamTimings());
    EXPECT_EQ(c.want, client.Open(CScriptedLivePeer::Url("c"), 1));
    EXPECT_EQ(c.want == 0, client.HasReceiver());
    // SETUP must go out only after a good DESCRIBE. The 101-byte row has status 200 but wants 606,
    // so it expects none; the refused SETUP wants 604 and expects one.
    EXPECT_EQ(c.describeStatus == 200 && c.want != 606 ? 1u : 0u, peer.Count("SETUP"));
  }

  // A peer that accepts and never answers, and nobody listening: each
  // fails within its bounded wait.
  replon::CRTSPClient client;
  client.SetTimings(StreamTimings());
  clienttest::CScriptedQvspPeer silent;
  silent.Push(clienttest::ScriptedReply{"", true, 2000});
  client.SetPort(silent.Port());
  const auto start = Clock::now();
  EXPECT_EQ(606, client.Open("qvsp://127.0.0.1/live#0", 1));
  // The code 606 alone would not show that the wait was bounded, so the elapsed time is checked as
  // well.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  DeadPort dead;
  client.SetPort(dead.Port());
  EXPECT_EQ(606, client.Open("qvsp://127.0.0.1/live#0", 1));
}

TEST(StreamClient, NothingBeforeTheFirstIFrame) {
  Playing s;
  FrameDesc desc;
  std::vector<int32_t> times;
  // With nothing received the source answers at once that it has no frame; it neither blocks nor
  // reports an end.
  EXPECT_EQ(replon::kFrameNone, s.src->ReadNextFrame(&desc, times));
  EXPECT_FALSE(s.src->Started());
  for (const std::string& p :
       {Packet(kPACKET_TYPE_P, 1), Packet(kPACKET_TYPE_P, 2), Packet(kPACKET_TYPE_I, 3), Packet(kPACKET_TYPE_P, 4)}) {
    ASSERT_TRUE(s.peer.SendFrame(0, p));
  }
  ASSERT_TRUE(s.WaitQueued(1));
  ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
  // Packets 1 and 2 are P-frames that nothing before them could make decodable, so reading skips
  // to the I-frame, number 3.
  EXPECT_EQ(3, FirstNumber(*s.src));
  EXPECT_EQ(1, desc.nVideoFrame);
  EXPECT_EQ(28, desc.lSize);
  // The packet itself carries time 40, yet the first frame handed out is at 0: the raw packet time
  // is not what is reported.
  EXPECT_EQ(0, desc.lTimeStamp);
  EXPECT_EQ(std::vector<int32_t>{0}, times);  // the dropped P-frames left no time behind
  times.clear();
  ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
  EXPECT_EQ(4, FirstNumber(*s.src));  // after the start, P-frames pass
  // Every packet was acknowledged.
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (s.peer.Acks(0) < 4 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Four includes the two P-frames that were never handed out; being dropped does not spare a
  // packet its acknowledgement.
  EXPECT_EQ(4, s.peer.Acks(0));
  // The key frame of the second kind starts a stream as well.
  Playing other;
  // This needs a source of its own, since the first one has started and would let any video packet
  // through.
  ASSERT_TRUE(other.peer.SendFrame(0, Packet(16385, 9)));
  ASSERT_EQ(replon::kFrameRead, NextFrame(*other.src, desc, times));
  EXPECT_EQ(9, FirstNumber(*other.src));
}

TEST(StreamClient, AudioIsDroppedUnlessAskedFor) {
  const WORD audio = kPACKET_TYPE_AUDIO;
  {
    Playing s;
    FrameDesc desc;
    std::vector<int32_t> times;
    for (const std::string& p : {Packet(kPACKET_TYPE_I, 1), Packet(audio, 50), Packet(kPACKET_TYPE_P, 2)}) {
      ASSERT_TRUE(s.peer.SendFrame(0, p));
    }
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
    EXPECT_EQ(1, FirstNumber(*s.src));
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
    EXPECT_EQ(2, FirstNumber(*s.src));
    EXPECT_EQ(0, desc.nAudioFrame);
    // One packet of 28 bytes: the audio between the two video packets was removed and not joined
    // to the second.
    EXPECT_EQ(28, desc.lSize);
  }
  {
    Playing s;
    s.src->SetDropAudio(false);
    FrameDesc desc;
    std::vector<int32_t> times;
    for (const std::string& p : {Packet(kPACKET_TYPE_I, 1), Packet(audio, 50), Packet(kPACKET_TYPE_P, 2)}) {
      ASSERT_TRUE(s.peer.SendFrame(0, p));
    }
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
    // Without this wait the read could find the audio alone in the queue and hand it out by
    // itself, as happens further down, and the test would fail now and then.
    ASSERT_TRUE(s.WaitQueued(2));  // the audio and the video behind it
    times.clear();
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
    // The audio stays in front of the next video packet.
    EXPECT_EQ(1, desc.nAudioFrame);
    EXPECT_EQ(1, desc.nVideoFrame);
    // Two packets of 28 bytes in one buffer, so the video begins at offset 28. The pair adds a
    // single time, not one for each packet.
    EXPECT_EQ(56, desc.lSize);
    EXPECT_EQ(50, FirstNumber(*s.src));
    EXPECT_EQ(2, FirstNumber(*s.src, 28));
    EXPECT_EQ(std::vector<int32_t>{0}, times);
    // Audio with no video behind it goes out alone.
    ASSERT_TRUE(s.peer.SendFrame(0, Packet(audio, 51)));
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
    EXPECT_EQ(1, desc.nAudioFrame);
    EXPECT_EQ(0, desc.nVideoFrame);
    EXPECT_EQ(51, FirstNumber(*s.src));
  }
  {
    // "VIVO": 40-byte headers, type 8 is the audio.
    Playing s("VIVO");
    s.src->SetDropAudio(false);
    EXPECT_TRUE(s.src->IsIPCamera());
    FrameDesc desc;
    std::vector<int32_t> times;
    for (const std::string& p : {VivoPacket(8, 50), VivoPacket(kPACKET_TYPE_I, 1)}) {
      ASSERT_TRUE(s.peer.SendFrame(0, p));
    }
    ASSERT_TRUE(s.WaitQueued(2));
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
    // Two packets of 48 bytes. The audio came before the first I-frame and is still kept in front
    // of it, so waiting for a key frame does not discard audio that was asked for.
    EXPECT_EQ(96, desc.lSize);
    EXPECT_EQ(1, desc.nAudioFrame);
    EXPECT_EQ(1, desc.nVideoFrame);
  }
}

TEST(StreamClient, ALongPacketGrowsTheBufferOnTheSameCall) {
  Playing s;
  const DWORD before = s.src->SourceBufSize();
  // The packet exceeds the buffer by 1000 bytes plus its header, and one doubling is expected to
  // hold it.
  const size_t size = before + 1000;
  ASSERT_TRUE(s.peer.SendFrame(0, Packet(kPACKET_TYPE_I, 7, size)));
  FrameDesc desc;
  std::vector<int32_t> times;
  ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
  EXPECT_EQ(static_cast<int32_t>(12 + size), desc.lSize);
  EXPECT_EQ(2 * before, s.src->SourceBufSize());
  EXPECT_EQ(7, FirstNumber(*s.src));
  // The last payload byte shows that the whole packet was copied and not cut at the old buffer
  // size.
  EXPECT_EQ('\x5A', static_cast<char>(s.src->SourceBuf()[12 + size - 1]));
}

TEST(StreamClient, ASeekDropsWhatWasQueued) {
  Playing s;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.peer.SendFrame(0, Packet(kPACKET_TYPE_I, i)));
  // All three must be in the queue before the seek; one that arrived later would escape the
  // clearing and spoil the count of 0.
  ASSERT_TRUE(s.WaitQueued(3));
  int32_t at = 5000;
  EXPECT_TRUE(s.src->Seek(at));
  EXPECT_EQ(0u, s.Queued());
  ASSERT_TRUE(s.peer.WaitFor("SEEK", 1));
  const std::vector<std::string> heads = s.peer.Requests();
  EXPECT_TRUE(Head(heads.back(), "Time: 5000"));
  ASSERT_TRUE(s.peer.SendFrame(0, Packet(kPACKET_TYPE_I, 10)));
  FrameDesc desc;
  std::vector<int32_t> times;
  ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
  // Number 10 cannot be mistaken for the dropped packets 0 to 2, so reading it first shows that
  // none of them survived the seek.
  EXPECT_EQ(10, FirstNumber(*s.src));
  EXPECT_FALSE(s.src->CanSeek());
  EXPECT_EQ(0.0f, s.src->GetFrameRate());
}

TEST(StreamClient, TheQueueHoldsAboutTenPackets) {
  Playing s;
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(s.peer.SendFrame(0, Packet(kPACKET_TYPE_I, i)));
  ASSERT_TRUE(s.WaitQueued(10));
  // WaitQueued returns as soon as ten are there. The pause gives an eleventh the time to arrive,
  // so that the exact count below means something.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(10u, s.Queued());
  FrameDesc desc;
  std::vector<int32_t> times;
  // The five packets beyond the queue's limit were held back, not lost: reading makes room, and
  // all 15 come out in order.
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times)) << i;
    EXPECT_EQ(i, FirstNumber(*s.src));
  }
}

TEST(StreamClient, ABrokenMediaConnectionEndsTheChannel) {
  struct Case {
    const char* name;
    std::function<void(CScriptedLivePeer&)> breakIt;
  };
  const Case cases[] = {
      {"the server closes", [](CScriptedLivePeer& p) { p.CloseStream(0); }},
      {"a length over 16 MiB",
       [](CScriptedLivePeer& p) {
         // One byte over the limit, and only the length is sent. The channel has to end on the
         // length itself, without waiting for a body.
         const uint32_t n = 16u * 1024 * 1024 + 1;
         p.SendRaw(0, std::string(reinterpret_cast<const char*>(&n), 4));
       }},
      {"cut inside a packet",
       [](CScriptedLivePeer& p) {
         const std::string whole = Packet(kPACKET_TYPE_I, 1);
         // The length announces 28 bytes, but only 10 follow before the connection closes.
         const uint32_t n = static_cast<uint32_t>(whole.size());
         p.SendRaw(0, std::string(reinterpret_cast<const char*>(&n), 4) + whole.substr(0, 10));
         p.CloseStream(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Playing s;
    // A good frame is read first, so the end seen afterwards comes from the break and not from a
    // stream that never worked.
    ASSERT_TRUE(s.peer.SendFrame(0, Packet(kPACKET_TYPE_I, 1)));
    FrameDesc desc;
    std::vector<int32_t> times;
    ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
    c.breakIt(s.peer);
    EXPECT_EQ(replon::kFrameEnd, NextFrame(*s.src, desc, times));
    // The end is lasting: a further direct read reports it again and does not go back to
    // kFrameNone.
    EXPECT_EQ(replon::kFrameEnd, s.src->ReadNextFrame(&desc, times));
    // Nothing reconnects by itself.
    EXPECT_EQ(1u, s.peer.Count("SETUP"));
  }
}

TEST(StreamClient, PlayAfterStopOpensAgainAndTeardownOnlyWhenAsked) {
  Playing s;
  s.src->Pause();
  s.src->Stop();
  EXPECT_FALSE(s.src->Client()->HasReceiver());
  ASSERT_TRUE(s.peer.WaitEnded(0));  // the media connection closed
  // Play() after Stop() goes through DESCRIBE and SETUP once more before PLAY. The peer sees a
  // second media stream, index 1, which is where the next frame is sent.
  s.src->Play();
  ASSERT_TRUE(s.peer.WaitStreams(2));
  EXPECT_EQ(2u, s.peer.Count("DESCRIBE"));
  EXPECT_EQ(2u, s.peer.Count("SETUP"));
  EXPECT_TRUE(s.peer.WaitFor("PLAY", 2));
  EXPECT_EQ(1u, s.peer.Count("PAUSE"));
  ASSERT_TRUE(s.peer.SendFrame(1, Packet(kPACKET_TYPE_I, 5)));
  FrameDesc desc;
  std::vector<int32_t> times;
  ASSERT_EQ(replon::kFrameRead, NextFrame(*s.src, desc, times));
  EXPECT_EQ(5, FirstNumber(*s.src));
  s.src.reset();
  // Destroying the source closes it without a TEARDOWN; that request goes out only when Teardown()
  // is called.
  EXPECT_EQ(0u, s.peer.Count("TEARDOWN"));
}
