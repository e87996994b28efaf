// The PanasonicPro receivers' pieces: the camera's motion blocks against
// the driver's areas with the half-second report rule, and the MJPEG
// receiver's series dialects, framing, sub-stream feeds, keep-alive and
// stop requests against the fake camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/PanasonicPro/PanasonicProAudioReceiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProFake.h"
#include "IPCamNAS/PanasonicPro/PanasonicProReceivers.h"
#include "IPCamNAS/PanasonicPro/PanasonicProVMD.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/ShortTimings.h"

namespace {

using camkittest::CCallbackRecorder;
using camkittest::FakeRequest;
using camkittest::WaitUntil;
using Strings = std::vector<std::string>;

// A motion block as the camera writes it: counts and row words in bytes
// four bits apart; row y at 16 + rowLength * (y + 1), its four bytes
// overlapping the next rows' on narrow grids (rows of 0 are not written, so
// a row's word stands whole). lead > 0 puts a leading block of that many
// bytes first.
std::string Block(bool cells, int numX, int numY, const std::vector<unsigned>& rows, int lead = 0) {
  const int rowLength = (numX + 7) / 8;
  std::string b(static_cast<size_t>(lead + 16 + rowLength * numY + 4), '\0');
  b[1] = static_cast<char>(lead > 0 ? CPanasonicProVMD::FD_code : CPanasonicProVMD::VMD_code);
  if (lead > 0) {
    b[2] = static_cast<char>(lead / 16);
    b[3] = static_cast<char>(lead % 16);
  }
  b[lead + 6] = cells ? 1 : 0;
  b[lead + 12] = static_cast<char>(numX / 16);
  b[lead + 13] = static_cast<char>(numX % 16);
  b[lead + 14] = static_cast<char>(numY / 16);
  b[lead + 15] = static_cast<char>(numY % 16);
  for (size_t y = 0; y < rows.size(); ++y) {
    if (rows[y] == 0) continue;
    const size_t at = static_cast<size_t>(lead + 16 + rowLength * static_cast<int>(y + 1));
    for (int n = 0; n < 4; ++n) b[at + n] = static_cast<char>(rows[y] >> (12 - 4 * n) & 0xF);
  }
  return b;
}

const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

class PanasonicProVMDTest : public ::testing::Test {
 protected:
  PanasonicProVMDTest() { CCallbackRecorder::s_current = &m_rec; }
  ~PanasonicProVMDTest() override { CCallbackRecorder::s_current = nullptr; }
  CQvManualClock m_clock{camkittest::MonotonicForMsCount(10000)};
  CQvClockOverride m_useClock{&m_clock};
  CCallbackRecorder m_rec;
};

TEST_F(PanasonicProVMDTest, VerdictByCellsAndAreas) {
  const PanasonicProVMDArea lowerRight{TRUE, 0.5f, 1.0f, 0.5f, 1.0f};
  const PanasonicProVMDArea off{FALSE, 0.0f, 1.0f, 0.0f, 1.0f};
  // A cell centre exactly on every bound of the area.
  const PanasonicProVMDArea point{TRUE, 0.25f, 0.25f, 0.25f, 0.25f};
  std::string notZero = Block(true, 4, 4, {0, 0, 0, 1});
  notZero[0] = 1;
  std::string otherCode = Block(true, 4, 4, {0, 0, 0, 1});
  otherCode[1] = 17;
  const std::string cut = Block(true, 4, 4, {0, 0, 0, 1});
  struct Case {
    const char* what;
    PanasonicProVMDArea area;
    std::string block;
    long length;  // -1: the whole block
    bool motion;
  } const cases[] = {
      {"cell in the area", lowerRight, Block(true, 4, 4, {0, 0, 0, 1}), -1, true},
      {"cell outside the area", lowerRight, Block(true, 4, 4, {8, 0, 0, 0}), -1, false},
      {"cell in a disabled area", off, Block(true, 4, 4, {0, 0, 0, 1}), -1, false},
      {"centre on the bounds", point, Block(true, 2, 2, {2, 0}), -1, true},
      {"cells flag clear", lowerRight, Block(false, 4, 4, {0, 0, 0, 1}), -1, false},
      {"no cells counted", lowerRight, Block(true, 0, 4, {1, 1, 1, 1}), -1, false},
      {"after a leading block", lowerRight, Block(true, 4, 4, {0, 0, 0, 1}, 20), -1, true},
      {"wide rows, the far cell", lowerRight, Block(true, 16, 2, {0, 1}), -1, true},
      {"first byte not 0", lowerRight, notZero, -1, false},
      {"another block code", lowerRight, otherCode, -1, false},
      // The last row passes the received data: no verdict.
      {"rows past the data", lowerRight, cut, static_cast<long>(cut.size()) - 1, false},
      {"leading block past the data", lowerRight, Block(true, 4, 4, {0, 0, 0, 1}, 20), 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_rec.Clear();
    PanasonicProVMDArea areas[4] = {off, off, off, c.area};
    CPanasonicProVMD vmd;
    vmd.SetVMDArea(areas);
    vmd.SetSink(CCallbackRecorder::Motion, 3);
    vmd.ProcessVMD(Bytes(c.block), c.length < 0 ? static_cast<long>(c.block.size()) : c.length);
    EXPECT_EQ(c.motion ? Strings{"motion:1"} : Strings{}, m_rec.Events());
  }

  // No areas, or no sink: read, nothing reported.
  const std::string motion = Block(true, 4, 4, {0, 0, 0, 1});
  CPanasonicProVMD noAreas;
  noAreas.SetSink(CCallbackRecorder::Motion, 3);
  noAreas.ProcessVMD(Bytes(motion), static_cast<long>(motion.size()));
  PanasonicProVMDArea areas[4] = {lowerRight, off, off, off};
  CPanasonicProVMD noSink;
  noSink.SetVMDArea(areas);
  noSink.ProcessVMD(Bytes(motion), static_cast<long>(motion.size()));
  EXPECT_TRUE(m_rec.Events().empty());
}

TEST_F(PanasonicProVMDTest, ReportsAChangeAtMostEveryHalfSecond) {
  PanasonicProVMDArea areas[4] = {{TRUE, 0.0f, 1.0f, 0.0f, 1.0f}, {}, {}, {}};
  CPanasonicProVMD vmd;
  vmd.SetVMDArea(areas);
  vmd.SetSink(CCallbackRecorder::Motion, 3);
  const std::string on = Block(true, 4, 4, {1, 0, 0, 0});
  const std::string off = Block(false, 4, 4, {});
  auto feed = [&](const std::string& b) { vmd.ProcessVMD(Bytes(b), static_cast<long>(b.size())); };
  feed(on);
  EXPECT_EQ(Strings{"motion:1"}, m_rec.Events());
  m_clock.Advance(400);
  feed(off);  // too soon after the last report
  EXPECT_EQ(1u, m_rec.Count());
  m_clock.Advance(101);
  feed(off);
  feed(off);
  EXPECT_EQ((Strings{"motion:1", "motion:0"}), m_rec.Events());
  m_clock.Advance(300);
  feed(on);  // a change that reverts within the half second is lost
  m_clock.Advance(300);
  feed(off);
  m_clock.Advance(10000);
  feed(off);  // the same verdict is never reported again
  EXPECT_EQ(2u, m_rec.Count());
}

// ---- MJPEG receiver -----------------------------------------------------------

const char kAuth[] = "YWRtaW46c2VjcmV0";  // admin:secret

std::string NewPart(const std::string& type, const std::string& body) {
  return "--myboundary\r\nContent-type: " + type + "\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body + "\r\n";
}

// A JPEG-like picture: a comment segment carrying block, a second one
// carrying other, then the tag.
std::string Picture(const std::string& tag, const std::string& block = "", const std::string& other = "") {
  std::string p = "\xFF\xD8";
  if (!block.empty()) p += std::string("\xFF\xFE\x00\x00", 4) + block;
  if (!other.empty()) p += std::string("\xFF\xFE\x00\x00", 4) + other;
  return p + tag;
}

class PanasonicProMjpgTest : public ::testing::Test {
 protected:
  PanasonicProMjpgTest() { CCallbackRecorder::s_current = &m_rec; }
  ~PanasonicProMjpgTest() override { CCallbackRecorder::s_current = nullptr; }
  void StreamAnswer(const std::string& path, const std::string& bytes, int holdMs = 2000) {
    m_cam.Stream(path, [bytes, holdMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (conn.Send(bytes)) conn.Pause(holdMs);
    });
  }
  BOOL Connect(CPanasonicProMjpgReceiver& r, const char* model, const char* auth = kAuth, bool subStreams = false,
               const char* rate = "5") {
    r.SetParameters(rate, "640", "Fine", 77);
    r.SetVMDArea(m_areas);
    return r.Connect(PanasonicProGetModelIndex(model), "127.0.0.1", auth, m_cam.Port(), 1, 1966080,
                     CCallbackRecorder::Data, &m_rec, CCallbackRecorder::Motion, 5,
                     subStreams ? CCallbackRecorder::Cif : nullptr, subStreams ? CCallbackRecorder::Qcif : nullptr);
  }
  Strings Frames() {
    Strings out;
    for (const std::string& e : m_rec.Events()) {
      if (e.rfind("frame:", 0) == 0) out.push_back(e.substr(e.size() > 12 ? e.size() - 6 : 6));
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  panasonicprotest::CStrictCamera m_cam;
  CCallbackRecorder m_rec;
  PanasonicProVMDArea m_areas[4] = {{TRUE, 0.0f, 1.0f, 0.0f, 1.0f}, {}, {}, {}};
};

TEST_F(PanasonicProMjpgTest, NewSeriesStreamWithMotionSubStreamsAndStop) {
  // Past the first half second of the recorder's clock: motion may be
  // reported at once.
  CQvManualClock clock(camkittest::MonotonicForMsCount(10000));
  CQvClockOverride useClock(&clock);
  const std::string big(3000000, 'j');
  std::string stream = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n";
  stream += NewPart("text/plain", "not a picture\r\nContent-length: 9\r\n");
  stream += "\r\n\r\nnoise\r\n";
  // The first comment segment says motion; a second one saying none is
  // never read.
  stream += NewPart("image/jpeg", Picture("pic-01", Block(true, 4, 4, {1, 0, 0, 0}), Block(false, 4, 4, {})));
  for (int i = 2; i <= 7; ++i)
    stream += NewPart("image/jpeg", Picture(i == 3 ? big + "pic-03" : "pic-0" + std::to_string(i)));
  StreamAnswer("/cgi-bin/jpeg", stream);
  CPanasonicProMjpgReceiver r;
  ASSERT_TRUE(Connect(r, "WV-NS202", kAuth, true));
  // Already running.
  EXPECT_FALSE(r.Connect(PanasonicProGetModelIndex("WV-NS202"), "127.0.0.1", kAuth, m_cam.Port(), 1, 1966080,
                         CCallbackRecorder::Data, &m_rec, nullptr, 5, nullptr, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 7; }, 10000));
  EXPECT_EQ((Strings{"pic-01", "pic-02", "pic-03", "pic-04", "pic-05", "pic-06", "pic-07"}), Frames());
  EXPECT_EQ(3932160, r.BufferSize());
  const Strings events = m_rec.Events();
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "motion:1"));
  EXPECT_EQ(0, std::count(events.begin(), events.end(), "motion:0"));
  int cif = 0, qcif = 0;
  for (const std::string& e : events) {
    cif += e.rfind("cif:", 0) == 0;
    qcif += e.rfind("qcif:", 0) == 0;
  }
  EXPECT_EQ(7, cif);
  EXPECT_EQ(3, qcif);  // pictures 1, 4 and 7

  const FakeRequest start = m_cam.LogOf("/cgi-bin/jpeg").at(0);
  EXPECT_EQ("/cgi-bin/jpeg?connect=start&framerate=5&resolution=640&UID=77&ch=1", start.target);
  EXPECT_EQ("HTTP/1.1", start.version);
  EXPECT_EQ("127.0.0.1:" + std::to_string(m_cam.Port()), start.Header("Host"));
  EXPECT_EQ(std::string("Basic ") + kAuth, start.Header("Authorization"));

  EXPECT_TRUE(r.Disconnect());
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 2, 5000));
  const std::vector<FakeRequest> asked = m_cam.LogOf("/cgi-bin/jpeg");
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ("/cgi-bin/jpeg?connect=stop&UID=77&ch=1", asked[1].target);
  EXPECT_EQ(std::string("Basic ") + kAuth, asked[1].Header("Authorization"));
  EXPECT_EQ(0, r.BufferSize());
}

