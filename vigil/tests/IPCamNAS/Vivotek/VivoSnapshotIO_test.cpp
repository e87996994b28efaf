// The Vivotek snapshot receiver and the I/O poller against the fake camera.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "IPCamNAS/Vivotek/VivoIOHandler.h"
#include "IPCamNAS/Vivotek/VivoSubStreamReceiver.h"
#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

struct Counts {
  std::atomic<int> cif{0}, qcif{0};
  std::atomic<int> lastLength{0};
  static void Cif(BYTE*, int n, BOOL, DWORD, void* ctx) {
    static_cast<Counts*>(ctx)->cif++;
    static_cast<Counts*>(ctx)->lastLength = n;
  }
  static void Qcif(BYTE*, int, BOOL, DWORD, void* ctx) { static_cast<Counts*>(ctx)->qcif++; }
};

const char* kSnapshot = "/cgi-bin/viewer/video.jpg";

class VivoSnapshotTest : public ::testing::Test {
 protected:
  BOOL Connect(CVivoSubStreamReceiver& rx, Counts& counts, const char* auth = "cm9vdDpw", long buffer = 200000) {
    return rx.Connect(83, "127.0.0.1", auth, m_cam.Port(), 2, buffer, Counts::Cif, Counts::Qcif, &counts);
  }
  void Serve(size_t size) {
    std::string picture = AsString(JpegOfSize(size));
    m_cam.Answer(kSnapshot, HttpAnswer(200, "OK", picture, "", "HTTP/1.0"));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam{"", false};
};

TEST_F(VivoSnapshotTest, RequestsWithAndWithoutCredentials) {
  Serve(1000);
  for (const char* auth : {"cm9vdDpw", ""}) {
    m_cam.ClearLog();
    Counts counts;
    CVivoSubStreamReceiver rx;
    ASSERT_TRUE(Connect(rx, counts, auth));
    ASSERT_TRUE(m_cam.WaitCount(kSnapshot, 1, 5000));
    EXPECT_TRUE(rx.Disconnect());
    std::string expected = "GET /cgi-bin/viewer/video.jpg?channel=1&quality=1 HTTP/1.0\r\n";
    if (auth[0] != '\0') expected += "Authorization: Basic cm9vdDpw\r\n";
    EXPECT_EQ(m_cam.Log()[0].raw, expected + "\r\n");
  }
  Counts counts;
  CVivoSubStreamReceiver rx;
  EXPECT_FALSE(rx.Connect(83, std::string(128, 'h').c_str(), "", 80, 1, 1000, nullptr, nullptr, nullptr));
  EXPECT_TRUE(Connect(rx, counts));
  EXPECT_FALSE(Connect(rx, counts));  // its thread runs
  EXPECT_TRUE(rx.Disconnect());
}

TEST_F(VivoSnapshotTest, PacedOnTheMovedClock) {
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride over(&clock);
  GetMsCount();
  Serve(30000);  // CIF every 800 ms
  Counts counts;
  CVivoSubStreamReceiver rx;
  ASSERT_TRUE(Connect(rx, counts));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_cam.CountOf(kSnapshot), 0u);  // nothing due yet
  clock.Advance(1001);
  ASSERT_TRUE(WaitUntil([&] { return counts.cif.load() == 1 && counts.qcif.load() == 1; }));
  EXPECT_EQ(counts.lastLength.load(), 30000);
  clock.Advance(800);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(counts.cif.load(), 1);
  clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return counts.cif.load() == 2; }));
  EXPECT_EQ(counts.qcif.load(), 1);  // QCIF: 12,500 / 30,000 per second, every 2400 ms
  EXPECT_TRUE(rx.Disconnect());
}

