// The viewer's cameras: connecting, reusing, refusing, losing and stopping
// them, drops and double-clicks, and input naming nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Vistel/tests/viewer/ViewerCamerasRig.h"
#include "base/QvClock.h"
#include "clientkit/platform/Clock.h"

using namespace vistel;
using viewertest::CCamRig;
namespace ck = clientkit;

TEST(ViewerCameras, TheCameraListBecomesItemsAndConnectAllPlaysThem) {
  CCamRig rig(4);
  std::string info;
  for (int id : rig.ids) info += std::to_string(id) + ",CameraDisConnect;";
  rig.cams.RefreshServerCameras(1);  // nothing new: the same items again
  EXPECT_EQ(rig.host.Take(), std::vector<std::string>{"Info 4 " + info});
  for (size_t i = 0; i < rig.ids.size(); ++i) {
    const TreeItemInfo t = rig.Item(rig.ids[i]);
    EXPECT_EQ(t.nKind, 2);
    EXPECT_EQ(t.nStream, 1);
    GridInfo g;
    ASSERT_TRUE(rig.cams.GetPaneRecord(t, g));
    EXPECT_EQ(g.ContainerID, t.nItemId) << "item id = record id";
  }

  rig.cams.OnConnectAll();
  EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", 4));
  std::vector<int> channels;
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(rig.State(c), 2) << "connecting";
    EXPECT_EQ(rig.PaneCamera(c), c);
    channels.push_back(rig.Channel(c));
  }
  std::sort(channels.begin(), channels.end());
  EXPECT_EQ(std::unique(channels.begin(), channels.end()), channels.end());
  EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount - 4);
  rig.Pump();
  EXPECT_EQ(rig.host.With("Tree ").size(), 4u);
  for (int c = 0; c < 4; ++c) rig.FirstVideo(c);
  std::vector<std::string> played;
  for (int id : rig.ids) played.push_back("Tree " + std::to_string(id) + " CameraPlay");
  EXPECT_EQ(rig.host.With("Tree "), played);
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 4u);

  rig.cams.OnDisconnectAll();
  rig.Pump();
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(rig.Channel(c), -1);
    EXPECT_EQ(rig.State(c), 0);
    EXPECT_EQ(rig.PaneCamera(c), -1) << "panes empty";
  }
  EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount);
}

TEST(ViewerCameras, AConnectedCameraIsReusedAndTheLastViewClosesItsChannel) {
  CCamRig rig(2);
  rig.cams.SetCurrentItem(rig.ids[0]);
  rig.cams.OnConnect();
  rig.FirstVideo(0);
  const int channel = rig.Channel(0);
  ASSERT_GE(channel, 0);
  rig.host.Take();

  // The first duplicate: index 2, its item id is its record id.
  rig.cams.OnDuplicateCamera();
  std::vector<TreeItemInfo*> all = rig.All();
  ASSERT_EQ(all.size(), 3u);
  const TreeItemInfo dup = *all[2];
  for (TreeItemInfo* t : all) delete t;
  EXPECT_EQ(dup.nStream, 2);
  GridInfo g;
  ASSERT_TRUE(rig.cams.GetPaneRecord(dup, g));
  EXPECT_EQ(g.DuplicateViewIndex, 2);
  EXPECT_EQ(dup.nItemId, g.ContainerID);
  EXPECT_EQ(rig.host.Take(),
            std::vector<std::string>{"Modify CameraDuplicate " + std::to_string(dup.nItemId) + " DuplicateDisConnect"});

  rig.cams.SetCurrentItem(dup.nItemId);
  rig.cams.OnConnect();
  rig.Pump();
  rig.Settle();
  EXPECT_EQ(rig.Channel(0), channel) << "no second channel";
  EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount - 1);
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 1u) << "no second request";
  EXPECT_EQ(rig.host.With("Tree "), std::vector<std::string>{"Tree " + std::to_string(dup.nItemId) + " DuplicatePlay"});

  // One of the two views goes: the channel stays; the second closes it.
  rig.cams.OnDisconnect();
  EXPECT_EQ(rig.Channel(0), channel);
  EXPECT_EQ(rig.State(0), 1);
  rig.cams.SetCurrentItem(rig.ids[0]);
  rig.cams.OnDisconnect();
  EXPECT_EQ(rig.Channel(0), -1);
  EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount);
}

