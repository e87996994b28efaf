// The preset and patrol pop-ups of the viewer: what they offer for a
// camera and recorder, their check and enable states, when they open at
// all, and "Set Patrol" with the patrol dialog's data in and out. The
// recorder is the scripted QVSP peer: it refuses the presets' reload, so
// the camera keeps the settings the test gives it, and takes the patrol.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/tests/viewer/ViewerOnRig.h"
#include "Vistel/viewer/IOStatusDlg.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/PTZPatrolDlg.h"
#include "Vistel/viewer/PTZPresetDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "Vistel/viewer/ViewerPresetMenus.h"
#include "clientkit/platform/MessageBus.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"

using namespace vistel;
namespace ck = clientkit;
using clienttest::QvspReplyHead;

namespace {

struct Shape {
  const char* type = "Sentrio";
  const char* version = "2.3.0.0";
  int clearAll = 1;
  int autoPan = 1;
  int channel = 10;
  bool ptz = true;
};

// Recorder 1 on the peer with camera 0, an IP camera of four preset slots:
// slot 0 "Door", slot 1 in use without a name, slot 2 free.
void PutRecorder(CRemoteServerMgr& servers, clienttest::CScriptedQvspPeer& peer, const Shape& shape,
                 const std::vector<std::string>& names = {"Door", ""}) {
  servers.RemoveAllServers();
  CRemoteServer r("127.0.0.1");
  r.m_nServerId = 1;
  r.m_strName = "R1";
  r.m_nPort = peer.Port();
  r.m_Client.SetPort(peer.Port());
  r.m_ServerInfo.SetServerInfo(shape.type, shape.version);
  auto* c = new CRemoteCamera;
  c->m_nCameraId = 0;
  c->m_pServer = &r;
  c->m_nState = 1;
  c->m_nLiveChannel = shape.channel;
  c->m_bReconnecting = 0;
  c->m_bPTZ = shape.ptz ? 1 : 0;
  c->m_strUri = (peer.Url() + "live#0").c_str();
  ck::CPTZSettings& s = c->m_PTZSettings;
  s.m_eCameraType = ck::CPTZSettings::ECameraIPCamera;
  s.m_nMaxPresetNum = 4;
  s.m_bAutoPan = shape.autoPan;
  for (size_t i = 0; i < names.size(); ++i) {
    s.m_bPresetSet[i] = 1;
    s.m_PresetName[i] = names[i].c_str();
  }
  c->m_PTZSettingsExt.m_bAllowPresetClearAll = shape.clearAll;
  r.m_Cameras.push_back(c);
  servers.AddServer(r);
}

std::vector<std::string> Built(CRemoteServerMgr& servers, clienttest::CScriptedQvspPeer& peer, bool set) {
  peer.Push(QvspReplyHead("QVSP/2.0 404 Not Found", {}));
  std::string names[32];
  PresetMenus menus;
  BuildPresetMenus(servers, 1, 0, names, menus);
  return DescribePopup(set ? menus.set : menus.go);
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

TEST(ViewerPresetMenus, WhatThePopupsOfferAndTheirStates) {
  clienttest::EnsureQtApp();
  clienttest::CScriptedQvspPeer peer;
  CRemoteServerMgr servers;
  PutRecorder(servers, peer, Shape());
  EXPECT_EQ(Built(servers, peer, true),
            (std::vector<std::string>{"61034 Clear All", "-", "61000 Door (checked)", "61001 Preset 02 (checked)",
                                      "61002 Add Preset Point", "-", "34061 Set Patrol"}));
  // No patrol group with points: neither patrol command applies.
  EXPECT_EQ(Built(servers, peer, false),
            (std::vector<std::string>{"62000 Door", "62001 Preset 02", "-", "33940 Start Patrol (grey)",
                                      "33941 Stop Patrol (grey)"}));
  // Which recorder and camera give "Clear All" and "Set Patrol".
  const struct {
    Shape shape;
    bool clearAll, setPatrol;
  } cases[] = {
      {{"Sentrio", "2.3.0.0", 1}, true, true},  {{"Sentrio", "2.3.0.0", 0}, false, true},
      {{"Sentrio", "2.2.9.9", 1}, true, false}, {{"Sentrio", "3.0", 0}, false, true},
      {{"Halvane", "3.0.0.0", 1}, true, false},
  };
  for (const auto& k : cases) {
    PutRecorder(servers, peer, k.shape);
    const auto set = Built(servers, peer, true);
    EXPECT_EQ(Has(set, "61034 Clear All"), k.clearAll) << k.shape.type << " " << k.shape.version;
    EXPECT_EQ(Has(set, "34061 Set Patrol"), k.setPatrol) << k.shape.type << " " << k.shape.version;
  }
  // Without the auto-pan flag an IP camera's presets are neither checked
  // nor offered to go to.
  Shape still;
  still.autoPan = 0;
  PutRecorder(servers, peer, still);
  EXPECT_TRUE(Has(Built(servers, peer, true), "61000 Door"));
  EXPECT_TRUE(Has(Built(servers, peer, false), "62000 Door (grey)"));
  // Names from the recorder as they come: 100 bytes, or not UTF-8.
  const std::string longName(100, 'N'), badName = "\xff\xfe\xc3";
  PutRecorder(servers, peer, Shape(), {longName, badName});
  EXPECT_TRUE(Has(Built(servers, peer, false), "62000 " + longName));
  EXPECT_TRUE(Has(Built(servers, peer, false), "62001 " + badName));
}

TEST(ViewerPresetMenus, PopupsOpenOnlyForAPtzCameraWithALiveChannel) {
  clienttest::CScriptedQvspPeer peer;
  viewertest::CViewerOnRig v(73, 1, 0);
  ASSERT_TRUE(v.created);
  v.dlg.GetScreenWnd()->Model().SelectPane(0);
  std::vector<std::vector<std::string>> shown;
  v.dlg.m_trackPopup = [&](const std::vector<PopupItem>& items, int, int) {
    shown.push_back(DescribePopup(items));
    return 0;
  };
  const struct {
    bool ptz;
    int channel;
    bool opens;
  } cases[] = {{true, 10, true}, {true, -1, false}, {false, 10, false}};
  for (const auto& k : cases) {
    Shape shape;
    shape.ptz = k.ptz;
    shape.channel = k.channel;
    PutRecorder(v.rig.servers, peer, shape);
    shown.clear();
    if (k.opens) peer.Push(QvspReplyHead("QVSP/2.0 404 Not Found", {}));
    v.dlg.ShowPresetSetMenu();
    ASSERT_EQ(shown.size(), k.opens ? 1u : 0u) << k.ptz << " " << k.channel;
    if (k.opens) {
      EXPECT_TRUE(Has(shown[0], "61000 Door (checked)"));
      peer.Push(QvspReplyHead("QVSP/2.0 404 Not Found", {}));
    }
    v.dlg.ShowPresetGoMenu();
    ASSERT_EQ(shown.size(), k.opens ? 2u : 0u);
    if (k.opens) {
      EXPECT_EQ(shown[1].front(), "62000 Door");
    }
  }
}

TEST(ViewerPresetMenus, SetPatrolGivesTheDialogNamedSlotsAndSendsItsAnswer) {
  clienttest::EnsureQtApp();
  clienttest::CScriptedQvspPeer peer;
  CRemoteServerMgr servers;
  PutRecorder(servers, peer, Shape(), {"", "Door", std::string(100, 'L')});
  {
    // The recorder's group names: plain, 32 bytes without an end, not UTF-8.
    CRemoteServer copy;
    servers.GetServer(1, copy);
    ck::CPTZSettings::PatrolOpt& p = copy.m_Cameras[0]->m_PTZSettings.m_Patrol;
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.Group[0].Name, "Front");
    std::memset(p.Group[1].Name, 'G', sizeof p.Group[1].Name);
    std::strcpy(p.Group[2].Name, "\xff\xfe");
    p.Group[0].PointCount = 2;
    servers.UpdateServer(copy);
  }
  PatrolDialogData seen;
  int runs = 0;
  PatrolDialogFn dialog = [&](PatrolDialogData& d) {
    ++runs;
    seen = d;
    std::strcpy(d.options.Group[0].Name, "Back");
    return true;
  };
  peer.Push(QvspReplyHead("QVSP/2.0 200 OK", {}));
  ASSERT_TRUE(RunSetPatrol(servers, 1, 0, 64, dialog));
  ASSERT_EQ(runs, 1);
  EXPECT_EQ(seen.serverType, "Sentrio");
  EXPECT_EQ(seen.presetNames[0], "Preset 01") << "slot 0 in use without a name";
  EXPECT_EQ(seen.presetNames[1], "Door");
  EXPECT_EQ(seen.presetNames[2], std::string(100, 'L'));
  EXPECT_EQ(seen.presetNames[3], "Preset 04");
  EXPECT_TRUE(seen.presetSet[0] && seen.presetSet[2]);
  EXPECT_FALSE(seen.presetSet[3]);
  EXPECT_STREQ(seen.options.Group[0].Name, "Front");
  EXPECT_EQ(std::string(seen.options.Group[1].Name), std::string(31, 'G')) << "cut, and ended";
  EXPECT_STREQ(seen.options.Group[2].Name, "") << "not text of the code page";
  EXPECT_EQ(seen.options.Group[0].PointCount, 2);
  const auto sent = peer.Wait(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].bytes.find("SETPATROLSETTING"), std::string::npos);
  EXPECT_NE(sent[0].bytes.find("Group000_Name: Back\r\n"), std::string::npos) << sent[0].bytes.substr(0, 400);

