// The Vivotek MJPEG push receiver against the fake camera: requests per
// series, delimiters, pictures, sizes, sub-stream feeding and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Vivotek/VivoMjpgReceiver.h"
#include "IPCamNAS/Vivotek/VivoModelTable.h"
#include "IPCamNAS/Vivotek/VivoPush.h"
#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

// Collects what the receiver's three callbacks get.
struct Sink {
  std::mutex mutex;
  std::vector<std::string> main, cif, qcif;
  CVivoMjpgReceiver* self = nullptr;
  std::atomic<int> disconnectResult{-1};
  // Runs on the receiver's thread after each main picture, with how many
  // came so far; set before Connect.
  std::function<void(size_t)> afterMain;

  static void Main(BYTE* p, int n, BOOL, void* ctx) {
    Sink* s = static_cast<Sink*>(ctx);
    size_t count;
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->main.emplace_back(reinterpret_cast<char*>(p), static_cast<size_t>(n));
      count = s->main.size();
    }
    if (s->afterMain) s->afterMain(count);
  }
  static void Cif(BYTE* p, int n, BOOL, DWORD, void* ctx) {
    Sink* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->cif.emplace_back(reinterpret_cast<char*>(p), static_cast<size_t>(n));
  }
  static void Qcif(BYTE* p, int n, BOOL, DWORD, void* ctx) {
    Sink* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->qcif.emplace_back(reinterpret_cast<char*>(p), static_cast<size_t>(n));
  }
  static void StopInside(BYTE*, int, BOOL, void* ctx) {
    Sink* s = static_cast<Sink*>(ctx);
    if (s->disconnectResult.load() == -1) s->disconnectResult.store(s->self->Disconnect());
  }
  size_t Count(std::vector<std::string> Sink::*which) {
    std::lock_guard<std::mutex> lock(mutex);
    return (this->*which).size();
  }
};

