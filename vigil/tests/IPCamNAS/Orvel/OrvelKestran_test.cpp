// The Orvel MPEG-4 models' own protocol against the fake camera's raw TCP
// and UDP servers: command blocks, the scrambled login, the session cookie,
// frames behind their headers (key frame first, motion per header, buffer
// growth, oversized frames, foreign names), the keep-alive on a moved clock,
// and the UDP audio (three requests, the upward bind search, small and
// foreign datagrams).
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Orvel/OrvelCommandPort.h"
#include "IPCamNAS/Orvel/OrvelMpeg4Receiver.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "../../base/NetTestPeer.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/ShortTimings.h"
#include "IPCamNAS/Orvel/OrvelKestranFake.h"

namespace {

using namespace orveltest;
using CRecorder = CCallbackRecorder;

CamTimings KestranTimings() {
  CamTimings t = ShortTimings();
  t.recvMs = 5000;
  t.loginSettleMs = 10;
  t.datagramWaitMs = 150;
  return t;
}

bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

TEST(OrvelCommandTest, BlockBytesReplyAndClosedPort) {
  vigiltest::CTestRoot root;
  CCamTimingOverride timing{KestranTimings()};
  CKestranFake cam;
  cam.SetResolution("QVGA");
  ORVEL_COMMAND_BLOCK block;
  ASSERT_EQ(ORVEL_COMMAND_OK,
            OrvelCommandExchange("127.0.0.1", cam.CommandPort(), KESTRAN_IPV_GET_RESOLUTION, "", &block));
  ASSERT_EQ(1u, cam.Commands().size());
  std::string expected = std::string("Cellvision", 10) + std::string(6, '\0') + Le32(125) + std::string(108, '\0');
  EXPECT_EQ(expected, cam.Commands()[0]);
  // The reply replaced the request.
  EXPECT_STREQ("IPCAM-163", block.reply.Name2);
  EXPECT_EQ(125u, block.reply.Command2);
  EXPECT_EQ(4u, block.reply.Len2);
  QvString name;
  EXPECT_EQ(ORVEL_COMMAND_OK, OrvelReadResolution("127.0.0.1", cam.CommandPort(), &name));
  EXPECT_EQ("QVGA", name);

  // The value travels NUL-terminated, cut to 63 characters.
  EXPECT_EQ(ORVEL_COMMAND_OK, OrvelCommandExchange("127.0.0.1", cam.CommandPort(), KESTRAN_IPV_MD_START,
                                                   std::string(80, 'v').c_str(), &block));
  const std::string sent = cam.Commands().back();
  EXPECT_EQ(Le32(0), sent.substr(16, 4));
  EXPECT_EQ(std::string(63, 'v') + '\0', sent.substr(20, 64));
  EXPECT_EQ(std::string(44, '\0'), sent.substr(84));
  // Not a command the recorder sends: the camera answers with the failure code.
  EXPECT_EQ(82u, block.reply.Command2);
  EXPECT_EQ(1u, cam.TakeUnexpected().size());

  // A closed port: the preset block, code 82.
  const int closed = cam.CommandPort();
  cam.Stop();
  EXPECT_EQ(ORVEL_COMMAND_NO_CONNECT, OrvelCommandExchange("127.0.0.1", closed, KESTRAN_IPV_RESOLUTION, "VGA", &block));
  EXPECT_EQ(82u, block.request.Command1);
  EXPECT_EQ(ORVEL_COMMAND_NO_CONNECT, OrvelReadResolution("127.0.0.1", closed, &name));
}

// The fake camera answers only the recorder's messages on its control,
// stream and audio ports, so a driver that sends another byte fails its
// test; the camera reports the message.
TEST(OrvelFakeTest, RefusesMessagesItDoesNotKnow) {
  CKestranFake cam;
  enum Port { kControl, kStream, kAudio };
  const struct Case {
    const char* name;
    Port port;
    std::string bytes;
    bool known;
  } cases[] = {
      {"login", kControl, "KESTRAN_INIT#3#abc", true},
      {"login of a wrong length", kControl, "KESTRAN_INIT#5#abc", false},
      {"login without its length", kControl, "KESTRAN_INIT#abc", false},
      {"audio request", kAudio, "KESTRAN_AUDIO_INIT#123456789012345", true},
      {"audio request with a short cookie", kAudio, "KESTRAN_AUDIO_INIT#12345", false},
      {"audio request of another word", kAudio, "KESTRAN_AUDIO_START#12345678901234", false},
      {"stream request with a letter in the cookie", kStream, "KESTRAN_START#12345678901234x#1#1#1", false},
      {"stream request of other flags", kStream, "KESTRAN_START#123456789012345#1#1#0", false},
      {"short stream request", kStream, "KESTRAN_START#1#1#1", false},
  };
  for (const Case& c : cases) {
    std::string answer;
    if (c.port == kAudio) {
      CFakeUdp peer("127.0.0.1", 0);
      ASSERT_TRUE(peer.SendTo("127.0.0.1", cam.StreamPort(), c.bytes)) << c.name;
      int from = 0;
      peer.Recv(&answer, 300, &from);
    } else {
      const int fd = nettest::ConnectLoopback(c.port == kControl ? cam.ControlPort() : cam.StreamPort());
      ASSERT_GE(fd, 0) << c.name;
      nettest::SendAll(fd, c.bytes);
      answer = nettest::ReadIdle(fd, 300);
      close(fd);
    }
    if (c.known) {
      EXPECT_FALSE(answer.empty()) << c.name;
      EXPECT_TRUE(cam.TakeUnexpected().empty()) << c.name;
      continue;
    }
    EXPECT_EQ("", answer) << c.name;
    std::vector<std::string> refused;
    ASSERT_TRUE(WaitUntil([&] {
      for (const std::string& r : cam.TakeUnexpected()) refused.push_back(r);
      return !refused.empty();
    })) << c.name;
    EXPECT_EQ(1u, refused.size()) << c.name;
    EXPECT_NE(std::string::npos, refused[0].find(c.bytes)) << c.name << ": " << refused[0];
  }
}

TEST(OrvelLoginTest, ScrambledWithTheFirmwareOffsets) {
  char out[16];
  ASSERT_TRUE(OrvelScrambleLogin("admin:", out, sizeof(out)));
  EXPECT_EQ(6u, strlen(out));
  EXPECT_NE(std::string("admin:"), out);
  EXPECT_EQ("admin:", Unscramble(out));
  // The counter runs 1..5, 0: the seventh character uses the first offset again.
  ASSERT_TRUE(OrvelScrambleLogin("aaaaaaa", out, sizeof(out)));
  EXPECT_EQ(out[0], out[6]);
  EXPECT_NE(out[0], out[5]);
  EXPECT_FALSE(OrvelScrambleLogin("0123456789abcdef", out, sizeof(out)));
  EXPECT_STREQ("", out);
  const QvString a = OrvelSessionCookie();
  EXPECT_EQ(15u, a.size());
  EXPECT_TRUE(AllDigits(a));
}

class OrvelMpeg4Test : public ::testing::Test {
 protected:
  OrvelMpeg4Test() : m_clock(QvClock().MonotonicMs()), m_useClock(&m_clock) {
    GetMsCount();
    CRecorder::s_current = &m_rec;
    s_test = this;
  }
  ~OrvelMpeg4Test() override {
    m_receiver.Disconnect();
    m_audio.Disconnect();
    m_cam.Stop();
    s_test = nullptr;
  }

