// The kit's threaded pieces: a push receiver built from the skeleton, the
// look-ahead reader and the multipart reader; stopping a blocked receiver;
// the interval poller on a moved clock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/camkit/ShortTimings.h"
#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamPoller.h"
#include "IPCamNAS/CamKit/CamReceiver.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/MediaBuilders.h"

using namespace camkittest;

namespace {

// A minimal push receiver assembled from the kit, as a family would.
class CPushReceiver : public CCamReceiver {
 public:
  explicit CPushReceiver(int port) : m_port(port), m_reader(m_sock), m_buf(65536, 8191999) { GuardSocket(&m_sock); }
  ~CPushReceiver() override { Stop(); }

  std::vector<std::string> Pictures() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pictures;
  }
  long Receives() const { return m_receives.load(); }
  std::atomic<bool> stopFromCallback{false};
  std::atomic<int> stopResult{-1};
  std::atomic<bool> ended{false};

 protected:
  void RunStream() override {
    if (OpenGuarded("127.0.0.1", static_cast<DWORD>(m_port), CamTiming().connectMs)) {
      m_sock.SetRecvTimeout(CamTiming().recvMs);
      m_reader.Reset();
      try {
        m_sock.SendStr("GET /video.mjpg HTTP/1.0\r\n\r\n");
        CCamMultipartReader parts(m_reader);
        QvString token;
        parts.ReadBoundary(2048, &token);
        QvString delimiter = CamPartDelimiter(token, CAM_DELIM_DASHED);
        while (!StopPending()) {
          parts.SkipToDelimiter(delimiter, 2048, nullptr);
          CamPartHead head;
          parts.ReadPartHead(2048, &head);
          if (head.contentLength <= 0) continue;
          if (!m_buf.Enlarge(head.contentLength, FALSE)) break;
          parts.ReadBody(m_buf, head.contentLength);
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pictures.emplace_back(reinterpret_cast<char*>(m_buf.Data()), static_cast<size_t>(head.contentLength));
          }
          m_receives.store(m_reader.Receives());
          if (stopFromCallback.load()) stopResult.store(Stop());
        }
      } catch (int) {
      }
    }
    ended.store(true);
  }

 private:
  int m_port;
  CSocketHelper m_sock;
  CCamStreamReader m_reader;
  CCamPictureBuffer m_buf;
  std::mutex m_mutex;
  std::vector<std::string> m_pictures;
  std::atomic<long> m_receives{0};
};

std::string Part(const std::string& picture, bool withLength = true) {
  std::string head = "--myboundary\r\nContent-Type: image/jpeg\r\n";
  if (withLength) head += "Content-Length: " + std::to_string(picture.size()) + "\r\n";
  return head + "\r\n" + picture + "\r\n";
}

const char* kPushHead = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";

class CamKitThreadsTest : public ::testing::Test {
 protected:
  CCamTimingOverride m_timing{ShortTimings()};
  CFakeCamera m_cam;
};

TEST_F(CamKitThreadsTest, PushPartsArriveWholeWithFewReceives) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 20; ++i) pictures.push_back(AsString(MakeJpeg(64 + i, 48, i)));
  m_cam.Stream("/video.mjpg", [&](const FakeRequest&, CFakeConn& conn) {
    std::string all = kPushHead;
    // A part without a length is skipped up to the next delimiter.
    for (size_t i = 0; i < pictures.size(); ++i) all += i == 3 ? Part("short", false) : Part(pictures[i]);
    conn.Send(all);
    conn.Pause(5000);
  });
  CPushReceiver rx(m_cam.Port());
  ASSERT_TRUE(rx.Start());
  ASSERT_TRUE(WaitUntil([&] { return rx.Pictures().size() == 19; }, 5000));
  std::vector<std::string> got = rx.Pictures();
  for (size_t i = 0, j = 0; i < pictures.size(); ++i) {
    if (i == 3) continue;  // the part without a length delivers nothing
    EXPECT_EQ(got[j++], pictures[i]) << i;
  }
  EXPECT_LT(rx.Receives(), 40);
  EXPECT_TRUE(rx.Stop());
}