TEST_F(PanasonicProMjpgTest, KeepAliveEveryHalfMinuteOnTheNewSeriesOnly) {
  CQvManualClock clock(camkittest::MonotonicForMsCount(10000));
  CQvClockOverride useClock(&clock);
  StreamAnswer("/cgi-bin/jpeg", "HTTP/1.1 200 OK\r\n\r\n", 60000);
  StreamAnswer("/cgi-bin/push", "HTTP/1.1 200 OK\r\n\r\n", 60000);
  m_cam.Answer("/cgi-bin/syssetup", camkittest::HttpAnswer(200, "OK", ""));
  m_cam.Answer("/cgi-bin/keep_alive", camkittest::HttpAnswer(200, "OK", ""));
  CPanasonicProMjpgReceiver newer, older;
  ASSERT_TRUE(Connect(newer, "WV-SC385", ""));
  ASSERT_TRUE(Connect(older, "WV-NP472", ""));
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/jpeg", 1, 5000));
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/push", 1, 5000));
  clock.Advance(30001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/keep_alive", 1, 5000));
  const FakeRequest keep = m_cam.LogOf("/cgi-bin/keep_alive").at(0);
  EXPECT_EQ("/cgi-bin/keep_alive?mode=jpeg&protocol=http&UID=77&ch=1", keep.target);
  EXPECT_EQ("HTTP/1.0", keep.version);
  EXPECT_EQ("127.0.0.1:" + std::to_string(m_cam.Port()), keep.Header("Host"));
  EXPECT_FALSE(keep.HasHeader("Authorization"));
  clock.Advance(30001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/keep_alive", 2, 5000));
  EXPECT_TRUE(newer.Disconnect());
  EXPECT_TRUE(older.Disconnect());
  EXPECT_EQ(2u, m_cam.CountOf("/cgi-bin/keep_alive"));
}

TEST_F(PanasonicProMjpgTest, OldSeriesSwitchesToPushFirst) {
  m_cam.Answer("/cgi-bin/syssetup", camkittest::HttpAnswer(200, "OK", ""));
  // The old series: the length line right after the type line, no empty
  // line before the picture.
  StreamAnswer("/cgi-bin/push",
               "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n"
               "--myboundary\r\nContent-type: image/jpeg\r\nContent-length: 6\r\npic-01\r\n"
               "--myboundary\r\nContent-type: image/jpeg\r\nContent-length: 6\r\npic-02\r\n");
  CPanasonicProMjpgReceiver r;
  ASSERT_TRUE(Connect(r, "WV-NP472"));
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 2; }, 5000));
  EXPECT_EQ((Strings{"pic-01", "pic-02"}), Frames());
  const std::vector<FakeRequest> setup = m_cam.LogOf("/cgi-bin/syssetup");
  const std::vector<FakeRequest> push = m_cam.LogOf("/cgi-bin/push");
  ASSERT_EQ(1u, setup.size());
  ASSERT_EQ(1u, push.size());
  EXPECT_EQ("/cgi-bin/syssetup?LIVEMODE=PUSH&UID=77", setup[0].target);
  EXPECT_NE(setup[0].connection, push[0].connection);
  EXPECT_EQ(0u, push[0].target.find("/cgi-bin/push?UID=77&MODE=START&FRAMERATE=5&PAGE="));
  EXPECT_EQ(std::string("Basic ") + kAuth, push[0].Header("Authorization"));
  EXPECT_TRUE(r.Disconnect());
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/push", 2, 5000));
  const std::vector<FakeRequest> stop = m_cam.LogOf("/cgi-bin/push");
  ASSERT_EQ(2u, stop.size());
  EXPECT_EQ(0u, stop[1].target.find("/cgi-bin/push?UID=77&MODE=STOP&PAGE="));
  EXPECT_EQ("HTTP/1.0", stop[1].version);

  // A refused push ends the stream with nothing delivered.
  m_rec.Clear();
  m_cam.ClearLog();
  StreamAnswer("/cgi-bin/push", "HTTP/1.1 403 Forbidden\r\n\r\n");
  CPanasonicProMjpgReceiver refused;
  ASSERT_TRUE(Connect(refused, "WV-NP472"));
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/push", 1, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(Frames().empty());
  EXPECT_TRUE(refused.Disconnect());
  EXPECT_TRUE(m_cam.WaitCount("/cgi-bin/push", 2, 5000));  // the stop request all the same
}

