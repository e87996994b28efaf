// The RTSP stream source against the GStreamer RTSP server on loopback:
// frames compared with the served file and with ffmpeg's count, audio with
// video, start/stop cycles, and a server that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPSourceTestUtil.h"
#include "support/TestRoot.h"

using namespace sourcetest;

namespace {

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

#define REQUIRE_PEERS() \
  if (!HaveGstPeers()) GTEST_SKIP() << "ffmpeg or the GStreamer RTSP server (python3-gi) missing"

class GstRtspSource : public ::testing::Test {
 protected:
  // A 3-second 320x240 clip at 25 frames per second, without B-frames.
  std::string MakeClip() {
    std::string clip = root.Dir() + "/clip.mp4";
    EXPECT_EQ(vigiltest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 "
                                    "-t 3 -c:v libx264 -preset ultrafast -g 25 -bf 0 -pix_fmt yuv420p " +
                                    clip),
              0);
    return clip;
  }
  // The clip's slices as the file holds them.
  std::vector<Bytes> FileSlices(const std::string& clip) {
    std::string annexB = root.Dir() + "/clip.h264";
    EXPECT_EQ(vigiltest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i " + clip +
                                    " -c copy -bsf:v h264_mp4toannexb -f h264 " + annexB),
              0);
    return Slices(rtsptest::ReadBytes(annexB));
  }
  // Frames ffmpeg counts from url over transport (it ends with the stream).
  int FfmpegCount(const std::string& url, const char* transport) {
    std::string out;
    vigiltest::RunCommand("timeout 20 ffmpeg -hide_banner -nostdin -rtsp_transport " + std::string(transport) + " -i " +
                              url + " -c copy -f null - 2>&1",
                          &out);
    std::smatch m;
    int frames = -1;
    std::string::const_iterator from = out.begin();
    while (std::regex_search(from, out.cend(), m, std::regex("frame= *([0-9]+)"))) {
      frames = std::stoi(m[1]);
      from = m.suffix().first;
    }
    return frames;
  }

  vigiltest::CTestRoot root;
};

class GstTransport : public GstRtspSource, public ::testing::WithParamInterface<const char*> {};