TEST(ViewerCameras, AConnectBeyondTheChannelLimitsIsRefusedAndChangesNothing) {
  const struct {
    int maxChannels, recorderChannels, connected;
  } cases[] = {{64, 256, 4}, {2, 256, 2}, {64, 3, 3}, {0, 256, 0}};
  for (const auto& k : cases) {
    CCamRig rig(4);
    rig.cams.SetMaxChannels(k.maxChannels);
    {
      CRemoteServer r;
      ASSERT_TRUE(rig.servers.GetServer(1, r));
      r.m_nAllowChannels = k.recorderChannels;
      rig.servers.UpdateServer(r);
    }
    rig.cams.OnConnectAll();
    int connected = 0;
    for (int c = 0; c < 4; ++c) {
      const TreeItemInfo before = rig.Item(rig.ids[static_cast<size_t>(c)]);
      if (rig.Channel(c) >= 0) {
        ++connected;
        continue;
      }
      // Refused: the item is as it was and the camera in no pane.
      EXPECT_EQ(before.nKind, 2);
      EXPECT_EQ(before.nDisplay2, 0);
      EXPECT_EQ(rig.vm->FindPaneOfCamera(before.nDisplay1), -1);
      TreeItemInfo again = before;
      EXPECT_EQ(rig.cams.ConnectTreeItem(again), kConnectRefused);
    }
    EXPECT_EQ(connected, k.connected) << k.maxChannels << "/" << k.recorderChannels;
    EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount - k.connected);
  }
}

TEST(ViewerCameras, ItemStatusWords) {
  const struct {
    int stream, kind, state;
    const char* word;
  } cases[] = {
      {1, 2, 1, "CameraDisConnect"}, {1, 0, 1, "CameraPlay"},          {1, 0, 2, "CameraStop"},
      {1, 1, 0, "CameraStop"},       {2, 2, 0, "DuplicateDisConnect"}, {3, 0, 1, "DuplicatePlay"},
      {2, 0, 0, "DuplicateStop"},    {2, 1, 1, "DuplicateStop"},       {-1, 2, 0, "CameraDisConnect"},
  };
  for (const auto& k : cases)
    EXPECT_STREQ(CViewerCameras::ItemStatusWord(k.stream, k.kind, k.state), k.word) << k.stream << k.kind << k.state;
}

TEST(ViewerCameras, ConnectsFromTwoWorkersGiveOneCameraOneChannelAndPostTheirPageWork) {
  CCamRig rig(1);
  TreeItemInfo a = rig.Item(rig.ids[0]), b = a;
  int ra = -1, rb = -1;
  std::thread t1([&] { ra = rig.cams.ConnectTreeItem(a); });
  std::thread t2([&] { rb = rig.cams.ConnectTreeItem(b); });
  t1.join();
  t2.join();
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount - 1);
  EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 1u);
  // Nothing reached the page from the workers' threads; the window's loop
  // raises it.
  EXPECT_TRUE(rig.host.Take().empty());
  const auto posted = rig.host.TakePosted();
  EXPECT_EQ(std::count_if(posted.begin(), posted.end(), [](auto& m) { return m.first == kAfterConnectMessage; }), 2);
  for (auto& m : posted) rig.cams.OnMessage(m.first, static_cast<uintptr_t>(m.second));
  EXPECT_FALSE(rig.host.With("Status").empty());
}