TEST_F(PanasonicProMjpgTest, StreamEndsOnABadPartOrLength) {
  struct Case {
    const char* what;
    const char* model;
    std::string stream;
    Strings frames;
  } const cases[] = {
      {"length 0",
       "WV-NS202",
       NewPart("image/jpeg", "pic-01") + "--myboundary\r\nContent-type: image/jpeg\r\nContent-length: 0\r\n\r\n" +
           NewPart("image/jpeg", "pic-02"),
       {"pic-01"}},
      {"no length",
       "WV-NS202",
       "--myboundary\r\nContent-type: image/jpeg\r\n\r\n" + NewPart("image/jpeg", "pic-02"),
       {}},
      {"over the cap", "WV-NS202", "--myboundary\r\nContent-type: image/jpeg\r\nContent-length: 8192000\r\n\r\n", {}},
      {"a line too long", "WV-NS202", std::string(3000, 'x') + "\r\n" + NewPart("image/jpeg", "pic-01"), {}},
      // WV-NS324 sends a line break after each picture: the line after a
      // picture is never a part head there.
      {"line after the picture",
       "WV-NS324",
       "--myboundary\r\nContent-type: image/jpeg\r\nContent-length: 6\r\npic-01"
       "Content-type: image/jpeg\r\nContent-length: 6\r\npic-02",
       {"pic-01"}},
      {"no line after the picture",
       "WV-NP472",
       "--myboundary\r\nContent-type: image/jpeg\r\nContent-length: 6\r\npic-01"
       "Content-type: image/jpeg\r\nContent-length: 6\r\npic-02",
       {"pic-01", "pic-02"}},
  };
  m_cam.Answer("/cgi-bin/syssetup", camkittest::HttpAnswer(200, "OK", ""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_rec.Clear();
    m_cam.ClearLog();
    const std::string path = std::string(c.model) == "WV-NS202" ? "/cgi-bin/jpeg" : "/cgi-bin/push";
    StreamAnswer(path, "HTTP/1.1 200 OK\r\n\r\n" + c.stream + "--myboundary\r\n");
    CPanasonicProMjpgReceiver r;
    ASSERT_TRUE(Connect(r, c.model));
    ASSERT_TRUE(m_cam.WaitCount(path, 1, 5000));
    if (!c.frames.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return Frames().size() >= c.frames.size(); }, 5000));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(c.frames, Frames());
    EXPECT_EQ(1u, m_cam.CountOf(path));  // no reconnect of its own
    EXPECT_TRUE(r.Disconnect());
    EXPECT_TRUE(m_cam.WaitCount(path, 2, 5000));  // the stop request
  }
}

