// The viewer's cameras, panes, profiles and layouts against a live engine
// whose channels go to the scripted live peer: each connect of a camera is
// one DESCRIBE there (refused, so no channel ever plays by itself; the
// tests post the first picture and the loss as the engine would).
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "support/QtApp.h"
#include "support/ScriptedLivePeer.h"

using namespace vistel;

namespace {

// The window's side: events as lines, posted messages queued for Pump.
class CHost : public IViewerHost {
 public:
  void PostToViewer(unsigned msg, int wParam) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_posted.push_back({msg, wParam});
  }
  CQvScreenModel* MainGrid() override { return main; }
  CQvScreenModel* FullGrid() override { return full; }
  void TreeItemStatusChanged(int id, const std::string& s) override { Log("Tree " + std::to_string(id) + " " + s); }
  void CameraInfoChanged(int n, const std::string& info) override { Log("Info " + std::to_string(n) + " " + info); }
  void ModifyCameraInfo(const std::string& op, int id, const std::string& s) override {
    Log("Modify " + op + " " + std::to_string(id) + " " + s);
  }
  void StatusWndChanged(const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d) override {
    Log("Status " + a + "|" + b + "|" + c + "|" + d);
  }
  void SetSkinButton(const std::string& name, int state) override { Log(name + " " + std::to_string(state)); }
  void UpdateLayoutButtons(int layout) override { Log("LayoutButtons " + std::to_string(layout)); }
  void UpdatePTZControlState(bool, bool, int) override { Log("PTZ off"); }
  void StopLoginWorker() override { Log("StopLoginWorker"); }

  std::vector<std::pair<unsigned, int>> TakePosted() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::pair<unsigned, int>> out;
    out.swap(m_posted);
    return out;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> out;
    out.swap(m_log);
    return out;
  }
  std::vector<std::string> With(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Take())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  CQvScreenModel* main = nullptr;
  CQvScreenModel* full = nullptr;

 private:
  void Log(const std::string& l) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.push_back(l);
  }
  std::mutex m_lock;
  std::vector<std::pair<unsigned, int>> m_posted;
  std::vector<std::string> m_log;
};

struct NoSound : chimer::IPlaySound {
  BOOL Open() override { return TRUE; }
  BOOL Close() override { return TRUE; }
  BOOL Reset() override { return TRUE; }
  void Play(const BYTE*, int, int, int, int) override {}
  BOOL SetFormat(int, int, int) override { return TRUE; }
};