// Every slice of the file arrives once, in order and unchanged, as many as
// ffmpeg counts from the same stream over the same transport.
TEST_P(GstTransport, DeliversTheSameFramesAsTheFileAndFfmpeg) {
  REQUIRE_PEERS();
  const bool tcp = std::string(GetParam()) == "tcp";
  std::string clip = MakeClip();
  std::vector<Bytes> expected = FileSlices(clip);
  ASSERT_EQ(expected.size(), 75u);
  rtspgst::GstServer server("none", 60, "/file", "user", "secret", {"--file", clip});
  ASSERT_TRUE(server.WaitReady());
  std::string url = server.Url("/file");

  int ffmpegFrames = -1;
  std::thread ffmpeg([&] { ffmpegFrames = FfmpegCount(url, GetParam()); });
  CRTSPSourceImp source;
  FrameLog log;
  source.setUrl(url.c_str());
  source.setStreamUseTCP(tcp ? TRUE : FALSE);
  source.SetCallbackFunction(FrameLog::OnFrame, &log);
  ASSERT_EQ(source.Start(), TRUE);
  std::vector<Bytes> got;
  auto t = std::chrono::steady_clock::now();
  while (got.size() < expected.size() && MsSince(t) < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got.clear();
    for (const Frame& f : log.Frames()) {
      EXPECT_EQ(f.audio, FALSE);
      EXPECT_EQ(Bytes(f.data.begin(), f.data.begin() + 4), (Bytes{0, 0, 0, 1}));
      for (Bytes& s : Slices(f.data)) got.push_back(std::move(s));
    }
  }
  source.Stop();
  ffmpeg.join();
  for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
    ASSERT_EQ(rtsptest::Md5Hex(got[i]), rtsptest::Md5Hex(expected[i])) << "slice " << i << " of " << got.size();
  }
  ASSERT_EQ(got.size(), expected.size());
  // ffmpeg over UDP may lose a frame of its own when the machine is busy;
  // it never gets more than the source did.
  if (tcp) {
    EXPECT_EQ(ffmpegFrames, static_cast<int>(expected.size()));
  } else {
    EXPECT_LE(ffmpegFrames, static_cast<int>(got.size()));
    EXPECT_GE(ffmpegFrames, static_cast<int>(expected.size()) - 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, GstTransport, ::testing::Values("udp", "tcp"));

TEST_F(GstRtspSource, AudioAndVideoTogether) {
  REQUIRE_PEERS();
  rtspgst::GstServer server("none", 60, "/av");
  ASSERT_TRUE(server.WaitReady());
  for (BOOL tcp : {FALSE, TRUE}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    CRTSPSourceImp source;
    FrameLog log;
    source.setUrl(server.Url("/av").c_str());
    source.setStreamUseTCP(tcp);
    source.SetCallbackFunction(FrameLog::OnFrame, &log);
    ASSERT_EQ(source.Start(), TRUE);
    int video = 0, audio = 0;
    auto t = std::chrono::steady_clock::now();
    while ((video < 20 || audio < 8) && MsSince(t) < 8000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      video = audio = 0;
      for (const Frame& f : log.Frames()) {
        if (f.audio) {
          ++audio;
          EXPECT_GT(f.data.size(), 0u);
        } else {
          ++video;
          EXPECT_EQ(Bytes(f.data.begin(), f.data.begin() + 4), (Bytes{0, 0, 0, 1}));
        }
      }
    }
    source.Stop();
    EXPECT_GE(video, 20);
    EXPECT_GE(audio, 8);
  }
}

// Start and stop a hundred times: no thread stays, and LeakSanitizer (at the
// end of this test's process) finds nothing.
TEST_F(GstRtspSource, StartAndStopAHundredTimes) {
  REQUIRE_PEERS();
  rtspgst::GstServer server("none", 60, "/audio");
  ASSERT_TRUE(server.WaitReady());
  int threads = ThreadCount();
  CRTSPSourceImp source;
  FrameLog log;
  source.setUrl(server.Url("/audio").c_str());
  source.SetCallbackFunction(FrameLog::OnFrame, &log);
  for (int i = 0; i < 100; ++i) {
    source.setStreamUseTCP(i % 2 ? TRUE : FALSE);
    ASSERT_EQ(source.Start(), TRUE) << "cycle " << i;
    if (i % 25 == 0) {
      EXPECT_TRUE(log.WaitFor(log.Count() + 1));
    }
    auto t = std::chrono::steady_clock::now();
    source.Stop();
    ASSERT_LT(MsSince(t), 1500) << "cycle " << i;
    ASSERT_EQ(SettledThreadCount(threads), threads) << "cycle " << i;
  }
}

// A server that goes away mid-stream: frames stop, nothing hangs, and Stop
// still returns within the client's waits.
TEST_F(GstRtspSource, AServerThatGoesAwayMidStream) {
  REQUIRE_PEERS();
  for (BOOL tcp : {FALSE, TRUE}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    rtspgst::GstServer server("none", 60, "/h264");
    ASSERT_TRUE(server.WaitReady());
    CRTSPSourceImp source;
    FrameLog log;
    source.setUrl(server.Url("/h264").c_str());
    source.setStreamUseTCP(tcp);
    source.SetCallbackFunction(FrameLog::OnFrame, &log);
    ASSERT_EQ(source.Start(), TRUE);
    ASSERT_TRUE(log.WaitFor(5));
    server.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t frames = log.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(log.Count(), frames);
    auto t = std::chrono::steady_clock::now();
    source.Stop();
    EXPECT_LT(MsSince(t), 6000);
  }
}

// A frame callback that a test can hold up, as a stalled recorder does, and
// that notes when each frame came.
struct HeldLog {
  static void OnFrame(BYTE*, int, BOOL audio, DWORD msTime, LPVOID user) {
    HeldLog* self = static_cast<HeldLog*>(user);
    // When it came, not when it was let go: the frame held in here came
    // before the stall's end.
    const auto came = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(self->m_lock);
    self->m_waited |= self->m_held;
    self->m_came.notify_all();
    self->m_free.wait(lock, [&] { return !self->m_held; });
    if (!audio) {
      self->m_times.push_back(came);
      self->m_own.push_back(msTime);
    }
  }
  void Hold(bool held) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_held = held;
    m_free.notify_all();
  }
  // Whether a frame came while held, within timeoutMs.
  bool WaitHeldFrame(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_came.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_waited; });
  }
  size_t Between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::count_if(m_times.begin(), m_times.end(), [&](auto t) { return t >= from && t < to; });
  }
  // How far apart the frames' own times lie of those that came in [from, to).
  DWORD OwnSpan(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    std::lock_guard<std::mutex> lock(m_lock);
    DWORD first = 0, last = 0;
    bool any = false;
    for (size_t i = 0; i < m_times.size(); ++i) {
      if (m_times[i] < from || m_times[i] >= to) continue;
      if (!any) first = m_own[i];
      last = m_own[i];
      any = true;
    }
    return last - first;
  }
  std::mutex m_lock;
  std::condition_variable m_free;
  std::condition_variable m_came;
  bool m_held = false;
  bool m_waited = false;
  std::vector<std::chrono::steady_clock::time_point> m_times;
  std::vector<DWORD> m_own;  // the frames' own times (msTime)
};