TEST_F(PanasonicProMjpgTest, NM100IsPolledAtItsRate) {
  struct RateCase {
    const char* text;
    DWORD perSecond;
  } const rates[] = {{"Fast", 30}, {"Middle", 15}, {"Slow", 7}, {"VerySlow", 1}, {"5", 7}, {"middle", 7}};
  for (const RateCase& c : rates) {
    CPanasonicProMjpgReceiver r;
    r.SetParameters(c.text, "640", "Fine", 1);
    EXPECT_EQ(c.perSecond, r.FrameRateNM100()) << c.text;
  }

  // One connection, a request per picture, at least 1000 / 15 ms apart.
  m_cam.Stream("/cgi-bin/camera", [](const FakeRequest&, camkittest::CFakeConn& conn) {
    for (int n = 1;; ++n) {
      const std::string body = "pic-0" + std::to_string(n % 10);
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body)) return;
      std::string next;
      if (!conn.RecvHead(&next, 5000)) return;
    }
  });
  CPanasonicProMjpgReceiver r;
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(Connect(r, "WV-NM100", kAuth, true, "Middle"));
  ASSERT_TRUE(WaitUntil([&] { return Frames().size() >= 4; }, 5000));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3 * 66));
  EXPECT_TRUE(r.Disconnect());
  const Strings frames = Frames();
  EXPECT_EQ((Strings{"pic-01", "pic-02", "pic-03", "pic-04"}), Strings(frames.begin(), frames.begin() + 4));
  // No sub-stream feeds, no motion, no start or stop request.
  for (const std::string& e : m_rec.Events()) EXPECT_EQ(0u, e.rfind("frame:", 0)) << e;
  const std::vector<FakeRequest> polls = m_cam.LogOf("/cgi-bin/camera");
  ASSERT_EQ(1u, polls.size());  // the later requests ride the same connection
  EXPECT_EQ(0u, polls[0].target.find("/cgi-bin/camera?session=0&PAGE="));
  EXPECT_EQ(polls.size(), m_cam.Log().size());
}

