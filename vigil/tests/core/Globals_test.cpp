#include "base/Globals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/QvClock.h"
#include "core/IPCamStatus.h"
#include "core/UserList.h"

namespace {

TEST(Globals, ChannelCount) {
  EXPECT_EQ(NUM_OF_IPCAM, 9);
  EXPECT_EQ(SetNumOfIPCam(0), 9);
  EXPECT_EQ(SetNumOfIPCam(10), 9);
  EXPECT_EQ(SetNumOfIPCam(-1), 9);
  EXPECT_EQ(SetNumOfIPCam(4), 4);
  EXPECT_EQ(NUM_OF_IPCAM, 4);
  EXPECT_EQ(SetNumOfIPCam(9), 9);
}

// What a process that is not the daemon sees: nothing set.
TEST(Globals, InitialStateOutsideTheDaemon) {
  EXPECT_EQ(g_systemInfo, nullptr);
  EXPECT_EQ(g_pIPCamMonitor, nullptr);
  EXPECT_EQ(g_pRecordFileManager, nullptr);
  EXPECT_EQ(g_pScheduler, nullptr);
  EXPECT_EQ(g_pQvspServer, nullptr);
  EXPECT_EQ(g_pQvppServer, nullptr);
  EXPECT_EQ(g_pQvenServer, nullptr);
  EXPECT_EQ(g_pEventManager, nullptr);
  EXPECT_EQ(g_pSystemLogd, nullptr);
  EXPECT_EQ(g_pEventLogd, nullptr);
  EXPECT_EQ(g_pVideoTaggerContainer, nullptr);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    EXPECT_TRUE(g_CameraName.Get(ch).empty());
    EXPECT_TRUE(g_CameraModel.Get(ch).empty());
    EXPECT_TRUE(g_CameraID.Get(ch).empty());
    EXPECT_TRUE(g_IMVCameraPosition.Get(ch).empty());
    EXPECT_EQ(g_RecordingStatus[ch], kRECORDING_STATUS_NONE);
    EXPECT_EQ(g_PTZCapabilty[ch], 0u);
  }
  for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) {
    EXPECT_EQ(g_InputPinEnable[s], 0u);
    EXPECT_EQ(g_OutputPinEnable[s], 0u);
  }
  EXPECT_EQ(g_DaylightSavingTime, 0);
  EXPECT_EQ(g_UserList.GetCount(), 0);
  for (NotifyModifyIni* f : {&g_EventActionNotifyModifyIni, &g_EmailNotifyModifyIni, &g_CameraNotifyModifyIni,
                             &g_IOBoxNotifyModifyIni, &g_IOPinNotifyModifyIni})
    EXPECT_FALSE(f->GetValue());
}

TEST(Globals, ChannelTextTables) {
  g_CameraID.Set(8, std::to_string(CAMERA_ID_BASE + 8).c_str());
  EXPECT_EQ(g_CameraID.Get(8), "10008");
  std::string longName(100, 'x');
  EXPECT_TRUE(g_CameraName.Set(0, longName.c_str()));
  EXPECT_EQ(g_CameraName.Get(0), longName.substr(0, 63));
  EXPECT_TRUE(g_IMVCameraPosition.Set(1, "Ceiling-and-more-text"));
  char pos[16];
  g_IMVCameraPosition.Get(1, pos);
  EXPECT_STREQ(pos, "Ceiling-and-mor");
  EXPECT_FALSE(g_CameraName.Set(9, "x"));
  EXPECT_FALSE(g_CameraName.Set(-1, "x"));
  EXPECT_TRUE(g_CameraName.Get(9).empty());
  char name[64] = "stale";
  g_CameraName.Get(-1, name);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(g_CameraModel.Set(2, nullptr));
  EXPECT_TRUE(g_CameraModel.Get(2).empty());
  g_RecordingStatus[3] = kRECORDING_STATUS_EVENT;
  g_InputPinEnable[24] = 0x8001;
  ClearChannelTables();
  EXPECT_TRUE(g_CameraName.Get(0).empty());
  EXPECT_TRUE(g_CameraID.Get(8).empty());
  EXPECT_EQ(g_RecordingStatus[3], kRECORDING_STATUS_NONE);
  EXPECT_EQ(g_InputPinEnable[24], 0u);
}

