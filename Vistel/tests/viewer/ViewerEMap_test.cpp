// The viewer's e-map: device events of the recorder reach the e-map window
// and pop it up only for an alarm with "PopupEMapEvent" on; the recorder's
// map picture push through a scripted peer; "Open E-Map" with and without
// a logged-in recorder; the start menu's items; and a device event record
// posted to the viewer window the way the text session posts it.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <gtest/gtest.h>

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../emap/EMapTestSupport.h"
#include "Vistel/emap/EMapFiles.h"
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/MapPictureWnd.h"
#include "Vistel/viewer/ViewerEMap.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/InitialFile.h"

using namespace vistel;
namespace ck = clientkit;

namespace {

constexpr int kCamera = 10001;

// Recorder 1 (e-map on, camera 10001) in an instance's server manager, its
// store holding a root map with the camera on it, and the viewer's e-map
// over that instance; the first tree item is the camera when asked.
struct CEMapRig {
  explicit CEMapRig(int instance, int peerPort = 0, bool treeItem = false, bool loggedIn = false) : instance(instance) {
    clienttest::EnsureQtApp();
    CRemoteServer record("127.0.0.1");
    record.m_nServerId = 1;
    record.m_nPort = peerPort > 0 ? peerPort : 5150;
    if (peerPort > 0) {
      record.m_Client.SetPort(peerPort);
    }
    record.m_bLoggedIn = loggedIn ? 1 : 0;
    record.m_dwSessionNo = 9;
    record.m_nEMap = 1;
    auto* cam = new CRemoteCamera;
    cam->m_nCameraId = kCamera;
    cam->m_strName = "Gate";
    cam->m_pServer = &record;
    record.m_Cameras.push_back(cam);
    mgr.AddServer(record);
    record.m_bLoggedIn = 0;
    mgr.SetInstance(instance);
    SetInstanceServerMgr(instance, &mgr);
    SetInstanceTreeItemMgr(instance, &items);
    if (treeItem) {
      auto* item = new TreeItemInfo;
      item->nServerId = 1;
      item->nCameraId = kCamera;
      item->nItemId = 0;
      items.AddItem(item);
    }
    emap.m_fnPopupEMapEvent = [this] { return popup; };
    emap.Create(instance, nullptr);
    folder = emap.Files()->StoreFolder(1);
    emaptest::WriteIcons(folder);
    emaptest::WritePicture(folder + "floor.jpg", 200, 150);
    EMapIndicatorList list;
    emaptest::AddMap(list, "Map", "", "floor.jpg");
    emaptest::AddRecord(list, kCamera, "Map", 20, 30);
    ck::CInitialFile file(folder + kEMapIniName);
    CEMapFiles::WriteEMapIndicators(file, 1, list);
    file.FlushToFile();
  }
  ~CEMapRig() {
    SetInstanceServerMgr(instance, nullptr);
    SetInstanceTreeItemMgr(instance, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // The state the window's records of the camera hold (-1: none).
  int CameraState() {
    std::lock_guard<std::recursive_mutex> lock(emap.Dlg()->IndicatorLock());
    for (const auto& r : emap.Files()->List())
      if (r && r->DeviceID == kCamera) return r->state;
    return -1;
  }

  int instance;
  clienttest::CRecordingUiServices ui;
  CRemoteServerMgr mgr;
  CTreeItemMgr items;
  bool canOpen = true;
  int popup = 1;
  CViewerEMap emap{[this] { return canOpen; }};
  std::string folder;
};

}  // namespace

// Only an alarm (state 1) with "PopupEMapEvent" on, for a device on the
// e-map of a recorder that may be seen, pops the window up; every event
// still reaches the window's records.
TEST(ViewerEMap, DeviceEventsPopUpOnlyForAnAlarmWithPopupOn) {
  const struct Case {
    const char* name;
    int server, device, state, popup;
    bool canOpen, shown;
  } cases[] = {
      {"alarm", 1, kCamera, 1, 1, true, true},
      {"state 0", 1, kCamera, 0, 1, true, false},
      {"PopupEMapEvent off", 1, kCamera, 1, 0, true, false},
      {"no e-map right", 1, kCamera, 1, 1, false, false},
      {"device not on the map", 1, 10002, 1, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEMapRig rig(44);
    rig.popup = c.popup;
    rig.canOpen = c.canOpen;
    if (!c.canOpen) rig.emap.LoadEMap(1);  // the records are there all the same
    rig.emap.OnDeviceEvent(c.server, c.device, c.state);
    CEMapDlg& dlg = *rig.emap.Dlg();
    EXPECT_EQ(dlg.isVisible(), c.shown);
    EXPECT_EQ(dlg.m_bJumpToAlarm, c.popup) << "the window gets the setting";
    if (c.shown) {
      EXPECT_EQ(dlg.m_nServer, 1);
      EXPECT_EQ(dlg.m_nPendingDevice, kCamera);
    }
    if (c.device == kCamera) {
      EXPECT_EQ(rig.CameraState(), c.state) << "the event reaches the window";
    }
    dlg.hide();
  }
}

// A second alarm while the window already shows the recorder does not set
// it again; an alarm after state 0 leaves the state 1.
TEST(ViewerEMap, AlarmWhileShownKeepsTheWindow) {
  CEMapRig rig(45);
  rig.emap.OnDeviceEvent(1, kCamera, 1);
  CEMapDlg& dlg = *rig.emap.Dlg();
  ASSERT_TRUE(dlg.isVisible());
  dlg.m_nPendingDevice = 77;
  rig.emap.OnDeviceEvent(1, kCamera, 0);
  rig.emap.OnDeviceEvent(1, kCamera, 1);
  EXPECT_EQ(dlg.m_nPendingDevice, 77) << "not set again while it shows that recorder";
  EXPECT_EQ(rig.CameraState(), 1);
}

// "Open E-Map": the first tree item's recorder when it may be seen, an
// empty e-map (no server) when nobody is logged in.
TEST(ViewerEMap, OpenEMapWithAndWithoutLogin) {
  {
    CEMapRig rig(46, 0, true);
    rig.canOpen = false;
    rig.emap.LoadEMap(1);
    rig.emap.OpenEMap();
    CEMapDlg& dlg = *rig.emap.Dlg();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.m_nServer, -1);
    EXPECT_TRUE(rig.emap.Files()->List().empty()) << "an empty e-map";
    dlg.hide();
  }
  {
    CEMapRig rig(47);  // no tree items, no login
    rig.canOpen = false;
    rig.emap.OpenEMap();
    EXPECT_TRUE(rig.emap.Dlg()->isVisible());
    EXPECT_EQ(rig.emap.Dlg()->m_nServer, -1);
    rig.emap.Dlg()->hide();
  }
  {
    CEMapRig rig(48, 0, true);
    rig.emap.OpenEMap();
    CEMapDlg& dlg = *rig.emap.Dlg();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.m_nServer, 1);
    EXPECT_EQ(dlg.m_nPendingDevice, kCamera);
    EXPECT_EQ(rig.emap.Files()->List().size(), 2u);
    dlg.hide();
  }
}

// The e-map window opens wholly on the screen, also where it was left
// hanging below the screen's edge.
TEST(ViewerEMap, TheWindowOpensWhollyOnTheScreen) {
  CEMapRig rig(49, 0, true);
  rig.emap.OpenEMap();
  CEMapDlg& dlg = *rig.emap.Dlg();
  dlg.hide();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  dlg.move(work.left() + 10, work.bottom() - dlg.height() / 2);
  rig.emap.OpenEMap();
  ASSERT_TRUE(dlg.isVisible());
  EXPECT_TRUE(work.contains(dlg.frameGeometry())) << dlg.frameGeometry().y() << "+" << dlg.frameGeometry().height();
  dlg.hide();
}

// Leaving the page closes the e-map window and deletes it; the commands
// that would show it afterwards do nothing.
TEST(ViewerEMap, ClosingTheWindowDeletesIt) {
  CEMapRig rig(45, 0, true);
  rig.emap.OpenEMap();
  QPointer<CEMapDlg> shown(rig.emap.Dlg());
  ASSERT_TRUE(shown && shown->isVisible());
  rig.emap.CloseEMapWindow();
  EXPECT_TRUE(shown.isNull());
  EXPECT_EQ(rig.emap.Dlg(), nullptr);
  rig.emap.OpenEMap();
  rig.emap.OpenEMapAtCamera(1, kCamera);
  rig.emap.CloseEMapWindow();  // twice: nothing more
  EXPECT_EQ(rig.emap.Dlg(), nullptr);
}

// The recorder's push fetches its map picture (GETTOLMOEMAP) for the first
// tree item's recorder and shows it; while it shows, a push does nothing;
// leaving the page destroys the window and later pushes are ignored.
TEST(ViewerEMap, RecorderPopupOnlyWhileHidden) {
  clienttest::CScriptedQvspPeer peer;
  CEMapRig rig(49, peer.Port(), true);
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const std::string jpeg = rig.folder + "push.jpg";
  picture.save(QString::fromStdString(jpeg), "JPEG");
  const std::string body = emaptest::ReadBytes(jpeg);
  for (int i = 0; i < 2; ++i)
    peer.Push(clienttest::QvspReplyHead("QVSP/1.0 200 OK",
                                        {"Content-Length: " + std::to_string(body.size()), "EMap-FileName: push.jpg"}) +
              body);
  rig.emap.OnServerEMapPopup();
  ASSERT_NE(rig.emap.ServerEMapDlg(), nullptr);
  EXPECT_TRUE(rig.emap.ServerEMapDlg()->isVisible());
  EXPECT_EQ(rig.emap.ServerEMapDlg()->Picture().Width(), 64);
  rig.emap.OnServerEMapPopup();  // visible: nothing
  const std::vector<clienttest::RecordedRequest> sent = peer.Wait(2, 300);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].bytes.find("GETTOLMOEMAP "), std::string::npos);
  rig.emap.CloseServerEMap();
  EXPECT_EQ(rig.emap.ServerEMapDlg(), nullptr);
  rig.emap.OnServerEMapPopup();  // forgotten: nothing
  std::remove((CTolmoEMapDlg::ResourceFolder() + "push.jpg").c_str());
}

