// The viewer's stream profiles by pane size, its layout switches and its
// auto-scan clock.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <memory>
#include <thread>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/tests/viewer/ViewerCamerasRig.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/MessageBus.h"

using namespace vistel;
using viewertest::CCamRig;

namespace {

const std::vector<std::string> kFour = {"Original", "High", "Low", "Minimum"};

// Every DESCRIBE URI the peer saw, in order.
std::vector<std::string> Described(CCamRig& rig) {
  std::vector<std::string> out;
  for (const std::string& r : rig.peer.Requests()) {
    if (r.rfind("DESCRIBE ", 0) != 0) continue;
    const size_t hash = r.find("live#");
    out.push_back(r.substr(hash + 5, r.find(' ', hash) - hash - 5));
  }
  return out;
}

std::string Active(CCamRig& rig, int camera, bool* autoOn = nullptr) {
  std::string name;
  bool on = false;
  rig.servers.GetActiveProfile(1, camera, name, on);
  if (autoOn != nullptr) *autoOn = on;
  return name;
}

void PlayAll(CCamRig& rig, int count) {
  rig.cams.OnConnectAll();
  ASSERT_TRUE(rig.peer.WaitFor("DESCRIBE", static_cast<size_t>(count)));
  for (int c = 0; c < count; ++c) rig.FirstVideo(c);
  rig.host.Take();
}

}  // namespace

TEST(ViewerProfiles, IndexByLayoutPaneAndProfileCount) {
  const struct {
    int layout, pane, n, index;
  } cases[] = {
      {0, 0, 4, 1},   {1, 3, 4, 1},  {2, 0, 6, 1}, {2, 5, 6, 3},   {2, 1, 3, 1},  {2, 1, 2, 1},  {3, 0, 6, 3},
      {3, 8, 3, 1},   {4, 1, 6, 1},  {4, 2, 6, 3}, {5, 0, 5, 1},   {5, 12, 5, 3}, {5, 1, 2, 1},  {6, 0, 5, 3},
      {11, 12, 4, 2}, {12, 3, 3, 1}, {7, 0, 4, 3}, {10, 63, 2, 1}, {13, 0, 4, 1}, {-1, 0, 4, 1},
  };
  for (const auto& k : cases)
    EXPECT_EQ(CViewerCameras::ProfileIndex(k.layout, k.pane, k.n), k.index) << k.layout << "/" << k.pane << "/" << k.n;

  // A list shorter than the table asks for gives its last profile; none
  // gives nothing.
  CCamRig rig(1, 0, {"Only"});
  std::string profile;
  ASSERT_TRUE(rig.cams.ChooseProfile(0, 1, 0, profile));
  EXPECT_EQ(profile, "Only");
  CCamRig bare(1, 0);
  EXPECT_FALSE(bare.cams.ChooseProfile(0, 1, 0, profile));
}

TEST(ViewerProfiles, TheMenuPicksAutoOrAFixedProfileAndReconnects) {
  CCamRig rig(1, 0, {"Original", "Low", "Minimum"});
  PlayAll(rig, 1);
  rig.main.SelectPane(0);
  EXPECT_EQ(rig.cams.CheckedStreamProfile(), kStreamProfileAuto + 1) << "Original, fixed";

  // "Auto" in 1x1: the second profile.
  rig.cams.OnStreamProfile(kStreamProfileAuto);
  bool autoOn = false;
  EXPECT_EQ(Active(rig, 0, &autoOn), "Low");
  EXPECT_TRUE(autoOn);
  EXPECT_EQ(rig.cams.CheckedStreamProfile(), kStreamProfileAuto);
  ASSERT_TRUE(rig.peer.WaitFor("DESCRIBE", 2));
  EXPECT_EQ(Described(rig).back(), "c0_Low");
  EXPECT_EQ(rig.State(0), 2) << "connecting again";
  EXPECT_EQ(rig.Item(rig.ids[0]).nKind, 0);

  rig.cams.OnStreamProfile(kStreamProfileAuto + 3);
  EXPECT_EQ(Active(rig, 0, &autoOn), "Minimum");
  EXPECT_FALSE(autoOn);
  EXPECT_EQ(rig.cams.CheckedStreamProfile(), kStreamProfileAuto + 3);
  ASSERT_TRUE(rig.peer.WaitFor("DESCRIBE", 3));
  EXPECT_EQ(Described(rig).back(), "c0_Minimum");

  // Beyond the list, or a name the camera does not offer: nothing.
  rig.cams.OnStreamProfile(kStreamProfileAuto + 4);
  ProfileRequest request;
  request[1][0] = std::string(1000, 'P');
  rig.cams.OnProfileChange(request);
  EXPECT_EQ(Active(rig, 0), "Minimum");
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 3u);
  EXPECT_EQ(rig.Item(rig.ids[0]).nDisplay2, 1) << "still playing";
}