// A camera that played and lost its stream is "CameraLost" to the page and
// "Lost" in its pane and status line (never an empty channel's words); it
// is tried again 1 s after the loss and then every 2 s on the window's clock
// until a picture comes, also while its recorder was away; a camera refused
// from the start keeps "CameraStop" and waits for the re-connection pass.
TEST(ViewerCameras, ALostCameraIsToldAsLostAndTriedAgainOnTheWindowsClock) {
  CQvManualClock clock;
  QvSetClock(&clock);
  CCamRig rig(2);
  rig.cams.OnConnectAll();
  rig.Settle();
  rig.FirstVideo(0);
  const int id = rig.ids[0];
  rig.host.Take();
  rig.cams.OnConnectionLost(rig.Channel(0));
  rig.Pump();
  rig.Settle();
  const std::vector<std::string> told = rig.host.With("Tree " + std::to_string(id));
  ASSERT_FALSE(told.empty());
  for (const std::string& t : told) EXPECT_EQ(t, "Tree " + std::to_string(id) + " CameraLost");
  EXPECT_TRUE(rig.cams.IsCameraLost(rig.Item(id).nServerId, rig.Item(id).nCameraId));
  const OverlayScene scene = rig.main.BuildScene(0);
  ASSERT_FALSE(scene.status.empty());
  EXPECT_EQ(scene.status[0].text, "Lost");

  const size_t before = rig.peer.Count("DESCRIBE");
  rig.cams.RetryLostCameras(ck::GetTickCount() + 999);
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), before) << "not before 1 s";
  clock.Advance(1000);
  rig.cams.RetryLostCameras(ck::GetTickCount());
  EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", before + 1));
  rig.Settle();
  rig.cams.OnConnectionLost(rig.Channel(0));
  rig.Pump();
  clock.Advance(1999);
  rig.cams.RetryLostCameras(ck::GetTickCount());
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), before + 1) << "then every 2 s";
  clock.Advance(1);
  rig.cams.RetryLostCameras(ck::GetTickCount());
  EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", before + 2));
  rig.FirstVideo(0);
  EXPECT_FALSE(rig.cams.IsCameraLost(rig.Item(id).nServerId, rig.Item(id).nCameraId));
  clock.Advance(5000);
  rig.cams.RetryLostCameras(ck::GetTickCount());
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), before + 2) << "no try after the picture";

  // Camera 1 never played: its refusal is no loss to tell.
  rig.host.Take();
  rig.cams.OnConnectionLost(rig.Channel(1));
  rig.Pump();
  const std::vector<std::string> refused = rig.host.With("Tree " + std::to_string(rig.ids[1]));
  ASSERT_FALSE(refused.empty());
  for (const std::string& t : refused) EXPECT_EQ(t, "Tree " + std::to_string(rig.ids[1]) + " CameraStop");
  QvSetClock(nullptr);
}

TEST(ViewerCameras, ALostCameraShowsLostAndEveryPassTriesItUntilItsFirstPicture) {
  CCamRig rig(2);
  rig.cams.OnConnectAll();
  rig.Settle();
  for (int c = 0; c < 2; ++c) rig.FirstVideo(c);
  const int id = rig.ids[0];
  rig.cams.OnConnectionLost(rig.Channel(0));
  rig.Pump();
  TreeItemInfo t = rig.Item(id);
  EXPECT_EQ(t.nKind, 0) << "still playing for the page";
  EXPECT_EQ(t.nDisplay4, 1);
  EXPECT_EQ(t.nDisplay2, 0);
  EXPECT_EQ(t.nDisplay3, 0);
  EXPECT_EQ(rig.Channel(0), -1);
  EXPECT_EQ(rig.PaneCamera(0), 0) << "keeps its pane";
  EXPECT_EQ(rig.State(1), 1) << "the other plays on";

  // The user's Connect leaves it to the pass.
  rig.cams.SetCurrentItem(id);
  rig.cams.OnConnect();
  EXPECT_EQ(rig.Channel(0), -1);

  for (size_t pass = 1; pass <= 2; ++pass) {
    rig.cams.ReconnectLostCameras();
    EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", 2 + pass));
    EXPECT_EQ(rig.State(0), 2);
    const OverlayScene scene = rig.main.BuildScene(0);
    ASSERT_EQ(scene.status.size(), 1u);
    EXPECT_EQ(scene.status[0].text, "Lost") << "one word through its tries";
    EXPECT_EQ(rig.Item(id).nDisplay4, 1) << "until the first picture";
    rig.cams.OnConnectionLost(rig.Channel(0));
  }
  rig.cams.ReconnectLostCameras();
  rig.FirstVideo(0);
  EXPECT_EQ(rig.Item(id).nDisplay4, 0);
  rig.cams.ReconnectLostCameras();
  rig.Settle();
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 5u) << "no pass after the picture";

  // A server no longer logged in (and not waiting for a re-login) drops the
  // re-connect flag; a pending one keeps it.
  rig.cams.OnConnectionLost(rig.Channel(1));
  {
    CRemoteServer r;
    rig.servers.GetServer(1, r);
    r.m_bLoggedIn = 0;
    rig.servers.UpdateServer(r);
  }
  rig.host.pending.insert(1);
  rig.cams.ReconnectLostCameras();
  EXPECT_EQ(rig.Item(rig.ids[1]).nDisplay4, 1);
  rig.host.pending.clear();
  rig.cams.ResetServerItems(1);
  EXPECT_EQ(rig.Item(rig.ids[1]).nDisplay4, 0);
  EXPECT_EQ(rig.Item(rig.ids[1]).nKind, 2);
}