class VivoMjpgTest : public ::testing::Test {
 protected:
  void Aim(CVivoMjpgReceiver& rx, Sink& sink) {
    rx.SetAddress("127.0.0.1");
    rx.SetPort(static_cast<DWORD>(m_cam.Port()));
    rx.SetBase64Auth("cm9vdDpwYXNz");
    rx.RegisterVideoDataCallBack(Sink::Main, &sink);
  }
  // Streams the pictures to a 7000-series receiver until all of them came;
  // what the assertion log gained meanwhile.
  std::string StreamAll(const std::vector<std::string>& pictures, const PushOptions& options, Sink& sink) {
    auto script = std::make_shared<CPushScript>(pictures, options);
    m_cam.Stream("/video.mjpg", [script](const FakeRequest& r, CFakeConn& c) { script->Serve(r, c); });
    const std::string before = vigiltest::ReadFile(QvAssertLogPath());
    CVivoMjpgReceiver rx;
    Aim(rx, sink);
    EXPECT_TRUE(rx.Connect(Series_7000_V2, 1, 3, 1, "video.mjpg"));
    EXPECT_TRUE(WaitUntil([&] { return sink.Count(&Sink::main) == pictures.size(); }));
    EXPECT_TRUE(rx.Disconnect());
    const std::string after = vigiltest::ReadFile(QvAssertLogPath());
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    return after.size() > before.size() ? after.substr(before.size()) : std::string();
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam{"", false};
};

TEST_F(VivoMjpgTest, RequestsPerSeries) {
  struct Case {
    int series, resolution, quality, cam;
    const char* access;
    int sizeCode, qualityCode;
    std::string request;
  } cases[] = {
      {Series_2000, 5, 3, 1, nullptr, 3, 3,
       "GET /cgi-bin/video.jpg?size=3&quality=3 HTTP/1.1\r\nConnection: Keep-Alive\r\n"
       "Authorization: Basic cm9vdDpwYXNz\r\n\r\n"},
      {Series_2403, 2, 0, 2, nullptr, 4, 3,
       "GET /cgi-bin/video.jpg?cam=2&quality=3&size=4 HTTP/1.1\r\nHost: 127.0.0.1\r\nCache-Control: no-cache\r\n"
       "Authorization: Basic cm9vdDpwYXNz\r\n\r\n"},
      {Series_7000_V2, 0, 3, 1, "video2.mjpg", 0, 3,
       "GET /video2.mjpg?cam=1&camera=1&size=&quality=0 HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
       "User-Agent: asynchttp\r\nCache-Control: no-cache\r\nCookie: streamsource=1\r\n"
       "Authorization: Basic cm9vdDpwYXNz\r\n\r\n"},
      {Series_8000, 0, 3, 1, "video3.mjpg", 0, 3,
       "GET /video3.mjpg?cam=1&camera=1&size=&quality=0 HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
       "User-Agent: asynchttp\r\nCache-Control: no-cache\r\nCookie: streamsource=2\r\n"
       "Authorization: Basic cm9vdDpwYXNz\r\n\r\n"},
      {Series_8000_VS, 4, 5, 3, "video2.mjpg", 4, 5,
       "GET /video2.mjpg?cam=3&camera=3&size=4&quality=5 HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
       "User-Agent: asynchttp\r\nCache-Control: no-cache\r\nCookie: streamsource=0\r\n"
       "Authorization: Basic cm9vdDpwYXNz\r\n\r\n"},
  };
  for (const Case& c : cases) {
    m_cam.ClearLog();
    Sink sink;
    CVivoMjpgReceiver rx;
    Aim(rx, sink);
    ASSERT_TRUE(rx.Connect(c.series, c.resolution, c.quality, c.cam, c.access));
    EXPECT_EQ(rx.SizeCode(), c.sizeCode);
    EXPECT_EQ(rx.QualityCode(), c.qualityCode);
    ASSERT_TRUE(WaitUntil([&] { return m_cam.Log().size() == 1; }));
    EXPECT_EQ(m_cam.Log()[0].raw, c.request) << c.series;
    EXPECT_TRUE(rx.Disconnect());
  }
  CVivoMjpgReceiver rx;
  EXPECT_FALSE(rx.Connect(Series_3000, 1, 3, 1, nullptr));
  EXPECT_FALSE(rx.Connect(Series_7000, 1, 3, 1, nullptr));
  EXPECT_FALSE(rx.Connect(Series_8000, 0, 3, 1, std::string(128, 'a').c_str()));
  EXPECT_FALSE(rx.ThreadExists());
  EXPECT_TRUE(rx.Connect(Series_8000, 0, 3, 1, std::string(127, 'a').c_str()));
  EXPECT_TRUE(rx.Disconnect());
  EXPECT_FALSE(rx.SetAddress(std::string(128, 'h').c_str()));
  EXPECT_TRUE(rx.SetAddress(std::string(127, 'h').c_str()));
}

TEST_F(VivoMjpgTest, PicturesByteEqualOnBothDelimiterStyles) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 6; ++i) pictures.push_back(AsString(MakeJpeg(48 + 8 * i, 32, i)));
  pictures[2] = "tiny";  // sent without a length: skipped, the stream goes on
  for (int series : {Series_2000, Series_7000_V2}) {
    PushOptions options;
    options.lengthless = 2;
    options.separator = series == Series_2000 ? "\r\n" : "";
    auto script = std::make_shared<CPushScript>(pictures, options);
    m_cam.Stream(series == Series_2000 ? "/cgi-bin/video.jpg" : "/video.mjpg",
                 [script](const FakeRequest& r, CFakeConn& c) { script->Serve(r, c); });
    Sink sink;
    CVivoMjpgReceiver rx;
    Aim(rx, sink);
    ASSERT_TRUE(rx.Connect(series, 1, 3, 1, "video.mjpg"));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count(&Sink::main) == 5; })) << series;
    std::vector<std::string> expected = pictures;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(sink.main, expected) << series;
    EXPECT_TRUE(rx.Disconnect());
  }
}