// ---- audio receiver ------------------------------------------------------------

class PanasonicProAudioTest : public ::testing::Test {
 protected:
  PanasonicProAudioTest() { m_timing.reconnectSpacingMs = 20000; }
  static std::string AudioPart(const std::string& type, const std::string& body) {
    return "--myboundary\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body + "\r\n";
  }
  BOOL Connect(CPanasonicProAudioReceiver& r, const char* model, eCompressType format, const char* auth = "",
               long channel = 1) {
    const int index = PanasonicProGetModelIndex(model);
    return r.Connect(index, "127.0.0.1", auth, m_cam.Port(), channel, 640, kPanasonicProModels.At(index)->series, 7,
                     format, CCallbackRecorder::Data, &m_rec);
  }
  Strings Starts() {
    Strings out;
    for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/audio")) {
      if (r.query.find("connect=start") == 0) out.push_back(r.target);
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
  CamTimings m_timing = camkittest::ShortTimings();
  CCamTimingOverride m_useTiming{m_timing};
  CQvManualClock m_clock{camkittest::MonotonicForMsCount(10000)};
  CQvClockOverride m_useClock{&m_clock};
  panasonicprotest::CStrictCamera m_cam;
  CCallbackRecorder m_rec;
};

TEST_F(PanasonicProAudioTest, HttpPartsWithoutTheirFirstByte) {
  m_cam.Stream("/cgi-bin/audio", [](const FakeRequest& r, camkittest::CFakeConn& conn) {
    if (r.query.find("connect=start") != 0) {
      conn.Send(camkittest::HttpAnswer(200, "OK", ""));
      return;
    }
    conn.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n" +
              AudioPart("text/plain", "xabc") + AudioPart("audio/g.726-32", "xblock-1") +
              AudioPart("audio/g.726", "xblock-2"));
    conn.Pause(60000);
  });
  CPanasonicProAudioReceiver r;
  ASSERT_TRUE(Connect(r, "WV-NS202", COMPRESS_MJPEG));
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 2; }, 5000));
  EXPECT_EQ((Strings{"audio:block-1", "audio:block-2"}), m_rec.Events());
  const FakeRequest start = m_cam.LogOf("/cgi-bin/audio").at(0);
  // The credentials line stands even when there are none.
  EXPECT_EQ(0u,
            start.raw.find("GET /cgi-bin/audio?connect=start&protocol=http&mode=in&UID=7 HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(m_cam.Port()) + "\r\nAuthorization: Basic \r\n\r\n"))
      << start.raw;
  EXPECT_TRUE(r.Disconnect());
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/audio", 2, 5000));
  EXPECT_EQ("/cgi-bin/audio?connect=stop&protocol=http&mode=in&UID=7", m_cam.LogOf("/cgi-bin/audio")[1].target);

  // Audio of the WJ video servers comes from their first input only.
  CPanasonicProAudioReceiver second;
  EXPECT_FALSE(Connect(second, "WJ-NT314", COMPRESS_MJPEG, "", 2));
  EXPECT_TRUE(Connect(second, "WJ-NT314", COMPRESS_MJPEG, "", 1));
  EXPECT_TRUE(second.Disconnect());
}

TEST_F(PanasonicProAudioTest, AFailedPartStopsAndRetriesAfterTheSpacing) {
  // Every connection: one part of a single byte, which leaves no audio.
  m_cam.Stream("/cgi-bin/audio", [](const FakeRequest& r, camkittest::CFakeConn& conn) {
    if (r.query.find("connect=start") != 0) {
      conn.Send(camkittest::HttpAnswer(200, "OK", ""));
      return;
    }
    conn.Send("HTTP/1.1 200 OK\r\n\r\n" + AudioPart("audio/g.726-32", "x"));
    conn.Pause(60000);
  });
  CPanasonicProAudioReceiver r;
  ASSERT_TRUE(Connect(r, "WV-NS202", COMPRESS_MJPEG, kAuth));
  ASSERT_TRUE(WaitUntil([&] {
    for (const FakeRequest& q : m_cam.LogOf("/cgi-bin/audio")) {
      if (q.query.find("connect=stop") == 0) return true;
    }
    return false;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(1u, Starts().size());  // the next attempt waits for the recorder's clock
  m_clock.Advance(19000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(1u, Starts().size());
  m_clock.Advance(1001);
  EXPECT_TRUE(WaitUntil([&] { return Starts().size() == 2; }, 5000));
  EXPECT_TRUE(m_rec.Events().empty());
  EXPECT_TRUE(r.Disconnect());
}

TEST_F(PanasonicProAudioTest, RtpPayloadsFromTheAnnouncedPort) {
  std::string extended = camkittest::RtpPacket(97, 2, 160, 5, false, std::string(8, '\0') + "ext-payload");
  extended[0] = static_cast<char>(extended[0] | 0x10);
  extended[14] = 0;
  extended[15] = 1;  // one word of extension
  const std::string big(1000, 'b');
  const std::vector<std::string> datagrams = {camkittest::RtpPacket(97, 1, 0, 5, false, "plain"), std::string("short"),
                                              extended, camkittest::RtpPacket(97, 3, 320, 5, false, big)};
  // Start requests are answered, then the datagrams go to the announced
  // port; stop requests get an empty answer.
  m_cam.Stream("/cgi-bin/audio", [datagrams](const FakeRequest& q, camkittest::CFakeConn& conn) {
    if (!conn.Send(camkittest::HttpAnswer(200, "OK", "OK\r\n"))) return;
    const size_t at = q.query.find("&my_port=");
    if (q.query.find("connect=start") != 0 || at == std::string::npos) return;
    conn.ShutdownSend();
    camkittest::CFakeUdp udp;
    for (const std::string& d : datagrams) {
      if (!udp.SendTo("127.0.0.1", atoi(q.query.c_str() + at + 9), d) || !conn.Pause(20)) return;
    }
  });
  CPanasonicProAudioReceiver r;
  ASSERT_TRUE(Connect(r, "WV-NP502", COMPRESS_H264));
  const int port = r.LocalPort();
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 3; }, 5000));
  EXPECT_EQ((Strings{"audio:plain", "audio:ext-payload", "audio:" + big}), m_rec.Events());
  EXPECT_GE(r.BufferSize(), 1000);  // grown for the large payload
  EXPECT_EQ("/cgi-bin/audio?connect=start&protocol=rtp&mode=in&UID=7&my_port=" + std::to_string(port), Starts().at(0));
  // Silent afterwards: stopped, and the next attempt announces a new port.
  ASSERT_TRUE(WaitUntil([&] {
    for (const FakeRequest& q : m_cam.LogOf("/cgi-bin/audio")) {
      if (q.query.find("connect=stop") == 0) return true;
    }
    return false;
  }));
  const std::string stop = "/cgi-bin/audio?connect=stop&protocol=rtp&mode=in&UID=7&my_port=" + std::to_string(port);
  EXPECT_EQ(stop, m_cam.LogOf("/cgi-bin/audio").at(1).target);
  m_clock.Advance(20001);
  ASSERT_TRUE(WaitUntil([&] { return Starts().size() >= 2; }, 5000));
  const std::string again = Starts()[1];
  const std::string prefix = "/cgi-bin/audio?connect=start&protocol=rtp&mode=in&UID=7&my_port=";
  ASSERT_EQ(0u, again.find(prefix)) << again;
  EXPECT_NE(std::to_string(port), again.substr(prefix.size())) << ::testing::PrintToString(Starts());
  EXPECT_TRUE(r.Disconnect());
}

TEST(PanasonicProAudioPorts, TwoApartSkippingTakenOnes) {
  const int first = CPanasonicProAudioReceiver::BindClientPort([](int) { return true; });
  ASSERT_GE(first, 10000);
  ASSERT_LE(first, 65535);
  // The next caller's first try is two further on; a taken port is passed over.
  std::vector<int> tried;
  const int next = CPanasonicProAudioReceiver::BindClientPort([&](int p) {
    tried.push_back(p);
    return tried.size() == 2;
  });
  auto after = [](int p) { return p + 2 > 65535 ? 10000 : p + 2; };
  ASSERT_EQ(2u, tried.size());
  EXPECT_EQ(after(first), tried[0]);
  EXPECT_EQ(after(tried[0]), next);
  // The one after starts past the port bound, not at the one passed over.
  EXPECT_EQ(after(next), CPanasonicProAudioReceiver::BindClientPort([](int) { return true; }));
  // Every port taken: none.
  EXPECT_EQ(-1, CPanasonicProAudioReceiver::BindClientPort([](int p) { return p > 65535; }));
}

}  // namespace