// What the user does while the re-connection pass waits before a lost
// camera holds when the wait ends: a camera disconnected meanwhile, or
// one whose recorder was logged out, is not connected again.
TEST(ViewerCameras, APassConnectsOnlyWhatIsStillLostAfterItsWait) {
  const struct {
    const char* name;
    bool logout;  // else the user's Disconnect of the item
  } cases[] = {{"disconnect", false}, {"logout", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    CCamRig rig(1);
    rig.cams.OnConnectAll();
    rig.Settle();
    rig.FirstVideo(0);
    const int id = rig.ids[0];
    rig.cams.OnConnectionLost(rig.Channel(0));
    rig.Pump();
    ASSERT_EQ(rig.Item(id).nDisplay4, 1);
    const size_t describes = rig.peer.Count("DESCRIBE");
    // Long enough that what the test does lands inside it however loaded.
    rig.cams.SetReconnectDelay(5000);
    rig.cams.StartReconnectPass();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!rig.servers.IsCameraReconnecting(1, 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(rig.servers.IsCameraReconnecting(1, 0)) << "the pass waits before the camera";
    if (k.logout) {
      CRemoteServer r;
      rig.servers.GetServer(1, r);
      r.m_bLoggedIn = 0;
      rig.servers.UpdateServer(r);
    } else {
      rig.cams.SetCurrentItem(id);
      rig.cams.OnDisconnect();
      rig.Pump();
    }
    ASSERT_TRUE(rig.servers.IsCameraReconnecting(1, 0)) << "done within the wait";
    while (rig.cams.IsReconnectPassRunning() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(rig.cams.IsReconnectPassRunning());
    rig.Pump();
    rig.Settle();
    EXPECT_EQ(rig.Channel(0), -1);
    EXPECT_EQ(rig.peer.Count("DESCRIBE"), describes) << "no stream asked for";
    if (!k.logout) {
      EXPECT_EQ(rig.Item(id).nKind, 2) << "stays disconnected";
      EXPECT_EQ(rig.Item(id).nDisplay2, 0);
    }
  }
}

// A recorder that stopped answering: its shown cameras say "Lost" in their
// panes and the status line, their channels open (a stream may live through
// a short stop), until its camera list comes again after the re-login; a
// lost camera keeps "Lost" through its tries; a stopped camera says
// "Stopped" though new cameras count as re-connecting, and a channel that
// never played says the tree's word ("CameraStop": "Stopped").
TEST(ViewerCameras, PanesAndStatusLineSayWhatIsTrue) {
  CQvManualClock clock;
  QvSetClock(&clock);
  CCamRig rig(3);
  rig.cams.OnConnectAll();
  rig.Settle();
  rig.FirstVideo(0);
  rig.FirstVideo(1);
  rig.cams.OnConnectionLost(rig.Channel(2));  // refused from the start
  rig.Pump();
  rig.main.SelectPane(0);
  const int channel = rig.Channel(0);
  const auto words = [&] {
    std::vector<std::string> out;
    for (const auto& s : rig.main.BuildScene(0).status) out.push_back(s.text);
    return out;
  };
  const auto strip = [&] {
    rig.host.Take();
    rig.cams.UpdateStatusWindow();
    const std::vector<std::string> s = rig.host.With("Status");
    return s.empty() ? std::string() : s[0];
  };
  rig.cams.OnServerLost(1);
  EXPECT_EQ(words(), (std::vector<std::string>{"Lost", "Lost", "Stopped"}));
  EXPECT_EQ(strip(), "Status R1|Cam0|Lost|") << "the rig gives no rate";
  EXPECT_EQ(rig.Channel(0), channel) << "kept";
  rig.cams.RefreshServerCameras(1);  // the re-login's camera list
  EXPECT_EQ(words(), std::vector<std::string>{"Stopped"});
  EXPECT_EQ(strip(), "Status R1|Cam0|Playing|");

  // A lost camera between its tries, and during one.
  rig.cams.OnConnectionLost(rig.Channel(0));
  rig.Pump();
  EXPECT_EQ(words()[0], "Lost");
  EXPECT_EQ(strip(), "Status R1|Cam0|Lost|0.0 kbps");
  clock.Advance(1000);
  rig.cams.RetryLostCameras(ck::GetTickCount());
  EXPECT_GE(rig.Channel(0), 0);
  EXPECT_EQ(words()[0], "Lost");
  EXPECT_EQ(strip(), "Status R1|Cam0|Lost|");
  rig.FirstVideo(0);
  EXPECT_EQ(strip(), "Status R1|Cam0|Playing|");

  rig.servers.SetCameraReconnecting(1, 0, true);  // as a new camera is
  rig.cams.Stop();
  rig.Pump();
  EXPECT_EQ(words()[0], "Stopped");
  QvSetClock(nullptr);
}

TEST(ViewerCameras, StopPlayAndDropOfTheSelectedPane) {
  CCamRig rig(2);
  rig.cams.Stop();
  EXPECT_EQ(rig.host.Take(), (std::vector<std::string>{"BUTTON_STOP 0", "BUTTON_STOP 1"}));

  rig.cams.OnConnectAll();
  for (int c = 0; c < 2; ++c) rig.FirstVideo(c);
  rig.main.SelectPane(0);
  rig.host.Take();
  rig.cams.Stop();
  rig.Pump();
  EXPECT_EQ(rig.Item(rig.ids[0]).nKind, 1);
  EXPECT_EQ(rig.Channel(0), -1);
  EXPECT_EQ(rig.PaneCamera(0), 0) << "keeps its pane";
  const OverlayScene stopped = rig.main.BuildScene(0);
  ASSERT_EQ(stopped.status.size(), 1u);
  EXPECT_EQ(stopped.status[0].text, "Stopped");
  EXPECT_EQ(rig.host.With("Tree "), std::vector<std::string>(2, "Tree " + std::to_string(rig.ids[0]) + " CameraStop"));

  rig.cams.Play();
  EXPECT_EQ(rig.Item(rig.ids[0]).nKind, 0);
  EXPECT_EQ(rig.State(0), 2);

  rig.main.SelectPane(1);
  rig.cams.Drop();
  EXPECT_EQ(rig.Item(rig.ids[1]).nKind, 2);
  EXPECT_EQ(rig.PaneCamera(1), -1);
  EXPECT_EQ(rig.main.GetSelectedPane(), -1);
  EXPECT_EQ(rig.Channel(1), -1);
}

TEST(ViewerCameras, DropsAndDoubleClicks) {
  CCamRig rig(3, 1);
  rig.cams.ConnectByTreeItemDoubleClick(rig.ids[0]);
  EXPECT_EQ(rig.PaneCamera(0), 0);
  EXPECT_EQ(rig.main.GetSelectedPane(), 0);
  EXPECT_EQ(rig.cams.CurrentItem(), rig.ids[0]);
  rig.cams.ConnectByTreeItemDoubleClick(rig.ids[0]);  // playing: nothing
  EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", 1));

  rig.main.UpdateDropTarget(240, 180);
  ASSERT_EQ(rig.main.GetDropTarget(), 3);
  rig.cams.ConnectByTreeItemDrop(rig.ids[1]);
  EXPECT_EQ(rig.PaneCamera(3), 1);
  EXPECT_EQ(rig.main.GetSelectedPane(), 3);
  EXPECT_EQ(rig.State(1), 2);
  rig.Settle();
  rig.host.Take();
  // A drop on a pane that shows a camera puts that one out.
  rig.cams.ConnectByTreeItemDrop(rig.ids[2]);
  EXPECT_EQ(rig.PaneCamera(3), 2);
  EXPECT_EQ(rig.Item(rig.ids[1]).nKind, 2);
  EXPECT_EQ(rig.Channel(1), -1);
  EXPECT_EQ(rig.host.With("Tree "),
            std::vector<std::string>{"Tree " + std::to_string(rig.ids[1]) + " CameraDisConnect"});
  // Dropping an item that plays does nothing.
  rig.cams.ConnectByTreeItemDrop(rig.ids[0]);
  EXPECT_EQ(rig.PaneCamera(3), 2);
  EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", 3));

  // A stopped camera in the layout starts again on a double click.
  rig.main.SelectPane(0);
  rig.cams.Stop();
  EXPECT_EQ(rig.Item(rig.ids[0]).nKind, 1);
  rig.cams.ConnectByTreeItemDoubleClick(rig.ids[0]);
  EXPECT_EQ(rig.Item(rig.ids[0]).nKind, 0);
  EXPECT_TRUE(rig.peer.WaitFor("DESCRIBE", 4));

  // Not logged in: a double click only makes the item current.
  CRemoteServer r;
  rig.servers.GetServer(1, r);
  r.m_bLoggedIn = 0;
  rig.servers.UpdateServer(r);
  rig.cams.ConnectByTreeItemDoubleClick(rig.ids[1]);
  EXPECT_EQ(rig.cams.CurrentItem(), rig.ids[1]);
  EXPECT_EQ(rig.Item(rig.ids[1]).nKind, 2);
}

TEST(ViewerCameras, UnknownItemsAndLayoutsChangeNothing) {
  CCamRig rig(2);
  for (int id : {-1, 999}) {
    rig.cams.SetCurrentItem(id);
    rig.cams.OnConnect();
    rig.cams.OnDisconnect();
    rig.cams.OnDuplicateCamera();
    rig.cams.OnDeleteCamera();
    rig.cams.ConnectByTreeItemDoubleClick(id);
    rig.cams.ConnectByTreeItemDrop(id);
    rig.cams.SelectCameraByTreeItemID(id);
    rig.cams.OnItemStatus(id);
    TreeItemInfo bogus;
    bogus.nItemId = id;
    bogus.nServerId = 1;
    bogus.nCameraId = 0;
    EXPECT_EQ(rig.cams.ConnectTreeItem(bogus), kConnectRefused);
  }
  for (int channel : {-1, 500}) {
    rig.cams.OnConnectionLost(channel);
    rig.cams.OnFirstVideo(channel);
  }
  for (int layout : {13, -1}) rig.cams.View(layout);
  rig.Pump();
  EXPECT_EQ(rig.host.With("Tree ").size(), 0u);
  EXPECT_EQ(rig.host.With("Modify").size(), 0u);
  std::vector<TreeItemInfo*> all = rig.All();
  EXPECT_EQ(all.size(), 2u);
  for (TreeItemInfo* t : all) delete t;
  EXPECT_EQ(rig.viewer.m_nLayoutIndex, 1);
  EXPECT_EQ(rig.vm->GetLayoutIndex(), 1);
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 0u);
  EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount);
}

TEST(ViewerCameras, MenuCommandsAndTheirStates) {
  CCamRig rig(2);
  const int first = rig.ids[0];
  rig.cams.SelectTreeItemForMenu(first);
  EXPECT_EQ(rig.host.Take(), std::vector<std::string>{"Tree " + std::to_string(first) + " CameraSelected"});
  // Update handlers: (command, enabled) for a camera not shown, then shown.
  const std::vector<std::pair<int, bool>> idle = {
      {kCmdLoginServer, false}, {kCmdLogoutServer, true}, {kCmdConnectAll, true},      {kCmdDisconnectAll, true},
      {kCmdConnect, true},      {kCmdDisconnect, false},  {kCmdDuplicateCamera, true}, {kCmdOpenEMap, false}};
  for (const auto& k : idle) EXPECT_EQ(rig.cams.IsCommandEnabled(k.first), k.second) << k.first;
  EXPECT_TRUE(rig.cams.OnCommand(kCmdConnect));
  EXPECT_FALSE(rig.cams.IsCommandEnabled(kCmdConnect));
  EXPECT_TRUE(rig.cams.IsCommandEnabled(kCmdDisconnect));
  EXPECT_FALSE(rig.cams.OnCommand(12345));

  // The duplicate's menu: Delete Camera, no Connect All / Disconnect All.
  EXPECT_TRUE(rig.cams.OnCommand(kCmdDuplicateCamera));
  std::vector<TreeItemInfo*> all = rig.All();
  const int dup = all.back()->nItemId;
  for (TreeItemInfo* t : all) delete t;
  const struct {
    int id;
    bool camera, duplicate;
  } menu[] = {{kCmdLoginServer, false, false},  {kCmdLogoutServer, false, false}, {kCmdConnectAll, true, false},
              {kCmdDisconnectAll, true, false}, {kCmdDeleteCamera, false, true},  {kCmdConnect, true, true}};
  for (const auto& k : menu) {
    EXPECT_EQ(rig.cams.TreeItemMenuKeeps(first, k.id), k.camera) << k.id;
    EXPECT_EQ(rig.cams.TreeItemMenuKeeps(dup, k.id), k.duplicate) << k.id;
  }
  // Deleting it takes its record and item; the items after it follow the
  // view manager's new numbering.
  rig.cams.SetCurrentItem(dup);
  rig.host.Take();
  EXPECT_TRUE(rig.cams.OnCommand(kCmdDeleteCamera));
  EXPECT_EQ(rig.host.With("Modify"),
            std::vector<std::string>{"Modify CameraDelete " + std::to_string(dup) + " Delete"});
  all = rig.All();
  EXPECT_EQ(all.size(), 2u);
  for (TreeItemInfo* t : all) delete t;
  EXPECT_EQ(rig.vm->GetVirtualCameraCount(), 2);

  // Logged out: only the login is offered.
  CRemoteServer r;
  rig.servers.GetServer(1, r);
  r.m_bLoggedIn = 0;
  rig.servers.UpdateServer(r);
  EXPECT_TRUE(rig.cams.IsCommandEnabled(kCmdLoginServer));
  EXPECT_FALSE(rig.cams.IsCommandEnabled(kCmdConnectAll));
}

TEST(ViewerCameras, NewRecordsNeverTakeAnIdReadBackFromTheSettings) {
  CCamRig rig(1);
  // An item restored with a high id, as the settings give it back.
  auto* restored = new TreeItemInfo;
  restored->nServerId = 1;
  restored->nCameraId = 0;
  restored->nItemId = NextPaneRecordId() + 50;
  restored->nStream = 3;
  rig.items.AddItem(restored);
  const int high = restored->nItemId;
  rig.cams.SetCurrentItem(rig.ids[0]);
  rig.cams.OnDuplicateCamera();
  std::vector<TreeItemInfo*> all = rig.All();
  EXPECT_GT(all.back()->nItemId, high);
  for (TreeItemInfo* t : all) delete t;
}

TEST(ViewerCameras, StatusWindowTextsOfTheSelectedPane) {
  CCamRig rig(3);
  rig.cams.OnConnectAll();
  rig.FirstVideo(0);
  rig.main.SelectPane(2);
  rig.cams.Stop();  // camera 2 stopped, still in its pane
  const struct {
    int pane;
    const char* texts;
  } cases[] = {
      {-1, "Status |||"},
      {0, "Status R1|Cam0|Playing|"},
      {1, "Status R1|Cam1|Stopped|"},
      {2, "Status ||Not Connected|0.0 kbps"},
      {3, "Status ||Not Connected|0.0 kbps"},
  };
  for (const auto& k : cases) {
    rig.main.SelectPane(k.pane);
    rig.host.Take();
    rig.cams.UpdateStatusWindow();
    const std::vector<std::string> status = rig.host.With("Status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], k.texts) << k.pane;
  }
}

TEST(ViewerCameras, EnableMoveResetsTheZoomOfTheSelectedCameraAndSelectingFromThePageFindsItsPane) {
  CCamRig rig(2, 0);
  rig.cams.OnConnectAll();
  rig.main.SelectPane(0);
  rig.vm->ZoomIn(0, 2.0f);
  ASSERT_TRUE(rig.vm->IsPaneZoomed(0));
  rig.cams.OnEnableMove();
  EXPECT_FALSE(rig.vm->IsPaneZoomed(0));
  EXPECT_TRUE(rig.main.MoveMode());
  EXPECT_TRUE(rig.full.MoveMode());
  EXPECT_EQ(rig.viewer.m_bMoveEnabled.load(), 1);

  // In 1x1 the page's choice moves into the pane; move mode ends.
  rig.cams.SelectCameraByTreeItemID(rig.ids[1]);
  EXPECT_EQ(rig.cams.CurrentItem(), rig.ids[1]);
  EXPECT_EQ(rig.PaneCamera(0), 1);
  EXPECT_EQ(rig.main.GetSelectedPane(), 0);
  EXPECT_FALSE(rig.main.MoveMode());
  // A camera not shown only turns the page's PTZ controls off.
  rig.host.Take();
  rig.main.SelectPane(0);
  rig.cams.SetCurrentItem(rig.ids[0]);
  rig.cams.OnDisconnect();
  rig.host.Take();
  rig.cams.SelectCameraByTreeItemID(rig.ids[0]);
  EXPECT_EQ(rig.host.With("PTZ"), std::vector<std::string>{"PTZ off"});
}

TEST(ViewerCameras, CommandsOnTheSelectedPane) {
  CCamRig rig(2);
  rig.cams.OnConnectAll();
  rig.FirstVideo(0);
  // Without a selected pane: nothing zooms, no POS text.
  rig.cams.DigitalZoomIn();
  EXPECT_FALSE(rig.vm->IsPaneZoomed(0));
  EXPECT_EQ(rig.cams.GetPosText(-1, -1), "");

  rig.main.SelectPane(0);
  rig.cams.DigitalZoomIn();
  EXPECT_TRUE(rig.vm->IsPaneZoomed(0));
  rig.cams.DigitalZoomOut();
  EXPECT_FALSE(rig.vm->IsPaneZoomed(0));
  rig.cams.DigitalZoomIn();
  rig.cams.ResetSelectedZoom();
  EXPECT_FALSE(rig.vm->IsPaneZoomed(0));

  const struct {
    const char* text;
    bool checked;
  } ptz[] = {{"Enable Digital PTZ", false}, {"Disable Digital PTZ", true}, {"Enable Digital PTZ", false}};
  for (const auto& k : ptz) {
    const MenuItemState item = rig.cams.DigitalPTZItem();
    EXPECT_EQ(item.text, k.text);
    EXPECT_EQ(item.checked, k.checked);
    rig.cams.OnCommand(kCmdDigitalPTZ);
  }
  // A camera whose capability word is unknown (-1) has the area-zoom bit.
  EXPECT_EQ(rig.cams.EnableMoveItem().text, "Enable Move/Area Zoom");
  rig.cams.OnCommand(kCmdEnableMove);
  EXPECT_EQ(rig.cams.EnableMoveItem().text, "Disable Move/Area Zoom");
  EXPECT_TRUE(rig.cams.EnableMoveItem().checked);

  // Audio follows the selected pane's channel.
  EXPECT_EQ(rig.cams.AudioItem().text, "Enable Audio");
  rig.cams.OnCommand(kCmdEnableAudio);
  EXPECT_EQ(rig.engine.GetAudioChannel(), rig.Channel(0));
  EXPECT_EQ(rig.cams.AudioItem().text, "Disable Audio");
  rig.cams.OnCommand(kCmdEnableAudio);
  EXPECT_EQ(rig.engine.GetAudioChannel(), -1);
  EXPECT_EQ(CLiveViewerModel::s_enableAudio.load(), 0);

  // A picture that is not a fisheye one: the lens modes say so and stay off.
  rig.host.Take();
  rig.cams.OnCommand(kCmdImmerVisionOriginal + 1);
  EXPECT_EQ(rig.host.With("Error"), std::vector<std::string>{"Error ImmerVision image detection failed."});
  EXPECT_TRUE(rig.cams.IsImmerVisionModeChecked(kCmdImmerVisionOriginal));
  EXPECT_FALSE(rig.cams.IsImmerVisionModeChecked(kCmdImmerVisionOriginal + 1));

  rig.cams.OnCommand(kCmdToggleFullScreen);
  rig.cams.OnCommand(kCmdToggleFullScreen);
  EXPECT_EQ(rig.host.With("FullScreen"), (std::vector<std::string>{"FullScreen 1", "FullScreen 0"}));
}

TEST(ViewerCameras, TheSixtyFifthCameraGets700) {
  CCamRig rig(65, 10);
  rig.cams.SetMaxChannels(64);
  rig.cams.OnConnectAll();
  EXPECT_EQ(rig.cams.CountPaneCameras(), 64);
  const TreeItemInfo last = rig.Item(rig.ids.back());
  ASSERT_EQ(rig.Channel(64), -1);
  TreeItemInfo again = last;
  again.nKind = 0;
  EXPECT_EQ(rig.cams.ConnectTreeItem(again), kConnectRefused);
  const TreeItemInfo after = rig.Item(rig.ids.back());
  EXPECT_EQ(after.nKind, last.nKind);
  EXPECT_EQ(after.nDisplay2, 0);
  EXPECT_EQ(CCamRig::FreeSlots(), kChannelSlotCount - 64);
}