// The start menu: the I/O control panel unless the instance hides it,
// "Open E-Map" only when offered, greyed without the e-map right; its
// commands come back to the viewer.
TEST(ViewerEMap, StartMenuItems) {
  CEMapRig rig(50);
  const struct Case {
    int offerEMap, offerIO;
    bool canOpen;
    std::vector<std::pair<int, bool>> items;
  } cases[] = {
      {0, 1, true, {{kCmdOpenIOControlPanel, true}}},
      {1, 1, false, {{kCmdOpenIOControlPanel, true}, {kCmdOpenEMap, false}}},
      {1, 0, true, {{kCmdOpenEMap, true}}},
      {0, 0, true, {}},
  };
  for (const Case& c : cases) {
    rig.emap.m_fnOffers = [&c](int& eMap, int& io) {
      eMap = c.offerEMap;
      io = c.offerIO;
    };
    rig.canOpen = c.canOpen;
    std::vector<std::pair<int, bool>> got;
    for (const StartMenuItem& i : rig.emap.StartMenuItems()) got.push_back({i.id, i.enabled});
    EXPECT_EQ(got, c.items) << c.offerEMap << c.offerIO << c.canOpen;
  }
  rig.emap.m_fnOffers = [](int& eMap, int& io) { eMap = 1, io = 0; };
  std::vector<int> commands;
  rig.emap.m_fnCommand = [&](int id) { commands.push_back(id); };
  QMenu* menu = rig.emap.ShowStartMenu(nullptr);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Open E-Map");
  menu->actions()[0]->trigger();
  menu->hide();
  EXPECT_EQ(commands, std::vector<int>{kCmdOpenEMap});
}