// Standard MIME framing (a line end before each delimiter) is the normal
// case: a day of pictures must not write a line each.
TEST_F(VivoMjpgTest, StandardFramingWritesNoAssertionLines) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 10; ++i) pictures.push_back(AsString(MakeJpeg(48, 32, i)));
  for (const char* separator : {"\r\n", ""}) {
    PushOptions options;
    options.separator = separator;
    Sink sink;
    EXPECT_EQ(StreamAll(pictures, options, sink), "") << separator;
  }
}

// Text other than a line end before a delimiter is news: one line for each
// part it comes before, and the pictures still come through.
TEST_F(VivoMjpgTest, TextBeforeAPartWritesALineEach) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back(AsString(MakeJpeg(48, 32, i)));
  PushOptions options;
  options.separator = "\r\nnoise\r\n";
  Sink sink;
  const std::string added = StreamAll(pictures, options, sink);
  EXPECT_EQ(sink.main, pictures);
  // The separator and the delimiter: 9 + 12 bytes, before each part but the first.
  const std::string line = "unexpected text before a part: 21 bytes";
  int lines = 0;
  for (size_t at = added.find(line); at != std::string::npos; at = added.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 3);
}

TEST_F(VivoMjpgTest, PictureSizeLimit) {
  CamTimings t = ShortTimings();
  t.recvMs = 5000;  // megabytes on a loaded machine
  CCamTimingOverride slow(t);
  const std::string fits(8191999, '\xAB');
  const std::string tooBig(8192000, '\xCD');
  PushOptions options;
  options.separator = "";
  auto script = std::make_shared<CPushScript>(std::vector<std::string>{fits, "after", tooBig, "never"}, options);
  m_cam.Stream("/video.mjpg", [script](const FakeRequest& r, CFakeConn& c) { script->Serve(r, c); });
  Sink sink;
  CVivoMjpgReceiver rx;
  Aim(rx, sink);
  ASSERT_TRUE(rx.Connect(Series_8000, 0, 3, 1, "video.mjpg"));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count(&Sink::main) == 2; }, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sink.Count(&Sink::main), 2u);
  EXPECT_EQ(sink.main[0].size(), fits.size());
  EXPECT_EQ(sink.main[1], "after");
  EXPECT_TRUE(rx.Disconnect());
}

TEST_F(VivoMjpgTest, SubStreamsEveryPictureAndEveryThird) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 8; ++i) pictures.push_back("picture-" + std::to_string(i + 1));
  PushOptions options;
  options.separator = "";
  auto script = std::make_shared<CPushScript>(pictures, options);
  m_cam.Stream("/video.mjpg", [script](const FakeRequest& r, CFakeConn& c) { script->Serve(r, c); });
  Sink sink;
  CVivoMjpgReceiver rx;
  Aim(rx, sink);
  rx.RegisterSubStreamDataCallBack(Sink::Cif, &sink);
  rx.RegisterSubStreamMinDataCallBack(Sink::Qcif);
  ASSERT_TRUE(rx.Connect(Series_7000_V2, 0, 3, 1, "video.mjpg"));
  // The sub-streams get a picture after the main callback has had it.
  ASSERT_TRUE(WaitUntil([&] { return sink.Count(&Sink::main) == 8 && sink.Count(&Sink::cif) == 8; }));
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(sink.qcif, (std::vector<std::string>{"picture-1", "picture-4", "picture-7"}));
  }
  EXPECT_TRUE(rx.Disconnect());
}