// A reader never sees a name half rewritten by a reconnect command.
TEST(Globals, TextTableReadersSeeWholeTexts) {
  const std::string a(63, 'a'), b(63, 'b');
  g_CameraName.Set(4, a.c_str());
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      QvString s = g_CameraName.Get(4);
      if (s != a && s != b) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) g_CameraName.Set(4, (i % 2 ? a : b).c_str());
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// The event engine's turn: test, clear first, then reload.
TEST(Globals, ReloadFlagTwiceMeansOneReload) {
  NotifyModifyIni& flag = g_EmailNotifyModifyIni;
  int reloads = 0;
  auto engineTurn = [&] {
    if (flag.GetValue()) {
      flag.SetValue(FALSE);
      ++reloads;
    }
  };
  flag.SetValue(TRUE);
  flag.SetValue(TRUE);
  engineTurn();
  engineTurn();
  EXPECT_EQ(reloads, 1);
  flag.SetValue(TRUE);
  engineTurn();
  EXPECT_EQ(reloads, 2);
}

TEST(Globals, ReloadFlagAcrossThreads) {
  NotifyModifyIni flag;
  std::atomic<int> seen{0};
  std::thread engine([&] {
    for (int i = 0; i < 100000 && seen == 0; ++i) {
      if (flag.GetValue()) {
        flag.SetValue(FALSE);
        ++seen;
      }
    }
  });
  flag.SetValue(TRUE);
  engine.join();
  EXPECT_EQ(seen + flag.GetValue(), 1);
}

TEST(Globals, PanasonicPortCounter) {
  CQvManualClock clock(100000);
  CQvClockOverride use(&clock);
  auto setCounter = [](int port) {
    CQvAutoLock lock(&g_PanasonicH264ClientPortCritSec);
    g_PanasonicH264ClientPort = port;
  };
  auto counter = [] {
    CQvAutoLock lock(&g_PanasonicH264ClientPortCritSec);
    return g_PanasonicH264ClientPort;
  };
  int first = NextPanasonicH264ClientPort();
  EXPECT_GE(first, 10000);
  EXPECT_LT(first, 10000 + 4096);
  EXPECT_EQ(NextPanasonicH264ClientPort(), first + 1);
  EXPECT_EQ(counter(), first + 2);

  // The count starts over after the last port; a refused port is passed over.
  setCounter(65535);
  EXPECT_EQ(NextPanasonicH264ClientPort(), 65535);
  EXPECT_EQ(NextPanasonicH264ClientPort(), 10000);
  EXPECT_EQ(BindPanasonicH264ClientPort([](int port) { return port != 10001; }), 10002);
  EXPECT_EQ(BindPanasonicH264ClientPort([](int) { return false; }), -1);
  setCounter(0);
}

TEST(Statistics, DefaultsAndClears) {
  NVRStatisticsInfo& s = g_statInfo;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    EXPECT_FALSE(s.g_bMotionOnEdgeHappened[ch]);
    EXPECT_EQ(s.g_dwCallbackPrevCalcTime[ch], 0u);
    EXPECT_EQ(s.g_fCallbackFramerate[ch], 0.0f);
    EXPECT_FALSE(s.g_bMotionOnEdgeStartedForSchd[ch]);
  }
  for (int slot = 0; slot < NUM_OF_IO_SLOTS; ++slot) {
    EXPECT_EQ(s.g_dwDIAlert[slot], 0u);
    EXPECT_EQ(s.g_dwInputMask[slot], 0u);
    for (int pin = 0; pin < 16; ++pin) EXPECT_EQ(s.g_IOIOSignalType[slot][pin], NormalOpen);
  }
  s.g_dwCallbackRecvFrameCount[2] = 30;
  s.g_dwCallbackRecvFrameSize[2] = 12345;
  s.g_fCallbackBitrate[2] = 512.5f;
  s.g_dwCallbackRecvFrameCount[3] = 7;
  s.ClearCallbackStatistics(2);
  s.ClearCallbackStatistics(9);  // ignored
  EXPECT_EQ(s.g_dwCallbackRecvFrameCount[2], 0u);
  EXPECT_EQ(s.g_dwCallbackRecvFrameSize[2], 0u);
  EXPECT_EQ(s.g_fCallbackBitrate[2], 0.0f);
  EXPECT_EQ(s.g_dwCallbackRecvFrameCount[3], 7u);

  s.g_bMotionOnEdgeHappened[1] = TRUE;
  s.g_bDigitalInputHappened[24] = 4;
  s.g_IOBOXDeviceID[15] = 77;
  s.g_dwDOStatus[5] = 1;
  s.ClearEdgeFlags();
  EXPECT_FALSE(s.g_bMotionOnEdgeHappened[1]);
  EXPECT_EQ(s.g_bDigitalInputHappened[24], 0u);
  EXPECT_EQ(s.g_IOBOXDeviceID[15], 0u);
  EXPECT_EQ(s.g_dwDOStatus[5], 1u);  // not an edge flag
}

}  // namespace
