// From camera to viewer: the replay camera feeds the live server's pool
// through the frame path while a 1.0 and a 2.0 viewer watch over QVSP.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/support/CameraTestEnv.h"
#include "core/UserList.h"
#include "support/QvspTestClient.h"

namespace cameratest {
namespace {

using vigiltest::CQvspClient;
using vigiltest::QvspMediaPacket;
using vigiltest::QvspStream;

class LiveViewersTest : public CameraTest {};

struct Seen {
  std::vector<QvspMediaPacket> frames;
  int headers = 0;
  bool openedWithHeader = false;
};

void Watch(CQvspClient& c, bool v2, size_t frames, Seen& seen) {
  c.Answer(QVSP_ANSWER_STOP);
  QvspMediaPacket p;
  while (seen.frames.size() < frames && c.ReadMedia(v2, p, 10000)) {
    if (v2 && p.type == kPACKET_TYPE_HEADER) {
      if (seen.headers++ == 0 && seen.frames.empty()) seen.openedWithHeader = true;
    } else {
      seen.frames.push_back(p);
    }
  }
}

TEST_F(LiveViewersTest, ViewersGetEveryFrameTheCameraDelivered) {
  if (!vigiltest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing (scripts/deps/test-monitor.txt)";
  const std::vector<Bytes> clip = SplitH264(ReadBytes(MakeMedia(m_root.Dir(), Media::kH264)), false);
  ASSERT_GE(clip.size(), 20u);

  vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), "viewer;1;;0;0\n");
  ASSERT_TRUE(g_UserList.LoadSetting("access"));
  const int port = vigiltest::FreeTcpPort();
  g_pQvspServer->SetPort(port);
  ASSERT_TRUE(g_pQvspServer->Start());
  const DWORD user = g_pQvspServer->CreateUserSession("viewer");
  QvspStream v1 = vigiltest::OpenQvspStream(port, "QVSP/1.0", "0", user);
  QvspStream v2 = vigiltest::OpenQvspStream(port, "QVSP/2.0", "10000_Original", user);
  ASSERT_EQ(200, v1.play.code);
  ASSERT_EQ(200, v2.play.code);

  Seen seen1, seen2;
  // Every frame from the first key frame on: all of the clip.
  std::thread r1([&] { Watch(*v1.media, false, clip.size(), seen1); });
  std::thread r2([&] { Watch(*v2.media, true, clip.size(), seen2); });
  auto source = std::make_shared<ReplaySource>();
  source->codec = COMPRESS_H264;
  source->frames = clip;
  source->paceMs = 40;
  auto cam = Play(0, source);
  r1.join();
  r2.join();

  const std::vector<CRecordedPacket> delivered = VideoPackets(0);
  ASSERT_EQ(clip.size(), delivered.size());
  ASSERT_EQ(kPACKET_TYPE_I, delivered[0].type);
  EXPECT_TRUE(seen2.openedWithHeader);
  EXPECT_EQ(0, seen1.headers);
  for (const Seen* seen : {&seen1, &seen2}) {
    ASSERT_EQ(delivered.size(), seen->frames.size());
    for (size_t i = 0; i < delivered.size(); ++i) {
      SCOPED_TRACE(i);
      Bytes got(seen->frames[i].bytes.begin(), seen->frames[i].bytes.end());
      ASSERT_GE(got.size(), 12u);
      EXPECT_EQ(0xFF, got[0]);
      // Recording (the store records every channel) or not yet; no motion, no input.
      EXPECT_TRUE(got[1] == 0x01 || got[1] == 0x21) << static_cast<int>(got[1]);
      got[1] = delivered[i].bytes[1];
      EXPECT_EQ(delivered[i].bytes, got);
      if (seen == &seen2) {
        EXPECT_EQ(seen2.frames[0].seq + i, seen2.frames[i].seq);
      }
    }
  }
  g_pQvspServer->KillAll();
  g_pQvspServer->SayBye();
  // The user list is the process's: leave it as the other tests expect it.
  vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), "");
  g_UserList.LoadSetting("access");
}

}  // namespace
}  // namespace cameratest
