// The POS text the viewer hands its grids' overlay: each camera's POS
// device from the open recording's POS records (their camera texts), and
// for a device and a frame time the latest record at or before it while
// the device's display time-out has not run out; a recording opened
// without a POS search has none. Against the playback server in process,
// the engine's own POS search ends in the records the overlay reads.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "POS/PosRecordTable.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/engine/H264Player.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridOwner.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/tests/support/QtApp.h"
#include "Replon/tests/support/PosRecordServer.h"
#include "servers/QvppTestSupport.h"

using namespace replon;

namespace {

// tm counts years from 1900 and months from 0, so tm_mon 2 is March: the same day that Record
// builds with CDateTime, whose month counts from 1. The two must agree, or no record would match a
// play time.
tm At(int hour, int minute, int second) {
  tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 9;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// In the cameras text the number after the colon is the camera slot: "12:3" with posId 7 makes
// slot 3 report device 7.
PosRecordItem Record(int posId, int hour, int minute, int second, const std::string& text, const std::string& cameras) {
  PosRecordItem r;
  r.time = CDateTime(2024, 3, 9, hour, minute, second);
  r.posId = posId;
  r.codePage = 0;
  r.description = text;
  r.cameraIds = cameras;
  return r;
}

}  // namespace

TEST(ViewerPosLookup, LatestRecordOfTheCamerasDeviceAtThePlayTime) {
  clienttest::EnsureQtApp();
  // A reference to the application's own list, so assigning to it changes the settings for the
  // whole process; the copy in saved is put back at the end.
  std::vector<clientkit::EPOS_Setting>& devices = ReplonApp().PosSettings();
  const std::vector<clientkit::EPOS_Setting> saved = devices;
  clientkit::EPOS_Setting seven;
  // Only device 7 gets settings. Device 9, used below, has none, which covers the defaults.
  seven.PosId = 7;
  seven.bDisplayTimeout = 1;
  seven.DisplayTimeout = 30;
  seven.ScrollDelayTime = 3;
  devices = {seven};

  CViewerDlg viewer;
  CViewerGridOwner& owner = *viewer.GridOwner();
  EXPECT_FALSE(owner.HasPosData());
  owner.SetPosRecords({Record(7, 10, 0, 0, "COLA 1.00\r\nTOTAL 1.00", "12:3"), Record(9, 10, 0, 5, "OTHER", "15:4"),
                       Record(7, 10, 0, 20, "TOTAL 2.00", "12:3")});
  EXPECT_TRUE(owner.HasPosData());

  // The device of each camera slot (0: none, as for slots above 63).
  for (const auto& c : std::vector<std::pair<int, int>>{{3, 7}, {4, 9}, {5, 0}, {64, 0}}) {
    GridCameraStats stats;
    owner.CameraStats(c.first, stats);
    EXPECT_EQ(stats.posDevice, c.second) << "slot " << c.first;
  }

  // Worked from the records above: at 10:00:19 device 7 still shows its 10:00:00 text, 19 s old,
  // and at 10:00:20 the newer record takes over at 0 s. The time-out is inclusive, so 30 s still
  // shows and 31 s does not. Device 9's record of 10:00:05 is 3595 s old at 11:00:00.
  const struct {
    int device;
    tm time;
    const char* text;  // null: none
    int lines, elapsed;
  } cases[] = {
      {7, At(9, 59, 59), nullptr, 0, 0},
      {7, At(10, 0, 0), "COLA 1.00\r\nTOTAL 1.00", 2, 0},
      {7, At(10, 0, 19), "COLA 1.00\r\nTOTAL 1.00", 2, 19},
      {7, At(10, 0, 20), "TOTAL 2.00", 1, 0},
      {7, At(10, 0, 50), "TOTAL 2.00", 1, 30},
      {7, At(10, 0, 51), nullptr, 0, 0},    // the device's 30 s are over
      {9, At(11, 0, 0), "OTHER", 1, 3595},  // no settings: no time-out
      {0, At(10, 0, 0), nullptr, 0, 0},
      {8, At(10, 0, 0), nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.device) + " at " + std::to_string(c.time.tm_hour) + ":" +
                 std::to_string(c.time.tm_min) + ":" + std::to_string(c.time.tm_sec));
    GridPosText entry;
    const bool found = owner.PosText(c.device, c.time, entry);
    // Fatal on purpose: the text comparison below must not run with a null expected text.
    ASSERT_EQ(found, c.text != nullptr);
    if (!found) continue;
    EXPECT_EQ(entry.text, c.text);
    EXPECT_EQ(entry.lineCount, c.lines);
    EXPECT_EQ(entry.elapsedSeconds, c.elapsed);
    // Device 7 takes its period from ScrollDelayTime, 3; a device without settings gets 1.
    EXPECT_EQ(entry.period, c.device == 7 ? 3 : 1);
    EXPECT_TRUE(entry.wholePane);
  }