// Recorder 1, logged in, with cameras 0..n-1 ("c<i>_Original", or their
// first profile), their tree items made by the camera-list refresh.
struct CRig {
  explicit CRig(int count = 4, int layout = 1, std::vector<std::string> profiles = {}) {
    clienttest::EnsureQtApp();
    SetSoundDeviceForTest(&noSound);
    CLiveViewerModel::ResetChannelSlots();
    for (int i = 0; i < count; ++i) {
      clienttest::LiveCamera cam;
      cam.describeStatus = 404;
      peer.SetCamera("c" + std::to_string(i) + "_" + (profiles.empty() ? "Original" : profiles[0]), cam);
    }
    engine.Initialize(1);
    engine.Start();
    vm = engine.GetViewMgr(0);
    vm->Resize(320, 240, 0);
    vm->SetLayoutIndex(layout);
    viewer.m_nLayoutIndex = layout;
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_strName = "R1";
    r.m_nPort = peer.Port();
    r.m_bLoggedIn = 1;
    for (int i = 0; i < count; ++i) {
      auto* c = new CRemoteCamera;
      c->m_nCameraId = i;
      c->m_pServer = &r;
      c->m_strName = ("Cam" + std::to_string(i)).c_str();
      c->m_nUpdateMark = 1;
      for (const std::string& p : profiles) {
        clientkit::SProfileInfo info;
        info.strProfileName = p;
        c->m_Profiles.push_back(info);
      }
      c->m_strActiveProfile = profiles.empty() ? "Original" : profiles[0];
      c->m_strUri = clienttest::CScriptedLivePeer::Url("c" + std::to_string(i) + "_" + c->m_strActiveProfile).c_str();
      r.m_Cameras.push_back(c);
    }
    servers.AddServer(r);
    // A new camera counts as re-connecting until the viewer says otherwise.
    for (int i = 0; i < count; ++i) servers.SetCameraReconnecting(1, i, false);
    for (CQvScreenModel* g : {&main, &full}) {
      g->Bind(&engine, &servers, &items, &owner);
      g->Attach(0);
    }
    host.main = &main;
    host.full = &full;
    cams.Bind(&engine, &servers, &items);
    cams.SetReconnectDelay(0);
    cams.RefreshServerCameras(1);
    for (TreeItemInfo* it : All()) {
      ids.push_back(it->nItemId);
      delete it;
    }
    host.Take();
  }
  ~CRig() {
    engine.Uninitialize();
    SetSoundDeviceForTest(nullptr);
  }
  std::vector<TreeItemInfo*> All() {
    std::vector<TreeItemInfo*> v;
    items.GetAllItems(v);
    return v;
  }
  TreeItemInfo Item(int id) {
    TreeItemInfo t;
    items.GetItem(id, t);
    return t;
  }
  // Runs what was posted to the window, as its loop would.
  void Pump() {
    for (;;) {
      auto posted = host.TakePosted();
      if (posted.empty()) return;
      for (auto& m : posted) cams.OnMessage(m.first, static_cast<uintptr_t>(m.second));
    }
  }
  // The camera's first picture arrives.
  void FirstVideo(int camera) {
    cams.OnFirstVideo(servers.GetCameraChannel(1, camera));
    Pump();
  }
  int Channel(int camera) { return servers.GetCameraChannel(1, camera); }
  int State(int camera) { return servers.GetCameraState(1, camera); }
  static int FreeSlots() {
    return static_cast<int>(std::count(g_ChannelSlots.begin(), g_ChannelSlots.end(), -1));
  }
  // The camera of a pane of the current layout, -1 when empty.
  int PaneCamera(int pane) {
    int s = -1, c = -1;
    return main.GetPaneCamera(pane, s, c) ? c : -1;
  }

  NoSound noSound;
  clienttest::CScriptedLivePeer peer;
  CLiveView engine;
  CViewMgr* vm = nullptr;
  CRemoteServerMgr servers;
  CTreeItemMgr items;
  IScreenOwner owner;
  CQvScreenModel main, full;
  CHost host;
  CLiveViewerModel viewer;
  CViewerCameras cams{viewer, host};
  std::vector<int> ids;
};

}  // namespace

TEST(ViewerCameras, TheCameraListBecomesItemsAndConnectAllPlaysThem) {
  CRig rig(4);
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
  EXPECT_EQ(CRig::FreeSlots(), kChannelSlotCount - 4);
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
  EXPECT_EQ(CRig::FreeSlots(), kChannelSlotCount);
}

TEST(ViewerCameras, AConnectedCameraIsReusedAndTheLastViewClosesItsChannel) {
  CRig rig(2);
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
  EXPECT_EQ(rig.Channel(0), channel) << "no second channel";
  EXPECT_EQ(CRig::FreeSlots(), kChannelSlotCount - 1);
  EXPECT_EQ(rig.peer.Count("DESCRIBE"), 1u) << "no second request";
  EXPECT_EQ(rig.host.With("Tree "), std::vector<std::string>{"Tree " + std::to_string(dup.nItemId) + " DuplicatePlay"});

  // One of the two views goes: the channel stays; the second closes it.
  rig.cams.OnDisconnect();
  EXPECT_EQ(rig.Channel(0), channel);
  EXPECT_EQ(rig.State(0), 1);
  rig.cams.SetCurrentItem(rig.ids[0]);
  rig.cams.OnDisconnect();
  EXPECT_EQ(rig.Channel(0), -1);
  EXPECT_EQ(CRig::FreeSlots(), kChannelSlotCount);
}