TEST(ViewerProfiles, FourByFourToOneByOneKeepsOnlyTheShownAutoCameraWithTheLargerProfile) {
  CCamRig rig(3, 6, kFour);
  for (int c = 0; c < 3; ++c) rig.servers.SetActiveProfile(1, c, "Low", true);
  PlayAll(rig, 3);
  const int channels[3] = {rig.Channel(0), rig.Channel(1), rig.Channel(2)};

  rig.cams.View(0);
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 0);
  EXPECT_EQ(rig.PaneCamera(0), 0);
  EXPECT_EQ(Active(rig, 0), "High");
  ASSERT_TRUE(rig.peer.WaitFor("DESCRIBE", 4));
  EXPECT_EQ(Described(rig).back(), "c0_High");
  EXPECT_EQ(rig.State(0), 2);
  for (int c = 1; c < 3; ++c) {
    EXPECT_EQ(rig.State(c), 0) << "not shown: given up";
    EXPECT_EQ(Active(rig, c), "Low");
    EXPECT_EQ(rig.Channel(c), channels[c]) << "keeps its number";
  }
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 4u);
}

TEST(ViewerProfiles, TheLargePaneLayoutsLeaveProfilesAlone) {
  for (int layout : {11, 12}) {
    CCamRig rig(2, 1, kFour);
    for (int c = 0; c < 2; ++c) rig.servers.SetActiveProfile(1, c, "High", true);
    PlayAll(rig, 2);
    rig.cams.View(layout);
    EXPECT_EQ(rig.vm->GetLayoutIndex(), layout);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(Active(rig, c), "High");
      EXPECT_EQ(rig.State(c), 1);
    }
    EXPECT_EQ(rig.peer.Count("DESCRIBE"), 2u);
    // Another layout chooses again.
    rig.cams.View(3);
    EXPECT_EQ(Active(rig, 0), "High") << "3x3 of four profiles: n-3";
  }
}

TEST(ViewerLayouts, EveryLayoutSwitchesTheViewAndReleasesThePageButtons) {
  CCamRig rig(2, 1);
  PlayAll(rig, 2);
  for (int layout = 0; layout <= 12; ++layout) {
    rig.main.SelectPane(0);
    const int record = rig.vm->GetPaneCamera(0);
    rig.cams.View(layout);
    EXPECT_EQ(rig.vm->GetLayoutIndex(), layout);
    EXPECT_EQ(rig.viewer.m_nLayoutIndex, layout);
    const std::vector<std::string> log = rig.host.Take();
    const auto buttons = std::find(log.begin(), log.end(), "LayoutButtons " + std::to_string(layout));
    ASSERT_GE(log.end() - buttons, 4) << "layout " << layout;
    EXPECT_EQ(std::vector<std::string>(buttons, buttons + 4),
              (std::vector<std::string>{"LayoutButtons " + std::to_string(layout), "BUTTON_STOP 0", "BUTTON_DROP 0",
                                        "PTZ off"}));
    // The camera the user chose stays chosen in the new panes (its
    // buttons live again after the release).
    ASSERT_GE(record, 0);
    EXPECT_EQ(rig.main.GetSelectedPane(), layout == 0 ? 0 : rig.vm->FindPaneOfCamera(record)) << "layout " << layout;
    EXPECT_GE(rig.main.GetSelectedPane(), 0) << "layout " << layout;
  }
  // An empty pane chosen: nothing stays chosen.
  rig.cams.View(3);
  rig.main.SelectPane(8);
  ASSERT_LT(rig.vm->GetPaneCamera(8), 0);
  rig.cams.View(1);
  EXPECT_EQ(rig.main.GetSelectedPane(), -1) << "an empty pane's selection goes with a new layout";
  rig.main.SelectPane(0);
  rig.cams.View(12);
  EXPECT_EQ(rig.main.GetSelectedPane(), 0) << "the same layout keeps it";
  // NxN by the view manager's type; another type keeps the layout.
  const struct { int type, layout; } nxn[] = {{64, 7}, {128, 8}, {256, 9}, {512, 10}, {32, 10}, {0, 10}};
  for (const auto& k : nxn) {
    rig.vm->SetNxNType(k.type);
    rig.cams.ViewNxN();
    EXPECT_EQ(rig.vm->GetLayoutIndex(), k.layout) << k.type;
  }
  // A new layout ends move mode.
  rig.cams.OnEnableMove();
  EXPECT_TRUE(rig.main.MoveMode());
  rig.cams.View(1);
  EXPECT_FALSE(rig.main.MoveMode());
  EXPECT_EQ(rig.viewer.m_bMoveEnabled.load(), 0);
}