// Held up for seconds and let go, the receiver is back at the camera's rate
// (25 pictures a second) within 5 s, in the same session; the backlog read
// at once keeps the camera's spacing in its frames' times.
TEST_F(GstRtspSource, AReceiverHeldUpAndLetGoIsBackAtFullRateWithinFiveSeconds) {
  REQUIRE_PEERS();
  for (BOOL tcp : {FALSE, TRUE}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    rtspgst::GstServer server("none", 60, "/h264");
    ASSERT_TRUE(server.WaitReady());
    CRTSPSourceImp source;
    HeldLog log;
    source.setUrl(server.Url("/h264").c_str());
    source.setStreamUseTCP(tcp);
    source.SetCallbackFunction(HeldLog::OnFrame, &log);
    // The stall starts with the first frame, however long a loaded machine
    // takes to set the session up.
    log.Hold(true);
    ASSERT_EQ(source.Start(), TRUE);
    ASSERT_TRUE(log.WaitHeldFrame(20000));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the stall itself
    log.Hold(false);
    const auto letGo = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const size_t lastSecond = log.Between(letGo + std::chrono::seconds(4), letGo + std::chrono::seconds(5));
    EXPECT_GE(lastSecond, 20u);
    // 3 s of the camera's time read within a second: stamped at arrival,
    // they would span a second at most.
    EXPECT_GE(log.OwnSpan(letGo, letGo + std::chrono::seconds(1)), 2000u);
    EXPECT_EQ(server.Count("SESSION-NEW "), 1u);
    source.Stop();
  }
}

// The camera ending the session (its server gone, the connection closed)
// is told once, soon, over either transport; our own Stop tells nothing.
struct SessionEnds {
  static void OnEnd(LPVOID user) {
    SessionEnds* self = static_cast<SessionEnds*>(user);
    std::lock_guard<std::mutex> lock(self->m_lock);
    ++self->m_count;
    self->m_changed.notify_all();
  }
  bool WaitFor(int n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_count >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_count = 0;
};

TEST_F(GstRtspSource, TheCameraEndingTheSessionIsToldOnce) {
  REQUIRE_PEERS();
  for (BOOL tcp : {FALSE, TRUE}) {
    SCOPED_TRACE(tcp ? "tcp" : "udp");
    rtspgst::GstServer server("none", 60, "/h264");
    ASSERT_TRUE(server.WaitReady());
    CRTSPSourceImp source;
    FrameLog log;
    SessionEnds ends;
    source.setUrl(server.Url("/h264").c_str());
    source.setStreamUseTCP(tcp);
    source.SetCallbackFunction(FrameLog::OnFrame, &log);
    source.SetSessionEndFunction(SessionEnds::OnEnd, &ends);
    // Our own end first: a whole session started and stopped.
    ASSERT_EQ(source.Start(), TRUE);
    ASSERT_TRUE(log.WaitFor(2));
    source.Stop();
    EXPECT_EQ(ends.Count(), 0);
    ASSERT_EQ(source.Start(), TRUE);
    ASSERT_TRUE(log.WaitFor(log.Count() + 2));
    server.Stop();
    ASSERT_TRUE(ends.WaitFor(1, 3000));
    source.Stop();
    EXPECT_EQ(ends.Count(), 1);
  }
}

}  // namespace