TEST_F(VivoSnapshotTest, DropsAndPauses) {
  // A body that stalls past the receive bound ends as a shorter picture;
  // keep the bound wide so only the size decides here.
  CamTimings t = ShortTimings();
  t.recvMs = 5000;
  CCamTimingOverride wide(t);
  struct Case {
    const char* name;
    std::function<void()> setUp;
    DWORD pause;
  } cases[] = {
      // 25,000 bytes into a 20,000-byte buffer (the same rule as 250,000
      // into 200,000, with less to move on a loaded machine).
      {"too large", [&] { Serve(25000); }, CamTiming().failurePauseMs},
      {"error page", [&] { m_cam.Answer(kSnapshot, HttpAnswer(404, "Not Found", "<html>no</html>")); },
       CamTiming().errorPagePauseMs},
  };
  for (const Case& c : cases) {
    c.setUp();
    m_cam.ClearLog();
    Counts counts;
    CVivoSubStreamReceiver rx;
    ASSERT_TRUE(Connect(rx, counts, "cm9vdDpw", 20000));
    ASSERT_TRUE(m_cam.WaitCount(kSnapshot, 3, 10000)) << c.name;
    EXPECT_TRUE(rx.Disconnect());
    auto log = m_cam.LogOf(kSnapshot);
    EXPECT_GE(log[2].atMs - log[1].atMs, c.pause - 5) << c.name;
    EXPECT_EQ(counts.cif.load() + counts.qcif.load(), 0) << c.name;
  }
  // A refused connection pauses as well instead of spinning.
  int port = m_cam.Port();
  m_cam.Stop();
  Counts counts;
  CVivoSubStreamReceiver rx;
  ASSERT_TRUE(rx.Connect(83, "127.0.0.1", "", port, 1, 1000, Counts::Cif, nullptr, &counts));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * CamTiming().failurePauseMs));
  EXPECT_TRUE(rx.Disconnect());
}

// ---- I/O poller -----------------------------------------------------------

struct IoSink {
  std::mutex mutex;
  std::vector<std::pair<DWORD, DWORD>> reports;
  static void Report(DWORD in, DWORD out, void* ctx, UPDATE_IO_STATUS what) {
    IoSink* s = static_cast<IoSink*>(ctx);
    EXPECT_EQ(what, UPDATE_DI_DO);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->reports.emplace_back(in, out);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports.size();
  }
  std::pair<DWORD, DWORD> Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports.back();
  }
};

class VivoIOTest : public ::testing::Test {
 protected:
  VivoIOTest() : m_clock(QvClock().MonotonicMs()), m_over(&m_clock) { GetMsCount(); }
  void Aim(CVivoIOHandler& io, IoSink& sink) {
    io.RegisterIOStatusCallBack(IoSink::Report, &sink);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
    io.SetBase64Auth("YWJj");
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CQvManualClock m_clock;
  CQvClockOverride m_over;
  CVivoFakeCamera m_cam{"", false};
};

TEST_F(VivoIOTest, BothDialects) {
  struct Case {
    int series, inputs, outputs;
    std::string di, dout;
    DWORD in, out;
    std::vector<std::string> paths;
  } cases[] = {
      {Series_7000, 1, 1, "di1=H\r\n", "do1=L\r\n", 0x1, 0x0, {"/cgi-bin/getdi.cgi", "/cgi-bin/getdo.cgi"}},
      {Series_2403, 2, 0, "di1=h\r\ndi2=H\r\n", "", 0x3, 0x0, {"/cgi-bin/getdi.cgi"}},
      {Series_8000,
       2,
       1,
       "di0=1\r\ndi1=0\r\n",
       "do0=1\r\n",
       0x1,
       0x1,
       {"/cgi-bin/dido/getdi.cgi", "/cgi-bin/dido/getdo.cgi"}},
      // Only di0 answered: inputs invalid with bit 0 kept; the outputs still report.
      {Series_7000_V2,
       2,
       1,
       "di0=1\r\n",
       "do0=0\r\n",
       0x1,
       0x0,
       {"/cgi-bin/dido/getdi.cgi", "/cgi-bin/dido/getdo.cgi"}},
      // "di1=" never matches di10.
      {Series_8000_VS, 2, 0, "di0=0\r\ndi10=1\r\ndi1=1\r\n", "", 0x2, 0x0, {"/cgi-bin/dido/getdi.cgi"}},
      {Series_8000, 0, 2, "", "do0=1\r\ndo1=1\r\n", 0x0, 0x3, {"/cgi-bin/dido/getdo.cgi"}},
  };
  for (const Case& c : cases) {
    m_cam.ClearLog();
    for (const char* dir : {"/cgi-bin", "/cgi-bin/dido"}) {
      m_cam.Answer(std::string(dir) + "/getdi.cgi", HttpAnswer(200, "OK", c.di, "", "HTTP/1.1"));
      m_cam.Answer(std::string(dir) + "/getdo.cgi", HttpAnswer(200, "OK", c.dout, "", "HTTP/1.1"));
    }
    IoSink sink;
    CVivoIOHandler io;
    Aim(io, sink);
    m_clock.Advance(2001);
    ASSERT_TRUE(io.Create(c.series, 1, c.inputs, c.outputs)) << c.series;
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; })) << c.series;
    EXPECT_EQ(sink.Last(), std::make_pair(c.in, c.out)) << c.series << " " << c.di;
    EXPECT_TRUE(io.Release());
    std::vector<std::string> paths;
    for (const auto& r : m_cam.Log()) paths.push_back(r.path);
    EXPECT_EQ(paths, c.paths) << c.series;
    std::string expected = "GET " + c.paths[0] +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
                           "Authorization: Basic YWJj\r\n\r\n";
    EXPECT_EQ(m_cam.Log()[0].raw, expected);
  }
  // Answers without the keys report nothing.
  m_cam.Answer("/cgi-bin/dido/getdi.cgi", HttpAnswer(404, "Not Found", "<html>error</html>"));
  IoSink sink;
  CVivoIOHandler io;
  Aim(io, sink);
  m_clock.Advance(2001);
  ASSERT_TRUE(io.Create(Series_8000, 1, 1, 0));
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/dido/getdi.cgi", 1, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(io.Release());
  EXPECT_EQ(sink.Count(), 0u);
}