TEST_F(CamKitThreadsTest, TrickledPartsStillSplitRight) {
  std::vector<std::string> pictures = {AsString(MakeJpeg(40, 30, 1)), AsString(MakeJpeg(50, 20, 2))};
  m_cam.Stream("/video.mjpg", [&](const FakeRequest&, CFakeConn& conn) {
    std::string all = kPushHead + Part(pictures[0]) + Part(pictures[1]);
    conn.Trickle(all, 7, 0);
    conn.Pause(5000);
  });
  CPushReceiver rx(m_cam.Port());
  ASSERT_TRUE(rx.Start());
  ASSERT_TRUE(WaitUntil([&] { return rx.Pictures().size() == 2; }, 5000));
  EXPECT_EQ(rx.Pictures()[0], pictures[0]);
  EXPECT_EQ(rx.Pictures()[1], pictures[1]);
}

TEST_F(CamKitThreadsTest, StopEndsAReadBlockedOnASilentCamera) {
  CamTimings t = ShortTimings();
  t.recvMs = 20000;  // only the shut-down socket can end the wait
  CCamTimingOverride longWait(t);
  m_cam.Stream("/video.mjpg", [&](const FakeRequest&, CFakeConn& conn) {
    conn.Send(kPushHead);
    conn.Pause(30000);
  });
  CPushReceiver rx(m_cam.Port());
  ASSERT_TRUE(rx.Start());
  ASSERT_TRUE(m_cam.WaitCount("/video.mjpg", 1, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t start = NowMs();
  EXPECT_TRUE(rx.Stop());
  EXPECT_LT(NowMs() - start, 3000u);
  EXPECT_TRUE(rx.ended.load());
  EXPECT_FALSE(rx.ThreadExists());
}

TEST_F(CamKitThreadsTest, StopFromTheReceiversOwnCallbackIsRefused) {
  m_cam.Stream("/video.mjpg", [&](const FakeRequest&, CFakeConn& conn) {
    conn.Send(kPushHead + Part("picture"));
    conn.Pause(5000);
  });
  CPushReceiver rx(m_cam.Port());
  rx.stopFromCallback.store(true);
  ASSERT_TRUE(rx.Start());
  ASSERT_TRUE(WaitUntil([&] { return rx.stopResult.load() != -1; }, 5000));
  EXPECT_EQ(rx.stopResult.load(), FALSE);
  EXPECT_TRUE(rx.Stop());
}

class CCountingPoller : public CCamPoller {
 public:
  CCountingPoller() { SetFirstPoll(0, 2000); }
  ~CCountingPoller() override { Stop(); }
  std::atomic<int> polls{0};
  std::atomic<DWORD> next{2000};

 protected:
  DWORD Poll() override {
    polls++;
    return next.load();
  }
};

TEST_F(CamKitThreadsTest, PollerFollowsTheMovedClockAndStopsAtOnce) {
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride over(&clock);
  GetMsCount();
  clock.Advance(5000);  // past the first interval
  CCountingPoller poller;
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(WaitUntil([&] { return poller.polls.load() == 1; }, 3000));
  poller.next.store(30000);
  clock.Advance(2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(poller.polls.load(), 1);  // strictly more than the interval
  clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return poller.polls.load() == 2; }, 3000));
  poller.next.store(2000);
  clock.Advance(29999);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(poller.polls.load(), 2);
  clock.Advance(2);
  ASSERT_TRUE(WaitUntil([&] { return poller.polls.load() == 3; }, 3000));
  clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return poller.polls.load() == 4; }, 3000));
  uint64_t start = NowMs();
  EXPECT_TRUE(poller.Stop());
  EXPECT_LT(NowMs() - start, 1000u);
}

}  // namespace
