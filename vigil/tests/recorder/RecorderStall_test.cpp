// The recorder itself stopped for 25 s (SIGSTOP, as a slow disk, swapping or
// a paused machine would hold it) while its cameras went on sending: over
// TCP and UDP from the clip's server, the run command's test camera, a
// camera over UDP that ends a session after 10 s without the recorder's
// reports, and a camera of one picture every 2.5 s. At the resume no camera
// is taken for lost: each session goes on, the ended one is set up again at
// once, frames reach the live pool and the store within 5 s, and the record
// files hold one session per channel (two on the camera that ended one),
// the backlog read at the resume stored at the cameras' own spacing.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/H264SliceStart.h"
#include "recorder/RecorderRig.h"

using namespace rectest;

namespace {

std::string SystemLogs(const std::string& store) {
  std::string all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(store))
    if (e.path().filename() == "vorn.log") all += vigiltest::ReadFile(e.path().string());
  return all;
}

// The stored gaps (ms) between a channel's pictures, within each file (a
// picture's later slices follow its first at no time).
std::vector<DWORD> PictureGaps(const std::vector<RecordedFile>& files) {
  std::vector<DWORD> gaps;
  for (const RecordedFile& f : files) {
    bool first = true;
    DWORD gap = 0;
    for (size_t i = 0; i < f.scan.packets.size(); ++i) {
      const RecordPacketInfo& p = f.scan.packets[i];
      if (!IsVideoPacketType(p.type)) continue;
      gap += first ? 0 : p.time_stamp;
      const std::string& bytes = f.packets[i];
      if (!H264BeginsPicture(reinterpret_cast<const BYTE*>(bytes.data()) + p.headerSize,
                             static_cast<int>(bytes.size() - p.headerSize))) {
        continue;
      }
      if (!first) gaps.push_back(gap);
      first = false;
      gap = 0;
    }
  }
  return gaps;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RecorderStallTest, AStallOfTheRecorderItselfLosesNoCamera) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  // Its bounds are the real time a running recorder takes to drain what a
  // stall held back (5 s, a quiet 1.5 s); at ThreadSanitizer's pace the
  // backlog alone outlasts them. The supervision table runs there instead.
  GTEST_SKIP() << "real-time bounds of a running recorder";