  BOOL Connect(const char* login = "admin:secret") {
    return m_receiver.Connect(2, "127.0.0.1", login, m_cam.StreamPort(), 1, 1048576, Data, CRecorder::Motion, 9, &m_rec,
                              m_cam.ControlPort(), &m_audio);
  }
  bool WaitEvents(size_t n, int ms = 10000) {
    return WaitUntil([&] { return m_rec.Count() >= n; }, ms);
  }

  // Records like the kit's recorder, then moves the clock by the next
  // planned step: the receiver's keep-alive check that follows sees it.
  static void Data(BYTE* frame, int length, BOOL audio, DWORD ms, LPVOID ctx) {
    CRecorder::Data(frame, length, audio, ms, ctx);
    if (audio || s_test == nullptr) return;
    std::lock_guard<std::mutex> lock(s_test->m_planMutex);
    if (!s_test->m_plan.empty()) {
      s_test->m_clock.Advance(s_test->m_plan.front());
      s_test->m_plan.erase(s_test->m_plan.begin());
    }
  }
  static inline OrvelMpeg4Test* s_test = nullptr;

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{KestranTimings()};
  CQvManualClock m_clock;
  CQvClockOverride m_useClock;
  CKestranFake m_cam;
  CRecorder m_rec;
  std::mutex m_planMutex;
  std::vector<uint64_t> m_plan;
  COrvelAudioReceiver m_audio;
  COrvelMpeg4Receiver m_receiver;
};

TEST_F(OrvelMpeg4Test, LoginCookieKeyFrameAndMotion) {
  m_cam.RequireLogin("admin:");
  m_cam.AnswerAudio(false);
  ASSERT_TRUE(Connect("admin:"));
  EXPECT_FALSE(Connect("admin:"));  // running
  ASSERT_TRUE(WaitUntil([&] { return m_cam.StreamRequests().size() == 1; }));
  // A five-letter user without password: six scrambled characters, as the fake checked.
  ASSERT_EQ(1u, m_cam.Logins().size());
  EXPECT_EQ(6, m_cam.Logins()[0].declared);
  EXPECT_TRUE(m_cam.Logins()[0].lengthOk);
  EXPECT_EQ("admin:", m_cam.Logins()[0].text);
  const std::string request = m_cam.StreamRequests()[0];
  EXPECT_EQ("KESTRAN_START#", request.substr(0, 14));
  EXPECT_EQ("#1#1#1", request.substr(29));
  EXPECT_TRUE(AllDigits(CookieOf(request)));

  // Predicted frames before the first key frame: dropped, their motion reported.
  m_cam.Push(VideoFrame("p0", 1, 1) + VideoFrame("p1", 1, 0) + VideoFrame("I2", 0, 0) + VideoFrame("p3", 2, 4));
  ASSERT_TRUE(WaitEvents(6));
  EXPECT_EQ((std::vector<std::string>{"motion:1", "motion:0", "frame:I2", "motion:0", "frame:p3", "motion:1"}),
            m_rec.Events());

  // A new session (same second, another thread) draws another cookie.
  m_receiver.Disconnect();
  m_audio.Disconnect();
  ASSERT_TRUE(Connect("admin:"));
  ASSERT_TRUE(WaitUntil([&] { return m_cam.StreamRequests().size() == 2; }));
  EXPECT_NE(CookieOf(request), CookieOf(m_cam.StreamRequests()[1]));
  EXPECT_EQ(2u, m_cam.Logins().size());
}

TEST_F(OrvelMpeg4Test, FrameSizesAndNames) {
  m_cam.AnswerAudio(false);
  ASSERT_TRUE(Connect());
  EXPECT_EQ(1048576, m_receiver.BufferSize());
  // 3,000,000 bytes grow the buffer by doubling to 4 MiB; a smaller frame keeps it.
  std::string big(3000000, 'b');
  big[0] = 'B';
  m_cam.Push(VideoFrame(big, 0) + VideoFrame("small", 1));
  ASSERT_TRUE(WaitEvents(4));
  EXPECT_EQ("frame:" + big, m_rec.Events()[0]);
  EXPECT_EQ("frame:small", m_rec.Events()[2]);
  EXPECT_EQ(4194304, m_receiver.BufferSize());
  m_rec.Clear();
  // Over 8,191,999 bytes: read past and dropped, the stream stays in step.
  m_cam.Push(VideoFrame(std::string(8192000, 'o'), 1, 1) + VideoFrame("after", 1));
  ASSERT_TRUE(WaitEvents(3));
  EXPECT_EQ((std::vector<std::string>{"motion:1", "frame:after", "motion:0"}), m_rec.Events());
  m_rec.Clear();
  // Bytes after the name's NUL do not matter; "Cellvisiox" ends the session.
  m_cam.Push(VideoHeader(2, 1, 0, std::string("Cellvision\0z", 12)) + "ok");
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ("frame:ok", m_rec.Events()[0]);
  m_rec.Clear();
  m_cam.Push(VideoHeader(2, 1, 0, std::string("Cellvisiox\0\0", 12)) + "no" + VideoFrame("later", 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0u, m_rec.Count());
}

TEST_F(OrvelMpeg4Test, KeepAliveAfterMoreThanNinetySeconds) {
  m_cam.AnswerAudio(false);
  {
    std::lock_guard<std::mutex> lock(m_planMutex);
    m_plan = {90000, 1000};
  }
  ASSERT_TRUE(Connect());
  // Ninety seconds after the request: no keep-alive yet.
  m_cam.Push(VideoFrame("f1", 0));
  ASSERT_TRUE(WaitEvents(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0, m_cam.KeepAlives());
  // Ninety-one: one, before the next header is read.
  m_cam.Push(VideoFrame("f2", 1));
  ASSERT_TRUE(WaitUntil([&] { return m_cam.KeepAlives() == 1; }));
  m_cam.Push(VideoFrame("f3", 1));
  ASSERT_TRUE(WaitEvents(6));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1, m_cam.KeepAlives());
  EXPECT_EQ("", m_cam.StrayBytes());
}

TEST_F(OrvelMpeg4Test, UdpAudioAfterTheFirstFrame) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(WaitUntil([&] { return m_cam.StreamRequests().size() == 1; }));
  m_cam.Push(VideoFrame("p", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(m_cam.AudioRequests().empty());  // nothing delivered yet
  m_cam.Push(VideoFrame("I", 0));
  ASSERT_TRUE(WaitUntil([&] { return m_cam.AudioRequests().size() == 1; }));
  EXPECT_EQ("KESTRAN_AUDIO_INIT#" + CookieOf(m_cam.StreamRequests()[0]), m_cam.AudioRequests()[0].text);
  // The camera answered at once: one request. Header-only and foreign datagrams are dropped.
  ASSERT_TRUE(WaitUntil([&] { return m_audio.LocalPort() != 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(m_cam.SendAudio(AudioDatagram("")));
  ASSERT_TRUE(m_cam.SendAudio(std::string(32, 'h')));
  ASSERT_TRUE(m_cam.SendAudio(AudioDatagram("stranger"), true));
  ASSERT_TRUE(m_cam.SendAudio(AudioDatagram("x")));
  ASSERT_TRUE(m_cam.SendAudio(AudioDatagram("adpcm")));
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Has("audio:adpcm"); }));
  std::vector<std::string> audio;
  for (const std::string& e : m_rec.Events()) {
    if (e.compare(0, 6, "audio:") == 0) audio.push_back(e);
  }
  EXPECT_EQ((std::vector<std::string>{"audio:x", "audio:adpcm"}), audio);
  EXPECT_EQ(1u, m_cam.AudioRequests().size());
}

TEST_F(OrvelMpeg4Test, SilentAudioCameraGetsThreeRequests) {
  m_cam.AnswerAudio(false);
  ASSERT_TRUE(
      m_audio.Connect(2, "127.0.0.1", "x", m_cam.StreamPort(), 1, 2048, CRecorder::Data, &m_rec, "123456789012345"));
  ASSERT_TRUE(WaitUntil([&] { return m_cam.AudioRequests().size() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::vector<AudioRequest> asked = m_cam.AudioRequests();
  ASSERT_EQ(3u, asked.size());
  for (size_t i = 1; i < asked.size(); ++i) {
    EXPECT_GE(asked[i].atMs - asked[i - 1].atMs, 140u) << i;
    EXPECT_EQ(asked[0].fromPort, asked[i].fromPort);
  }
  EXPECT_EQ("KESTRAN_AUDIO_INIT#123456789012345", asked[0].text);
  // The camera speaks up too late: nothing is taken.
  ASSERT_TRUE(m_cam.SendAudio(AudioDatagram("late")));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0u, m_rec.Count());
  EXPECT_TRUE(m_audio.Disconnect());
}

TEST_F(OrvelMpeg4Test, AudioBindSearchGoesUpward) {
  const int port = m_cam.StreamPort();  // the camera itself holds it
  std::vector<std::unique_ptr<CFakeUdp>> taken;
  taken.push_back(std::make_unique<CFakeUdp>("127.0.0.1", port + 1));
  taken.push_back(std::make_unique<CFakeUdp>("127.0.0.1", port + 2));
  EXPECT_FALSE(m_audio.Connect(2, "127.0.0.1", "x", port, 1, 2048, CRecorder::Data, &m_rec, "12345"));
  ASSERT_TRUE(m_audio.Connect(2, "127.0.0.1", "x", port, 1, 2048, CRecorder::Data, &m_rec, "123456789012345"));
  ASSERT_TRUE(WaitUntil([&] { return m_cam.AudioRequests().size() == 1; }));
  EXPECT_GT(m_audio.LocalPort(), port + 2);
  EXPECT_EQ(m_audio.LocalPort(), m_cam.AudioRequests()[0].fromPort);
  ASSERT_TRUE(m_cam.SendAudio(AudioDatagram("a")));
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Has("audio:a"); }));
  m_audio.Disconnect();

  // A hundred ports taken from the camera's own upward: no request, idle.
  for (int p = port + 3; p < port + 100; ++p) taken.push_back(std::make_unique<CFakeUdp>("127.0.0.1", p));
  ASSERT_TRUE(m_audio.Connect(2, "127.0.0.1", "x", port, 1, 2048, CRecorder::Data, &m_rec, "123456789012345"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(1u, m_cam.AudioRequests().size());
  EXPECT_EQ(0, m_audio.LocalPort());
  EXPECT_TRUE(m_audio.Disconnect());
}

}  // namespace

namespace {

// The MPEG-4 receiver with its two unused helpers in reach: the worker
// reads start codes from a loopback peer until the stream ends, noting
// each code with the bytes stored so far.
class CStartCodeReceiver : public COrvelMpeg4Receiver {
 public:
  ~CStartCodeReceiver() override { Stop(); }
  BYTE m_code1 = 0xB0;
  BYTE m_code2 = 0xB6;
  std::vector<std::pair<int, std::string>> m_found;  // the worker's until m_done
  std::atomic<bool> m_done{false};
  int Size() const { return m_buffer.Size(); }

 protected:
  void RunStream() override {
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), 2000)) return;
    m_socket.SetRecvTimeout(2000);
    m_reader.Reset();
    m_BufferIndex = 0;
    try {
      for (;;) {
        const BYTE code = ReadUntilStartCode(m_code1, m_code2);
        m_found.emplace_back(code, std::string(reinterpret_cast<char*>(m_buffer.Data()), m_BufferIndex));
      }
    } catch (int) {
      // the peer closed
    }
    m_done = true;
  }
};

}  // namespace