// Streams the pacing steps to a Series_8000_VS receiver on a manual clock.
// The clock moves to a step's time inside that step's main picture
// callback, on the receiver's thread: the pacing reads the time after the
// main callback, so this is the picture's time for it, whatever the
// machine's pace. Each step's picture is followed by a probe at the same
// time, never due (nothing passed since the step); its arrival shows that
// the step's pacing is done.
TEST_F(VivoMjpgTest, VideoServerPacesSubStreamsOnTheMovedClock) {
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride over(&clock);
  GetMsCount();
  struct Step {
    int size;
    DWORD advance;  // as the picture comes, before its pacing
    bool cif, qcif;
  } steps[] = {
      {37500, 1001, true, true},    // intervals become 1000 and 3000
      {37500, 1001, true, false},   //
      {37500, 1000, false, false},  // not more than 1000 since the last
      {37500, 1001, true, true},    // 3002 since the first QCIF picture
      {1000, 1001, true, false},    // 100 ms from now on
      {1000, 101, true, false},     // QCIF: 1102 of its 3000
      {500000, 101, true, false},   // 10 s from now on for CIF
      {1000, 9000, false, true},    // QCIF: 10203 since its last
  };
  const size_t n = sizeof(steps) / sizeof(steps[0]);
  std::vector<std::string> pictures;
  for (size_t i = 0; i < n; ++i) {
    pictures.push_back(AsString(JpegOfSize(static_cast<size_t>(steps[i].size), static_cast<int>(i))));
    pictures.push_back(AsString(JpegOfSize(700, 99)));
  }
  PushOptions options;
  options.gated = true;
  options.separator = "";
  auto script = std::make_shared<CPushScript>(pictures, options);
  m_cam.Stream("/video.mjpg", [script](const FakeRequest& r, CFakeConn& c) { script->Serve(r, c); });
  Sink sink;
  sink.afterMain = [&](size_t count) {
    if (count % 2 == 1) clock.Advance(steps[count / 2].advance);
  };
  CVivoMjpgReceiver rx;
  Aim(rx, sink);
  rx.RegisterSubStreamDataCallBack(Sink::Cif, &sink);
  rx.RegisterSubStreamMinDataCallBack(Sink::Qcif);
  ASSERT_TRUE(rx.Connect(Series_8000_VS, 1, 3, 1, "video.mjpg"));
  ASSERT_TRUE(m_cam.WaitCount("/video.mjpg", 1, 5000));
  size_t cif = 0, qcif = 0;
  for (size_t i = 0; i < n; ++i) {
    script->Release(2);
    ASSERT_TRUE(WaitUntil([&] { return sink.Count(&Sink::main) == 2 * i + 2; })) << i;
    cif += steps[i].cif ? 1 : 0;
    qcif += steps[i].qcif ? 1 : 0;
    EXPECT_EQ(sink.Count(&Sink::cif), cif) << "step " << i;
    EXPECT_EQ(sink.Count(&Sink::qcif), qcif) << "step " << i;
  }
  EXPECT_TRUE(rx.Disconnect());
  // The last probe's pacing, too, is done once the receiver stopped.
  EXPECT_EQ(sink.Count(&Sink::cif), cif);
  EXPECT_EQ(sink.Count(&Sink::qcif), qcif);
}