TEST(ViewerLayouts, AutoScanNeedsALoginAndStepsEveryIntervalOfTicks) {
  CCamRig rig(3, 0);
  CRemoteServer r;
  rig.servers.GetServer(1, r);
  r.m_bLoggedIn = 0;
  rig.servers.UpdateServer(r);
  rig.cams.AutoScan();
  EXPECT_EQ(rig.vm->GetAutoScanSettings().EnableAutoScan, 1);
  EXPECT_TRUE(rig.host.Take().empty());
  r.m_bLoggedIn = 1;
  rig.servers.UpdateServer(r);

  PlayAll(rig, 3);
  EXPECT_EQ(rig.vm->ScanList().size(), 3u);
  rig.vm->SetAutoScanInterval(5);
  rig.main.SelectPane(0);
  rig.cams.OnEnableMove();
  rig.cams.AutoScan();
  EXPECT_EQ(rig.vm->GetAutoScanSettings().EnableAutoScan, 2);
  EXPECT_EQ(rig.main.GetSelectedPane(), 0) << "the chosen camera stays chosen";
  EXPECT_FALSE(rig.main.MoveMode());
  const std::vector<std::string> started = rig.host.Take();
  ASSERT_GE(started.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 4),
            (std::vector<std::string>{"BUTTON_PREVIEW_AUTOSCAN status 3", "BUTTON_STOP 0", "BUTTON_DROP 0", "PTZ off"}))
      << "the scan's button pressed while it runs";

  // The page moves on the fifth tick only, to a camera it did not show,
  // and the strip names that camera at once.
  int before = rig.PaneCamera(0);
  std::vector<int> shown;
  for (int tick = 1; tick <= 15; ++tick) {
    rig.cams.AutoScanTick();
    if (tick % 5 != 0) {
      EXPECT_EQ(rig.PaneCamera(0), before) << "tick " << tick;
    } else {
      before = rig.PaneCamera(0);
      shown.push_back(before);
      std::string name;
      rig.servers.GetCameraName(1, before, name);
      const std::vector<std::string> strip = rig.host.With("Status ");
      EXPECT_TRUE(!strip.empty() && strip.back().find("|" + name + "|") != std::string::npos)
          << "tick " << tick << ": " << (strip.empty() ? "no strip" : strip.back());
    }
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[1], shown[0]);
  EXPECT_NE(shown[2], shown[1]);
  rig.host.Take();
  rig.cams.AutoScan();
  EXPECT_EQ(rig.vm->GetAutoScanSettings().EnableAutoScan, 1);
  EXPECT_EQ(rig.host.With("BUTTON_PREVIEW_AUTOSCAN"), std::vector<std::string>{"BUTTON_PREVIEW_AUTOSCAN status 2"});
  for (int tick = 0; tick < 10; ++tick) rig.cams.AutoScanTick();
  EXPECT_EQ(rig.PaneCamera(0), before) << "stopped";
}