  // Cancel, no live channel or one past the instance's limit: nothing sent.
  EXPECT_FALSE(RunSetPatrol(servers, 1, 0, 64, [&](PatrolDialogData&) { return false; }));
  EXPECT_FALSE(RunSetPatrol(servers, 1, 0, 10, dialog)) << "channel 10 of 10";
  Shape noChannel;
  noChannel.channel = -1;
  PutRecorder(servers, peer, noChannel);
  EXPECT_FALSE(RunSetPatrol(servers, 1, 0, 64, dialog));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(peer.Wait(2, 300).size(), 1u);
}

// The viewer's own dialogs behind its menu commands: a free slot of the set
// pop-up opens the preset dialog on that slot, "Set Patrol" runs the patrol
// dialog (cancelled: nothing sent) and the start menu's I/O entry shows the
// I/O status window, which a log-out of the last recorder hides.
TEST(ViewerPresetMenus, MenuCommandsOpenTheViewersDialogs) {
  clienttest::CRecordingUiServices ui;
  clienttest::CScriptedQvspPeer peer;
  viewertest::CViewerOnRig v(74, 1, 0);
  ASSERT_TRUE(v.created);
  PutRecorder(v.rig.servers, peer, Shape());
  v.dlg.GetScreenWnd()->Model().SelectPane(0);
  UINT choice = 0;
  v.dlg.m_trackPopup = [&](const std::vector<PopupItem>&, int, int) { return static_cast<int>(choice); };

  choice = ID_PRESET_SET_FIRST + 2;
  peer.Push(QvspReplyHead("QVSP/2.0 404 Not Found", {}));
  v.dlg.ShowPresetSetMenu();
  auto* preset = dynamic_cast<CPTZPresetDlg*>(v.dlg.m_presetDialogs.name);
  ASSERT_NE(preset, nullptr);
  EXPECT_TRUE(preset->isVisible());
  EXPECT_EQ(preset->windowTitle().toStdString(), "PTZ Preset Point 03");
  EXPECT_EQ(preset->parentWidget(), v.dlg.GetWindow());
  preset->hide();

  choice = kCmdSetPatrol;
  bool ran = false;
  QTimer::singleShot(0, [&] {
    auto* patrol = qobject_cast<CPTZPatrolDlg*>(QApplication::activeModalWidget());
    ran = patrol != nullptr;
    if (patrol != nullptr) patrol->reject();
  });
  peer.Push(QvspReplyHead("QVSP/2.0 404 Not Found", {}));
  v.dlg.ShowPresetSetMenu();
  EXPECT_TRUE(ran) << "the patrol dialog ran modally";
  for (const auto& r : peer.Wait(100, 300))
    EXPECT_EQ(r.bytes.find("SETPATROLSETTING"), std::string::npos) << "cancelled: nothing sent";

  CIOStatusDlg* io = v.dlg.IOStatusDlg();
  ASSERT_NE(io, nullptr);
  EXPECT_FALSE(io->isVisible());
  v.dlg.OpenIOControlPanel();
  EXPECT_TRUE(io->isVisible());
  io->hide();

  // The last recorder logged out: the window has no server left and hides.
  {
    CRemoteServer copy;
    v.rig.servers.GetServer(1, copy);
    copy.m_bLoggedIn = 1;
    v.rig.servers.UpdateServer(copy);
  }
  v.dlg.OpenIOControlPanel();
  ASSERT_TRUE(io->isVisible());
  EXPECT_EQ(io->CurrentServer(), 1);
  peer.Push(QvspReplyHead("QVSP/2.0 200 OK", {}));
  v.dlg.Logout();
  EXPECT_FALSE(v.rig.servers.IsServerLogin(1));
  EXPECT_FALSE(io->isVisible());
}