TEST(ViewerCameras, AConnectBeyondTheChannelLimitsIsRefusedAndChangesNothing) {
  const struct {
    int maxChannels, recorderChannels, connected;
  } cases[] = {{64, 256, 4}, {2, 256, 2}, {64, 3, 3}, {0, 256, 0}};
  for (const auto& k : cases) {
    CRig rig(4);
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
    EXPECT_EQ(CRig::FreeSlots(), kChannelSlotCount - k.connected);
  }
}

TEST(ViewerCameras, ItemStatusWords) {
  const struct {
    int stream, kind, state;
    const char* word;
  } cases[] = {
      {1, 2, 1, "CameraDisConnect"}, {1, 0, 1, "CameraPlay"},   {1, 0, 2, "CameraStop"},
      {1, 1, 0, "CameraStop"},       {2, 2, 0, "DuplicateDisConnect"}, {3, 0, 1, "DuplicatePlay"},
      {2, 0, 0, "DuplicateStop"},    {2, 1, 1, "DuplicateStop"}, {-1, 2, 0, "CameraDisConnect"},
  };
  for (const auto& k : cases)
    EXPECT_STREQ(CViewerCameras::ItemStatusWord(k.stream, k.kind, k.state), k.word) << k.stream << k.kind << k.state;
}

TEST(ViewerCameras, ConnectsFromTwoWorkersGiveOneCameraOneChannelAndPostTheirPageWork) {
  CRig rig(1);
  TreeItemInfo a = rig.Item(rig.ids[0]), b = a;
  int ra = -1, rb = -1;
  std::thread t1([&] { ra = rig.cams.ConnectTreeItem(a); });
  std::thread t2([&] { rb = rig.cams.ConnectTreeItem(b); });
  t1.join();
  t2.join();
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  EXPECT_EQ(CRig::FreeSlots(), kChannelSlotCount - 1);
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

TEST(ViewerCameras, ALostCameraShowsConnectingAndEveryPassTriesItUntilItsFirstPicture) {
  CRig rig(2);
  rig.cams.OnConnectAll();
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
    EXPECT_EQ(scene.status[0].text, "Connecting");
    EXPECT_EQ(rig.Item(id).nDisplay4, 1) << "until the first picture";
    rig.cams.OnConnectionLost(rig.Channel(0));
  }
  rig.cams.ReconnectLostCameras();
  rig.FirstVideo(0);
  EXPECT_EQ(rig.Item(id).nDisplay4, 0);
  rig.cams.ReconnectLostCameras();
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
  rig.cams.AddPendingServer(1);
  rig.cams.ReconnectLostCameras();
  EXPECT_EQ(rig.Item(rig.ids[1]).nDisplay4, 1);
  rig.cams.CancelServerReconnect(1);
  EXPECT_EQ(rig.host.With("StopLoginWorker").size(), 1u);
  EXPECT_EQ(rig.Item(rig.ids[1]).nDisplay4, 0);
  EXPECT_EQ(rig.Item(rig.ids[1]).nKind, 2);
  EXPECT_TRUE(rig.cams.PendingServers().empty());
}

TEST(ViewerCameras, StopPlayAndDropOfTheSelectedPane) {
  CRig rig(2);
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
  CRig rig(3, 1);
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
  rig.host.Take();
  // A drop on a pane that shows a camera puts that one out.
  rig.cams.ConnectByTreeItemDrop(rig.ids[2]);
  EXPECT_EQ(rig.PaneCamera(3), 2);
  EXPECT_EQ(rig.Item(rig.ids[1]).nKind, 2);
  EXPECT_EQ(rig.Channel(1), -1);
  EXPECT_EQ(rig.host.With("Tree "), std::vector<std::string>{"Tree " + std::to_string(rig.ids[1]) + " CameraDisConnect"});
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
  CRig rig(2);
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
  EXPECT_EQ(CRig::FreeSlots(), kChannelSlotCount);
}