  // A recording opened without a POS search of its own: none.
  viewer.ArmPlaybackOpened();
  // The same device, time and slot that gave results above now give nothing.
  EXPECT_FALSE(owner.HasPosData());
  GridPosText entry;
  EXPECT_FALSE(owner.PosText(7, At(10, 0, 0), entry));
  GridCameraStats stats;
  owner.CameraStats(3, stats);
  EXPECT_EQ(stats.posDevice, 0);
  devices = saved;
}

class ViewerPosServer : public posrecords::CPosRecordServerTest {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    QvppServerTest::SetUp();
    // A fatal failure inside a helper only leaves that helper, so the wrapper is what ends SetUp
    // too. The first row puts two cameras, slots 3 and 4, on device 2.
    ASSERT_NO_FATAL_FAILURE(
        ServePosRecords("INSERT INTO PosRecord VALUES(1, 20100304100000, 2, '12:3,15:4', 65001, 'Cola\r\nTOTAL');"
                        "INSERT INTO PosRecord VALUES(2, 20100304100530, 1, '1:9', 65001, 'cake');"));
  }
};

TEST_F(ViewerPosServer, TheEnginesPosSearchFeedsTheOverlay) {
  replon::CQVPPClient client;
  client.SetPort(m_port);
  replon::QvppLoginInfo info;
  ASSERT_EQ(0, client.Login("qvpp://127.0.0.1/", "admin", "secret", info));
  clientkit::CMessageLoop loop;
  CH264Player engine;
  engine.SetServerInfo(true, "127.0.0.1", m_port);
  // The engine works under the session granted to the client's login above.
  engine.SetSessionNo(info.sessionNo);
  const int instance = kMaxInstances - 2;
  if (g_ViewerEngines.size() <= static_cast<size_t>(instance)) g_ViewerEngines.resize(instance + 1, nullptr);
  g_ViewerEngines[instance] = &engine;
  {
    // The inner scope destroys the viewer before its engine is taken out of the table and before
    // the engine and loop go.
    CViewerDlg viewer;
    viewer.SetInstanceIndex(instance);
    // The engine's notices reach the viewer as they do its window.
    const clientkit::HWND notify =
        clientkit::CreateMessageWindow(loop, [&](clientkit::HWND, UINT msg, clientkit::WPARAM w, clientkit::LPARAM l) {
          return viewer.OnMessage(msg, w, l);
        });
    engine.SetWindows(0, notify);
    engine.Start();
    PosSearchRequest req;
    // The range and both ids cover the two stored records, at 10:00:00 and 10:05:30.
    req.from = CDateTime(2010, 3, 4, 9, 0, 0);
    req.to = CDateTime(2010, 3, 4, 12, 0, 0);
    req.posIds = {1, 2};
    req.showProgress = 0;
    ASSERT_TRUE(engine.OpenPosSearch(req));
    CViewerGridOwner& owner = *viewer.GridOwner();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The notices are delivered only when this thread dispatches them, so the wait has to pump the
    // loop; it sleeps only when nothing was pending, and gives up after 30 s.
    while (!owner.HasPosData() && std::chrono::steady_clock::now() < until) {
      if (loop.DispatchPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(owner.HasPosData());
    for (const auto& c : std::vector<std::pair<int, int>>{{3, 2}, {4, 2}, {9, 1}, {5, 0}}) {
      GridCameraStats stats;
      owner.CameraStats(c.first, stats);
      EXPECT_EQ(stats.posDevice, c.second) << "slot " << c.first;
    }
    // 10:02:00, the seconds left at zero: 120 s after device 2's record and before device 1's.
    tm at{};
    at.tm_year = 2010 - 1900;
    at.tm_mon = 2;
    at.tm_mday = 4;
    at.tm_hour = 10;
    at.tm_min = 2;
    GridPosText entry;
    ASSERT_TRUE(owner.PosText(2, at, entry));
    EXPECT_EQ(entry.text, "Cola\r\nTOTAL");
    EXPECT_EQ(entry.codePage, 65001);
    EXPECT_EQ(entry.lineCount, 2);
    EXPECT_EQ(entry.elapsedSeconds, 120);
    EXPECT_FALSE(owner.PosText(1, at, entry)) << "the other device's record comes later";
    // The engine stops first, so that it posts no more to the window; the window goes next, as its
    // handler refers to the viewer.
    engine.StopThread();
    clientkit::DestroyMessageWindow(notify);
  }
  // The table keeps a plain pointer to a local object, so the entry is cleared before the engine
  // ends.
  g_ViewerEngines[instance] = nullptr;
}