TEST_F(VivoMjpgTest, StopWhileSilentAndFromItsOwnCallback) {
  CamTimings t = ShortTimings();
  t.recvMs = 20000;
  CCamTimingOverride longWait(t);
  m_cam.Stream("/video.mjpg", [](const FakeRequest&, CFakeConn& c) {
    c.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=--b\r\n\r\n");
    c.Pause(30000);
  });
  Sink sink;
  CVivoMjpgReceiver rx;
  Aim(rx, sink);
  ASSERT_TRUE(rx.Connect(Series_8000, 0, 3, 1, "video.mjpg"));
  ASSERT_TRUE(m_cam.WaitCount("/video.mjpg", 1, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t start = NowMs();
  EXPECT_TRUE(rx.Disconnect());
  EXPECT_LT(NowMs() - start, 3000u);

  PushOptions options;
  options.separator = "";
  auto script = std::make_shared<CPushScript>(std::vector<std::string>{"one", "two"}, options);
  m_cam.Stream("/video.mjpg", [script](const FakeRequest& r, CFakeConn& c) { script->Serve(r, c); });
  Sink inside;
  CVivoMjpgReceiver self;
  inside.self = &self;
  Aim(self, inside);
  self.RegisterVideoDataCallBack(Sink::StopInside, &inside);
  ASSERT_TRUE(self.Connect(Series_8000, 0, 3, 1, "video.mjpg"));
  ASSERT_TRUE(WaitUntil([&] { return inside.disconnectResult.load() != -1; }));
  EXPECT_EQ(inside.disconnectResult.load(), FALSE);
  EXPECT_TRUE(self.Disconnect());
}

TEST_F(VivoMjpgTest, AnswerWithoutBoundaryEndsQuietly) {
  m_cam.Answer("/video.mjpg", HttpAnswer(200, "OK", std::string(3000, 'x')));
  Sink sink;
  CVivoMjpgReceiver rx;
  Aim(rx, sink);
  ASSERT_TRUE(rx.Connect(Series_8000, 0, 3, 1, "video.mjpg"));
  ASSERT_TRUE(m_cam.WaitCount("/video.mjpg", 1, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(rx.ThreadExists());  // idles until disconnected
  EXPECT_EQ(sink.Count(&Sink::main), 0u);
  EXPECT_EQ(m_cam.CountOf("/video.mjpg"), 1u);  // never retried by itself
  EXPECT_TRUE(rx.Disconnect());
}

}  // namespace

// A camera that sends as fast as the connection takes is read with the
// pause between pictures, and a receiver of a camera at its normal pace
// beside it still gets every picture whole.
TEST_F(VivoMjpgTest, FloodingCameraIsPacedAndLeavesOthersAlone) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";
  auto part = [](const std::string& picture) {
    return "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(picture.size()) +
           "\r\n\r\n" + picture + "\r\n";
  };
  // The fixture's camera outlives this body: its serving thread keeps its
  // own share of what it sends.
  struct Flood {
    std::string burst;
    std::atomic<bool> on{true};
  };
  auto flood = std::make_shared<Flood>();
  while (flood->burst.size() < 256 * 1024) flood->burst += part(AsString(MakeJpeg(16, 16, 1)));
  m_cam.Stream("/cgi-bin/video.jpg", [head, flood](const FakeRequest&, CFakeConn& c) {
    if (!c.Send(head)) return;
    while (flood->on.load() && c.Send(flood->burst)) {
    }
  });
  std::vector<std::string> pictures;
  for (int i = 0; i < 20; ++i) pictures.push_back(AsString(MakeJpeg(48 + 4 * i, 32, i)));
  CVivoFakeCamera calm{"", false};
  calm.Stream("/cgi-bin/video.jpg", [&](const FakeRequest&, CFakeConn& c) {
    if (!c.Send(head)) return;
    for (const std::string& p : pictures) {
      if (!c.Send(part(p)) || !c.Pause(40)) return;
    }
    c.Pause(5000);
  });

  Sink flooded, steady;
  CVivoMjpgReceiver floodRx, steadyRx;
  Aim(floodRx, flooded);
  Aim(steadyRx, steady);
  steadyRx.SetPort(static_cast<DWORD>(calm.Port()));
  ASSERT_TRUE(floodRx.Connect(Series_2000, 1, 3, 1, nullptr));
  ASSERT_TRUE(steadyRx.Connect(Series_2000, 1, 3, 1, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return flooded.Count(&Sink::main) > 0; }));
  const size_t start = flooded.Count(&Sink::main);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const size_t perSecond = flooded.Count(&Sink::main) - start;
  ASSERT_TRUE(WaitUntil([&] { return steady.Count(&Sink::main) == pictures.size(); }, 5000));
  EXPECT_EQ(steady.main, pictures);
  // At most one picture a millisecond, with room for a coarse clock.
  EXPECT_LE(perSecond, 2000u);
  flood->on.store(false);
  EXPECT_TRUE(floodRx.Disconnect());
  EXPECT_TRUE(steadyRx.Disconnect());
}