// An answer trickled inside the receive wait is let go within twice the
// wait, and half an answer reports nothing, though its keys came whole.
TEST_F(VivoIOTest, TrickledAnswerIsDroppedUnjudged) {
  const DWORD wait = CamTiming().recvMs;
  CTrickleAnswer trickle("HTTP/1.1 200 OK\r\n\r\ndi0=1\r\ndi1=1\r\n", std::string(40, ' '),
                         static_cast<int>(wait * 3 / 10));
  m_cam.Stream("/cgi-bin/dido/getdi.cgi", trickle.Fn());
  IoSink sink;
  CVivoIOHandler io;
  Aim(io, sink);
  m_clock.Advance(2001);
  ASSERT_TRUE(io.Create(Series_8000, 1, 2, 0));
  ASSERT_TRUE(trickle.WaitDropped(1, static_cast<int>(2 * wait) + 2000));
  EXPECT_LT(trickle.HeldMs(), 2 * wait + 700);
  EXPECT_TRUE(io.Release());
  EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(VivoIOTest, CreateRefusals) {
  CVivoIOHandler io;
  EXPECT_FALSE(io.Create(Series_7000, 1, 0, 0));
  EXPECT_FALSE(io.Create(0, 1, 1, 1));
  EXPECT_FALSE(io.Create(Series_3000, 1, 1, 1));
  EXPECT_FALSE(io.Create(9, 1, 1, 1));
  EXPECT_FALSE(io.ThreadExists());
  EXPECT_TRUE(io.Release());
  EXPECT_FALSE(io.SetAddress(std::string(128, 'a').c_str()));
  EXPECT_TRUE(io.SetAddress(std::string(127, 'a').c_str()));
}

TEST_F(VivoIOTest, BackOffAfterAnOverlongAnswerThenBack) {
  std::atomic<int> calls{0};
  m_cam.Answer("/cgi-bin/dido/getdi.cgi", [&](const FakeRequest&) {
    return ++calls == 1 ? HttpAnswer(200, "OK", "di0=1\r\n" + std::string(2100, 'x'))
                        : HttpAnswer(200, "OK", "di0=0\r\n");
  });
  IoSink sink;
  CVivoIOHandler io;
  Aim(io, sink);
  m_clock.Advance(2001);
  ASSERT_TRUE(io.Create(Series_8000, 1, 1, 0));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
  EXPECT_EQ(sink.Last().first, 0x1u);  // what was read is still examined
  m_clock.Advance(29999);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(calls.load(), 1);
  m_clock.Advance(2);
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }));
  EXPECT_EQ(sink.Last().first, 0x0u);
  m_clock.Advance(2001);  // the normal pace again
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 3; }));
  EXPECT_TRUE(io.Release());
}

TEST_F(VivoIOTest, UnreachableCameraRepeatsTheLastStateAndReleaseIsPrompt) {
  m_cam.Answer("/cgi-bin/getdi.cgi", HttpAnswer(200, "OK", "di1=H\r\n"));
  IoSink sink;
  CVivoIOHandler io;
  Aim(io, sink);
  m_clock.Advance(2001);
  ASSERT_TRUE(io.Create(Series_7000, 1, 1, 0));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 1; }));
  m_cam.Stop();
  m_clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }));
  EXPECT_EQ(sink.Last().first, 0x1u);
  uint64_t start = NowMs();
  EXPECT_TRUE(io.Release());
  EXPECT_LT(NowMs() - start, 2000u);  // it waits on its stop request between polls
}

}  // namespace
