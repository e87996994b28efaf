// The DynaColor receivers against the fake camera: the input/output poller,
// the motion levels pushed on port 5656 and the paced snapshot sub-stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/DynaColor/DynaColorFake.h"
#include "IPCamNAS/DynaColor/DynaColorReceivers.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/ShortTimings.h"

namespace dynacolortest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

class DynaColorReceiversTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CDynaColorFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(DynaColorReceiversTest, IOPollerAsksEachPinAndReportsOnlyWholeTurns) {
  CQvManualClock clock(camkittest::MonotonicForMsCount(5000));
  CQvClockOverride use(&clock);
  m_cam.Pin("input", 2, true);
  m_cam.Pin("output", 1, true);
  CDynaColorIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  EXPECT_FALSE(io.Create(0, 1));
  ASSERT_TRUE(io.Create(2, 1));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 1; }));
  EXPECT_EQ(m_events.Events().at(0), "dio:2/1");
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/io/input.cgi").at(1).query, "checkactive=2");
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/io/output.cgi").at(0).query, "checkactive=1");
  // The second input fails: nothing reported, the next turn 30 s later.
  m_cam.SetFault("/cgi-bin/io/input.cgi",
                 camkittest::FakeFault{0, 0, 0, -1, -1, 0, "HTTP/1.0 500 Error", -1, false, 2});
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/io/input.cgi", 3, 10000));
  clock.Advance(2001);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/io/input.cgi"), 3u);
  EXPECT_EQ(m_events.Count(), 1u);
  clock.Advance(28000);  // the second failure comes, then one more back-off
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/io/input.cgi", 4, 10000));
  clock.Advance(30001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() == 2; }));
  io.Release();

  // Inputs without outputs: asked, never reported.
  CDynaColorIOHandler inputsOnly;
  inputsOnly.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  inputsOnly.SetAddress("127.0.0.1");
  inputsOnly.SetPort(static_cast<DWORD>(m_cam.Port()));
  m_cam.ClearLog();
  ASSERT_TRUE(inputsOnly.Create(1, 0));
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/io/input.cgi", 1, 10000));
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/io/input.cgi", 2, 10000));
  inputsOnly.Release();
  EXPECT_EQ(m_events.Count(), 2u);
}

TEST(DynaColorMotion, LevelsSetTheThresholdThenReportChanges) {
  struct Step {
    int level;
    DWORD at;
    bool changed;
    BOOL state;
  } steps[] = {
      {0x96, 1000, false, FALSE},                             // the first message: threshold 200 - 150 = 50
      {0x40, 1501, true, TRUE},                               // 64 after more than 500 ms: motion
      {0x20, 1900, false, TRUE},                              // within 500 ms of the last evaluated: ignored
      {0x20, 2002, true, FALSE},                              // 32: off
      {0x40, 2503, true, TRUE},   {0xff, 3004, true, FALSE},  // 255 is no motion and sets no threshold
      {0xc8, 3100, false, FALSE},                             // 200 sets the threshold 0 at any time
      {0x01, 3601, true, TRUE},   {0x00, 4102, true, FALSE},
  };
  DynaColorMotionJudge judge;
  for (const Step& s : steps) {
    EXPECT_EQ(judge.Take(s.level, s.at), s.changed) << s.level << " at " << s.at;
    EXPECT_EQ(judge.last, s.state) << s.level << " at " << s.at;
  }
  EXPECT_EQ(judge.threshold, 0);
}

TEST_F(DynaColorReceiversTest, MotionPortReportsAndReconnectsAfterSilence) {
  auto port = camkittest::OnOwnLoopback<CDynaColorMotionPort>(
      [](const std::string& a) { return std::make_unique<CDynaColorMotionPort>(a); },
      [](const CDynaColorMotionPort& p) { return p.Listening(); });
  ASSERT_NE(port, nullptr);
  CQvManualClock clock(camkittest::MonotonicForMsCount(5000));
  CQvClockOverride use(&clock);
  CCallbackRecorder::s_current = &m_events;
  CDynaColorMDReceiver md;
  ASSERT_TRUE(md.Connect(port->Address().c_str(), CCallbackRecorder::Motion, 4));
  EXPECT_FALSE(md.Connect(port->Address().c_str(), CCallbackRecorder::Motion, 4));
  ASSERT_TRUE(WaitUntil([&] { return port->Accepted() == 1; }));
  port->Push("96$");
  // Levels half a second apart until one is taken as motion.
  EXPECT_TRUE(WaitUntil(
      [&] {
        clock.Advance(501);
        port->Push("\r\n40$");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_events.Count() > 0;
      },
      15000));
  EXPECT_EQ(m_events.Events().at(0), "motion:1");
  // A silent connection is dropped and opened again at once.
  EXPECT_TRUE(WaitUntil([&] { return port->Accepted() >= 2; }, 15000));
  md.Disconnect();
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(DynaColorReceiversTest, SnapshotsArePacedBySize) {
  struct Pace {
    double rate;
    int length;
    DWORD period;
  } paces[] = {{37500.0, 25000, 666},
               {12500.0, 25000, 2000},
               {37500.0, 2000, 100},
               {12500.0, 2000, 160},
               {37500.0, 1000000, 10000}};
  for (const Pace& p : paces) EXPECT_EQ(CDynaColorSubStreamReceiver::PeriodFor(p.rate, p.length), p.period);

  m_cam.Picture("\xFF\xD8" + std::string(1998, 'p'));  // 2000 bytes: 10 and 6.25 a second
  CDynaColorSubStreamReceiver r;
  const std::string auth = camkittest::Base64("admin:secret");
  ASSERT_TRUE(r.Connect("127.0.0.1", auth.c_str(), m_cam.Port(), 1310720, CCallbackRecorder::Cif,
                        CCallbackRecorder::Qcif, &m_events));
  EXPECT_FALSE(r.Connect("127.0.0.1", auth.c_str(), m_cam.Port(), 1310720, CCallbackRecorder::Cif,
                         CCallbackRecorder::Qcif, &m_events));
  ASSERT_TRUE(WaitUntil(
      [&] {
        size_t cif = 0, qcif = 0;
        for (const std::string& e : m_events.Events()) (e == "cif:2000" ? cif : qcif) += 1;
        return cif >= 3 && qcif >= 3;
      },
      20000));
  r.Disconnect();
  const FakeRequest q = m_cam.LogOf("/cgi-bin/jpg/image.cgi").at(0);
  EXPECT_EQ(q.raw,
            "GET /cgi-bin/jpg/image.cgi? HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + auth + "\r\n\r\n");
  EXPECT_TRUE(r.Disconnect());
}

}  // namespace
}  // namespace dynacolortest