TEST(OrvelMpeg4Helpers, EnlargeBufferRules) {
  CStartCodeReceiver r;
  struct Step {
    long size;
    BOOL ok;
    int after;
  } steps[] = {
      {0, TRUE, 0},  // nothing held holds nothing
      {-1, TRUE, 0},
      {100, TRUE, 100},  // no buffer yet: exactly the size
      {150, TRUE, 200},  // then doubling
      {50, TRUE, 200},
      {4194303, TRUE, 6553600},   // the largest size asked for
      {4194304, FALSE, 6553600},  // one above: refused, the buffer kept
      {4194303, TRUE, 6553600},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.ok, r.EnlargeBuffer(s.size)) << s.size;
    EXPECT_EQ(s.after, r.Size()) << s.size;
  }
  r.Disconnect();
}

TEST(OrvelMpeg4Helpers, ReadUntilStartCodeOverSplitReads) {
  vigiltest::CTestRoot root;
  CCamTimingOverride timing{KestranTimings()};
  const std::string sc("\0\0\1", 3);
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent apart, so each is a read of its own
    std::vector<std::pair<int, std::string>> found;
  } cases[] = {
      {"start code split over reads",
       {std::string("\xAA\0", 2), std::string("\0", 1), "\x01", "\xB6\x11"},
       {{0xB6, std::string("\xAA\0\0\x01\xB6", 5)}}},
      {"three zero bytes before 01",
       {std::string("\0", 1) + sc + "\xB0"},
       {{0xB0, std::string("\0", 1) + sc + "\xB0"}}},
      {"a false start", {sc + "\xC5" + sc + "\xB6"}, {{0xB6, sc + "\xC5" + sc + "\xB6"}}},
      {"a start code right after a false one", {sc + std::string("\0\0\1\xB0", 4)}, {{0xB0, sc + sc + "\xB0"}}},
      {"01 after one zero is no start code",
       {std::string("\0\1\xB6", 3), sc + "\xB6"},
       {{0xB6, std::string("\0\1\xB6", 3) + sc + "\xB6"}}},
      {"codes in turn, the buffer growing with its bytes",
       {sc + "\xB0\x12", sc + "\xB6"},
       {{0xB0, sc + "\xB0"}, {0xB6, sc + "\xB0\x12" + sc + "\xB6"}}},
  };
  for (const Case& c : cases) {
    int port = 0;
    const int listener = nettest::ListenLoopback(1, &port);
    ASSERT_GE(listener, 0);
    std::thread peer([&] {
      const int fd = nettest::AcceptWithin(listener, 5000);
      if (fd < 0) return;
      for (const std::string& piece : c.pieces) {
        nettest::SendAll(fd, piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      close(fd);
    });
    CStartCodeReceiver r;
    ASSERT_TRUE(r.Connect(2, "127.0.0.1", "admin:", port, 1, 4, nullptr, nullptr, 9, nullptr, 1, nullptr));
    peer.join();
    ASSERT_TRUE(camkittest::WaitUntil([&] { return r.m_done.load(); }));
    r.Disconnect();
    close(listener);
    EXPECT_EQ(c.found, r.m_found) << c.name;
  }
}