// Nine cameras connected, four of them lost meanwhile (the recorder ends
// their streams): 1x1 and 2x2 still page through all nine, the lost ones
// too (before, the rotation shrank to the cameras playing, and 1x1 stayed
// on camera 0).
TEST(ViewerLayouts, AutoScanPagesLostCamerasIn1x1And2x2) {
  const struct {
    int layout;
    std::vector<std::vector<int>> pages;
  } cases[] = {
      {0, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {0}}},
      {1, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, -1, -1, -1}, {0, 1, 2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    CCamRig rig(9, 3);
    PlayAll(rig, 9);
    for (int camera = 4; camera < 8; ++camera) rig.cams.OnConnectionLost(rig.Channel(camera));
    rig.Pump();
    rig.cams.View(c.layout);
    rig.vm->SetAutoScanInterval(1);
    rig.cams.AutoScan();
    for (const std::vector<int>& want : c.pages) {
      rig.cams.AutoScanTick();
      std::vector<int> page;
      for (size_t p = 0; p < want.size(); ++p) page.push_back(rig.PaneCamera(static_cast<int>(p)));
      EXPECT_EQ(page, want);
    }
  }
}

TEST(ViewerLayouts, TheScanListHoldsTheShownItemsOfViewZeroWithoutAnActiveGroup) {
  CCamRig rig(3, 1);
  PlayAll(rig, 3);
  rig.main.SelectPane(1);
  rig.cams.Drop();  // camera 1 leaves
  std::vector<int> expected;
  for (int i : {0, 2}) {
    GridInfo g;
    ASSERT_TRUE(rig.cams.GetPaneRecord(rig.Item(rig.ids[static_cast<size_t>(i)]), g));
    expected.push_back(g.ContainerID);
  }
  rig.cams.UpdateScanList();
  EXPECT_EQ(rig.vm->ScanList(), expected);
  rig.vm->SetActiveGroupID(3);
  rig.cams.UpdateScanList();
  EXPECT_TRUE(rig.vm->ScanList().empty());
}

// The window carries the model's messages and events: a connect's item
// status comes back through its loop, while the selected pane's camera
// buttons reach the page at once; a layout through the page's buttons.
TEST(ViewerLayouts, TheWindowRaisesTheModelsEvents) {
  CCamRig rig(2, 1);
  clientkit::CMessageLoop loop;
  const int instance = 61;
  SetInstanceEngine(instance, &rig.engine);
  SetInstanceServerMgr(instance, &rig.servers);
  SetInstanceTreeItemMgr(instance, &rig.items);
  std::vector<std::string> events, buttons;
  {
    auto owned = std::make_unique<CLiveViewerDlg>();
    CLiveViewerDlg& dlg = *owned;
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.SetClientRect(0, 0, 320, 240);
    // The button refresh's first tick would raise the page's buttons while
    // a slow run still waits for the loss.
    dlg.m_timings.buttonsMs = 600000;
    dlg.SetTreeItemStatusCallback(
        [](int id, const char* s, void* ctx) {
          static_cast<std::vector<std::string>*>(ctx)->push_back(std::to_string(id) + " " + s);
        },
        &events);
    dlg.SetButtonStatusCallback(
        [](const char* name, clientkit::ButtonStatus status, void* ctx) {
          static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(name) + " " +
                                                                 std::to_string(static_cast<int>(status)));
        },
        &buttons);
    ASSERT_TRUE(dlg.Create(102, 0));
    dlg.Cameras().SetCurrentItem(rig.ids[1]);
    dlg.Cameras().OnConnect();
    EXPECT_TRUE(events.empty()) << "posted, not raised";
    EXPECT_EQ(buttons, (std::vector<std::string>{"BUTTON_STOP 1", "BUTTON_ZOOMIN 1", "BUTTON_ZOOMOUT 1"}));
    // The peer refuses the stream: the engine's loss comes back through the
    // window too, and the camera waits for the re-connection pass.
    for (int i = 0; i < 400 && rig.Item(rig.ids[1]).nDisplay4 == 0; ++i) {
      loop.DispatchPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(rig.Item(rig.ids[1]).nDisplay4, 1);
    ASSERT_FALSE(events.empty());
    for (const std::string& e : events) EXPECT_EQ(e, std::to_string(rig.ids[1]) + " CameraStop");
    buttons.clear();
    dlg.View6();
    ASSERT_GE(buttons.size(), 11u);
    EXPECT_EQ(buttons[0], "BUTTON_VIEW1x1 2");
    EXPECT_EQ(buttons[10], "BUTTON_VIEW6 3");
    dlg.Cameras().OnDisconnectAll();
    loop.DispatchPending();
    // The engine stops drawing into the window before the window goes.
    rig.engine.Uninitialize();
  }
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
}