#endif
#endif
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int tcp = rig.AddServer(), udp = rig.AddServer(), expiring = rig.AddServer(0, 10);
  const int testCamera = rig.AddTestCameraServer();
  const int slow = rig.AddSlowServer(2500);
  ASSERT_GE(slow, 0) << "the slow camera's clip";
  rig.AddCamera(1, Transport::kTcp, tcp);
  rig.AddCamera(2, Transport::kUdp, udp);
  rig.AddCamera(3, Transport::kUdp, expiring);
  rig.AddCamera(4, Transport::kTcp, testCamera);
  rig.AddCamera(5, Transport::kTcp, slow);
  const int kChannels = 4;  // the slow one aside: its pictures are too few to count
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing({ClockAtNoon()})) << rig.daemon.Output();
  ASSERT_TRUE(WaitConnected(rig.daemon, {0, 1, 2, 3, 4})) << rig.daemon.Output();
  coretest::SleepFor(3000);

  rig.daemon.Signal(SIGSTOP);
  coretest::SleepFor(25000);
  rig.daemon.Signal(SIGCONT);
  const long long resumeMs = NowMs();

  // Viewers from the resume on: what they get passed the store too. The
  // pool may still hold a second of frames from before the stall; the
  // frames after it must come on.
  const unsigned long session = LiveLogin(rig.daemon.livePort);
  ASSERT_NE(0u, session);
  std::vector<std::unique_ptr<CLiveViewer>> viewers;
  for (int ch = 0; ch < kChannels; ++ch) {
    viewers.emplace_back(new CLiveViewer(rig.daemon.livePort, session, ch));
    ASSERT_TRUE(viewers.back()->Opened()) << "channel " << ch;
  }
  // The camera that ended its session is lost at the resume and tried 2 s
  // later: its new session within 5 s. Its viewer may read a second of the
  // pool's old pictures at once, so its count says little before the 10 s
  // check below, which only the new session can pass.
  const int kEnded = 2;
  while (rig.Server(expiring).Count("SESSION-NEW ") < 2 && NowMs() < resumeMs + 5000) coretest::SleepFor(20);
  EXPECT_EQ(2u, rig.Server(expiring).Count("SESSION-NEW ")) << "the ended session again within 5 s";
  std::printf("resume: the ended session again at %lld ms\n", NowMs() - resumeMs);
  std::vector<size_t> atFive;
  for (int ch = 0; ch < kChannels; ++ch) {
    const int left = static_cast<int>(resumeMs + 5000 - NowMs());
    if (ch != kEnded)
      EXPECT_TRUE(viewers[ch]->WaitVideo(20, std::max(left, 0))) << "channel " << ch << " within 5 s of the resume";
    atFive.push_back(viewers[ch]->VideoCount());
  }
  coretest::SleepFor(static_cast<int>(std::max(0LL, resumeMs + 10000 - NowMs())));
  for (int ch = 0; ch < kChannels; ++ch) {
    // Ten pictures a second from the clip (more from the test camera).
    EXPECT_GE(viewers[ch]->VideoCount(), atFive[ch] + 25) << "channel " << ch << " goes on";
  }
  viewers.clear();

  CamStatusReply s = Status(rig.daemon);
  for (int ch = 0; ch <= kChannels; ++ch) EXPECT_EQ(qvCamConnected, s.status[ch] & 3) << "channel " << ch;
  for (int i : {tcp, udp, testCamera, slow}) EXPECT_EQ(1u, rig.Server(i).Count("SESSION-NEW ")) << "server " << i;
  EXPECT_EQ(2u, rig.Server(expiring).Count("SESSION-NEW ")) << rig.Server(expiring).Lines();
  ASSERT_EQ(0, rig.daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART"));
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  EXPECT_EQ(0u, Count(SystemLogs(rig.Store()), "Connection lost")) << SystemLogs(rig.Store());
  EXPECT_EQ(std::vector<std::string>(), CheckStore(rig.Store(), true));

  // The backlog the kernel kept over the stall, read in a burst at the
  // resume, keeps the cameras' spacing: no run of pictures stored a few ms
  // apart (a still picture, then a jump).
  for (int ch = 0; ch < kChannels; ++ch) {
    const std::vector<DWORD> gaps = PictureGaps(ChannelFiles(rig.Store(), ch));
    ASSERT_GT(gaps.size(), 100u) << "channel " << ch;
    size_t close = 0;
    std::string at;
    for (size_t i = 0; i < gaps.size(); ++i) {
      if (gaps[i] >= 20) continue;
      ++close;
      if (at.size() < 200) at += std::to_string(i) + ":" + std::to_string(gaps[i]) + " ";
    }
    // A few: a jump back of the camera's times (its first RTCP report)
    // stands at no time after the picture before.
    EXPECT_LE(close, 3u) << "channel " << ch << ": " << close << " of " << gaps.size()
                         << " pictures stored under 20 ms after the one before (at: " << at << ")";
  }

  // The clip's channels: one session each (two on the third), its pictures
  // in the clip's order from each session's start (those the stall made the
  // server drop are missing), all indexed.
  const Clip& clip = rig.TheClip();
  for (int ch = 0; ch < 3; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    const std::vector<RecordedFile> files = ChannelFiles(rig.Store(), ch);
    ASSERT_FALSE(files.empty());
    size_t next = 0, starts = 0;
    bool ordered = true;
    for (const RecordedFile& f : files) {
      EXPECT_TRUE(f.indexed) << f.path;
      for (const std::string& picture : f.Pictures()) {
        if (picture == clip.frames[0]) {
          ++starts;
          next = 0;
        }
        size_t at = next;
        while (at < clip.frames.size() && clip.frames[at] != picture) ++at;
        if (at == clip.frames.size()) {
          ordered = false;
          continue;
        }
        next = at + 1;
      }
    }
    EXPECT_EQ(ch == 2 ? 2u : 1u, starts) << "sessions";
    EXPECT_TRUE(ordered) << "the clip's pictures in order";
  }
}

}  // namespace