// The text session's device event record posted to the viewer window
// reaches its e-map window and is freed (the sanitizer sees leaks); the
// page's "Open E-Map" without a login shows an empty e-map.
TEST(ViewerEMap, ViewerHandsDeviceEventsToTheEMap) {
  constexpr int kInstance = 51;
  CEMapRig rig(kInstance);
  ck::CMessageLoop loop;
  CLiveViewerDlg viewer;
  viewer.SetMgrIndex(kInstance);
  viewer.m_nDeferLogin = 1;
  ASSERT_TRUE(viewer.Create(183, 0));
  CViewerEMap& emap = viewer.EMapParts();
  ASSERT_NE(emap.Dlg(), nullptr);
  emap.LoadEMap(1);
  for (int state : {1, 0}) {
    ck::PostMessageRecord(viewer.GetSafeHwnd(), WM_TS_DEVICE_EVENT, new STextSessionRecord{1, kCamera, state},
                          FreeTextSessionRecord, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto stateOf = [&] {
      std::lock_guard<std::recursive_mutex> lock(emap.Dlg()->IndicatorLock());
      for (const auto& r : emap.Files()->List())
        if (r && r->DeviceID == kCamera) return r->state;
      return -1;
    };
    while (stateOf() != state && std::chrono::steady_clock::now() < end) {
      loop.DispatchPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(stateOf(), state);
  }
  EXPECT_FALSE(emap.Dlg()->isVisible()) << "nobody logged in: no pop-up";
  viewer.OpenEMap();
  EXPECT_TRUE(emap.Dlg()->isVisible());
  EXPECT_EQ(emap.Dlg()->m_nServer, -1);
  EXPECT_TRUE(emap.Files()->List().empty());
  viewer.CloseServerEMap();
  EXPECT_EQ(emap.ServerEMapDlg(), nullptr);
}

// The e-map at the selected pane's camera: only for a logged-in recorder
// whose e-map exists (version 1 or more).
TEST(ViewerEMap, OpenAtCameraNeedsLoginAndAnEMap) {
  const struct Case {
    const char* name;
    bool loggedIn;
    int version;
    bool shown;
  } cases[] = {
      {"version 7", true, 7, true},
      {"version 0", true, 0, false},
      {"not logged in", false, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CScriptedQvspPeer peer;
    peer.Push(clienttest::QvspReplyHead("QVSP/1.0 200 OK", {"EMap-Version: " + std::to_string(c.version)}));
    CEMapRig rig(52, peer.Port(), false, c.loggedIn);
    rig.emap.OpenEMapAtCamera(1, kCamera);
    EXPECT_EQ(rig.emap.Dlg()->isVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(rig.emap.Dlg()->m_nPendingDevice, kCamera);
      EXPECT_EQ(rig.emap.Files()->List().size(), 2u);
      const std::vector<clienttest::RecordedRequest> sent = peer.Wait(1);
      ASSERT_GE(sent.size(), 1u);
      EXPECT_NE(sent[0].bytes.find("EMAPGETVERSION"), std::string::npos);
    }
    rig.emap.Dlg()->hide();
  }
}
