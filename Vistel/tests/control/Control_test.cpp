// The live-view control: instance numbers and features, window creation
// (host, settings, viewer, CreateComplete), the scripting members reaching
// the viewer, SendWebCmd's words, the methods with logic of their own, and
// the viewer's notifications as events.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <functional>
#include <memory>

#include "ControlTestSupport.h"
#include "Vistel/control/Dispatch.h"
#include "Vistel/control/LiveViewerSettings.h"
#include "Vistel/control/VistelApp.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TextSessionClient.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerEMap.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/platform/PlatformSettings.h"
#include "support/RecordingUiServices.h"

using namespace vistel;
using controltest::EventLog;

namespace {

// The viewer's own login waits for UserLoginServer unless loginNow: no
// test here reaches a recorder.
std::unique_ptr<CVistelCtrl> MakeControl(EventLog* log = nullptr, const std::string& ip = "127.0.0.1",
                                         bool loginNow = false) {
  // Parameters and sink are set before any window exists, because window creation reads the
  // parameters and may already fire CreateComplete.
  VistelApp().InitInstance();
  auto c = std::make_unique<CVistelCtrl>();
  if (log != nullptr) c->SetEventSink(&EventLog::Sink, log);
  // An empty address leaves "IP" unset, so that the host has to come from the page's URL.
  if (!ip.empty()) c->SetObjectParam("IP", ip);
  c->SetObjectParam("LoginFromParam", loginNow ? "1" : "0");
  return c;
}

// Calls a member the way a script does: look it up by name, then invoke it as a method rather than
// a property put. A failure is recorded and an empty value returned, so the caller's own
// comparison still runs.
CtlValue Call(CVistelCtrl& c, const std::string& member, const std::vector<CtlValue>& args = {}) {
  const DispMember* m = FindVistelMember(member);
  EXPECT_NE(m, nullptr) << member;
  CtlValue result;
  std::string error;
  // EXPECT_NE doesn't stop the function, so the null has to be kept away from the dereference.
  if (m != nullptr) {
    EXPECT_TRUE(c.Invoke(*m, false, args, result, error)) << member << ": " << error;
  }
  return result;
}

}  // namespace

TEST(VistelControl, InstanceNumbersAreNeverReused) {
  controltest::UiThread ui;
  auto a = MakeControl();
  auto b = MakeControl();
  // Numbers are compared relative to this one, since controls made earlier in the same process
  // have already used some.
  const int first = a->Instance();
  EXPECT_EQ(b->Instance(), first + 1);
  const int live = g_InstanceCount;
  a->LeavePage();
  EXPECT_EQ(g_InstanceCount, live - 1);
  // The global arrays are indexed by instance number. Removing the entry would shift the later
  // ones and b's number would point at the wrong slot.
  EXPECT_EQ(g_InstanceEngines[static_cast<size_t>(first)], nullptr) << "entry cleared, not removed";
  auto c = MakeControl();
  // a's slot is empty by now, yet the new control gets the next number: with first = 4, b has 5
  // and c has 6.
  EXPECT_EQ(c->Instance(), first + 2);
  EXPECT_EQ(b->Instance(), first + 1);
  a->LeavePage();  // twice: nothing more
  // One left and one was added, so the count is back at live. Had the second LeavePage counted
  // again, it would be live - 1.
  EXPECT_EQ(g_InstanceCount, live - 1 + 1);
}

TEST(VistelControl, FeaturesChangeOnlyAtWindowCreation) {
  controltest::UiThread ui;
  auto c = MakeControl();
  // A copy, not a reference, so these values stay as they were before the window is created.
  const InstanceFeatureSet before = InstanceFeatures[static_cast<size_t>(c->Instance())];
  EXPECT_EQ(before.MaxStreams, 16);
  EXPECT_EQ(before.MaxViewGroups, -1);
  EXPECT_EQ(before.IOControlPanel, 0);
  Call(*c, "View2x2");  // no window yet: the features stay
  EXPECT_EQ(InstanceFeatures[static_cast<size_t>(c->Instance())].MaxStreams, 16);
  ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
  // Looked up again after creation, and by reference, to read the entry as creation left it.
  const InstanceFeatureSet& after = InstanceFeatures[static_cast<size_t>(c->Instance())];
  EXPECT_EQ(after.MaxStreams, 64);
  EXPECT_EQ(after.MaxViewGroups, 16);
  EXPECT_EQ(after.IOControlPanel, 1);
  EXPECT_EQ(after.EMapMenu, 0);
  EXPECT_EQ(after.NotifyCountingResult, 0);
  EXPECT_EQ(after.MaxEMaps, 10);
  EXPECT_NE(g_InstanceSettings[static_cast<size_t>(c->Instance())], nullptr);
}

TEST(VistelControl, WindowCreationTellsTheViewer) {
  controltest::UiThread ui;
  clienttest::CRecordingUiServices uiServices;
  EventLog log;
  // No "IP" here: host and page port must both be taken from the page URL set below.
  auto c = MakeControl(&log, "");
  c->SetPageUrl("http://192.168.1.5:8080/live.htm");
  c->SetObjectParam("ViewType", "2");
  c->SetObjectParam("CameraAtView0", "0");
  c->SetObjectParam("CameraAtView1", "0");
  c->SetObjectParam("CameraAtView3", "7");
  c->SetObjectParam("LoginFromParam", "0");
  c->SetObjectParam("UserName", "viewer");
  CLiveViewerDlg* viewer = c->Viewer();
  bool viewerExisted = false;
  // The sink is a plain function pointer with a context, so the lambda can't capture; everything
  // it needs travels in this struct.
  struct Probe {
    CLiveViewerDlg* viewer;
    bool* existed;
    EventLog* log;
  } probe{viewer, &viewerExisted, &log};
  // Replaces the sink that MakeControl installed and passes each event on to the same log, so
  // counting by name still works.
  c->SetEventSink(
      [](int dispid, const char* name, const std::vector<CtlValue>& args, void* ctx) {
        auto* p = static_cast<Probe*>(ctx);
        // The window handle is sampled at the moment the event arrives. Checking it after
        // CreateControlWindow returned would pass whatever the order had been.
        if (dispid == 3) *p->existed = p->viewer->GetSafeHwnd() != 0;
        EventLog::Sink(dispid, name, args, p->log);
      },
      &probe);
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  EXPECT_EQ(c->Host(), "192.168.1.5");
  EXPECT_EQ(c->PagePort(), 8080);
  EXPECT_TRUE(uiServices.Calls().empty()) << "no message";
  EXPECT_EQ(log.Count("CreateComplete"), 1);
  EXPECT_TRUE(viewerExisted) << "fired after the viewer's window exists";
  // ViewType 2 arrives as layout 1: the parameter and the viewer's layout number are not the same
  // value.
  EXPECT_EQ(viewer->m_nInitialLayout, 1);
  // Camera 0 is accepted for the first pane, while the same 0 in CameraAtView1 leaves that pane's
  // URL empty. Pane 3 gets its 7 unchanged.
  EXPECT_EQ(viewer->m_strInitialUrl[0], "qvsp://192.168.1.5/live#0");
  EXPECT_EQ(viewer->m_strInitialUrl[1], "") << "the second pane takes numbers from 1";
  EXPECT_EQ(viewer->m_strInitialUrl[3], "qvsp://192.168.1.5/live#7");
  // The sense is turned round: LoginFromParam 0 means the viewer defers its login.
  EXPECT_EQ(viewer->m_nDeferLogin, 1);
  // The whole sequence is compared, so order counts: server, index, connect mode and rectangle
  // must all reach the viewer before Create.
  EXPECT_EQ(viewer->Calls(),
            (std::vector<std::string>{"SetWebServer 1 192.168.1.5 8080", "SetMgrIndex " + std::to_string(c->Instance()),
                                      "SetConnectAll 0", "SetClientRect 0 0 640 480", "Create 183"}));
  CRemoteServer record;
  ASSERT_TRUE(c->ServerMgr()->GetServer(0, record));
  EXPECT_EQ(record.m_strAddress, "192.168.1.5");
  EXPECT_EQ(record.m_strUrl, "qvsp://192.168.1.5/");
  // The recorder's port stays at the control's default and is independent of the page's port 8080.
  EXPECT_EQ(record.m_nPort, 5150);
  EXPECT_EQ(record.m_bSavePassword, 1);
  EXPECT_EQ(record.m_bAutoLogin, 0);
  // Several passes give a message posted during creation the chance to fire the event a second
  // time.
  for (int i = 0; i < 3; ++i) ui.loop.DispatchPending();
  EXPECT_EQ(log.Count("CreateComplete"), 1) << "once";
}

TEST(VistelControl, HostSources) {
  controltest::UiThread ui;
  // Where the host comes from: a given IP wins over the page, a file page means localhost, and a
  // missing or unusable page URL leaves the host empty and shows one message box. Window creation
  // succeeds in all four cases.
  const struct {
    const char* ip;
    const char* page;  // null: the container gives none
    const char* host;
    int boxes;
  } cases[] = {
      {"10.0.0.9", "http://unusable", "10.0.0.9", 0},
      {"", "http://unusable", "", 1},
      {"", nullptr, "", 1},
      {"", "file:///C:/x.htm", "localhost", 0},
  };
  for (const auto& k : cases) {
    // A new recorder for each case, so the box count starts at zero.
    clienttest::CRecordingUiServices uiServices;
    EventLog log;
    auto c = MakeControl(&log, k.ip, true);  // never dispatched: no login is tried
    if (k.page) c->SetPageUrl(k.page);
    ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
    EXPECT_EQ(c->Host(), k.host) << k.ip << " " << (k.page ? k.page : "-");
    const auto calls = uiServices.Calls();
    ASSERT_EQ(static_cast<int>(calls.size()), k.boxes);
    if (k.boxes) {
      EXPECT_EQ(calls[0], "MessageBox|Error|Fail to get host name.|16");
    }
    // With LoginFromParam 1 the event isn't fired by creation, unlike the deferred login in the
    // test above.
    EXPECT_EQ(log.Count("CreateComplete"), 0) << "LoginFromParam 1";
    const std::string path = g_InstanceSettings[static_cast<size_t>(c->Instance())]->Path();
    EXPECT_EQ(path.find("LiveViewer/") != std::string::npos, std::string(k.host).empty()) << path;
  }
}

// Every member by its name in any case and by its DISPID, with what the
// viewer receives.
TEST(VistelControl, MembersReachTheViewer) {
  controltest::UiThread ui;
  auto c = MakeControl();
  ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
  CLiveViewerDlg* viewer = c->Viewer();
  // Throws away what creation recorded, so that the first row sees its own call and nothing else.
  viewer->TakeCalls();
  // The PTZ members take a pressed state: 0 gives OnButtonUp and any other value tried, -5
  // included, gives OnButtonDown. Member names are found in any case, as VIEW2X2 and ptzup show.
  const struct {
    const char* member;
    std::vector<CtlValue> args;
    std::vector<std::string> calls;
  } cases[] = {
      {"View1x1", {}, {"View1x1"}},
      {"VIEW2X2", {}, {"View2x2"}},
      {"view3x3", {}, {"View3x3"}},
      {"View4x4", {}, {"View4x4"}},
      {"View6", {}, {"View6"}},
      {"View10", {}, {"View10"}},
      {"View13", {}, {"View13"}},
      {"ViewNxN", {}, {"ViewNxN"}},
      {"View12_1", {}, {"View12_1"}},
      {"View16_1", {}, {"View16_1"}},
      {"AutoScan", {}, {"AutoScan"}},
      {"ViewFullScreen", {}, {"ViewFullScreen"}},
      {"DigitalZoomIn", {}, {"DigitalZoomIn"}},
      {"DigitalZoomOut", {}, {"DigitalZoomOut"}},
      {"Play", {}, {"Play"}},
      {"Stop", {}, {"Stop"}},
      {"Drop", {}, {"Drop"}},
      {"Playback", {}, {"Playback"}},
      {"Start", {}, {"ShowStartMenu"}},
      {"Config", {}, {"Config"}},
      {"Login", {}, {"Login"}},
      {"Logout", {}, {"Logout"}},
      {"PTZUp", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_UP"}},
      {"ptzup", {CtlValue::Long(0)}, {"OnButtonUp BUTTON_PTZ_UP"}},
      {"PTZZoomTele", {CtlValue::Long(-5)}, {"OnButtonDown BUTTON_PTZ_ZOOM_TELE"}},
      {"PTZZoomWide", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_ZOOM_WIDE"}},
      {"PTZUpRight", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_UPRIGHT"}},
      {"PTZRight", {CtlValue::Long(0)}, {"OnButtonUp BUTTON_PTZ_RIGHT"}},
      {"PTZDownRight", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_DOWNRIGHT"}},
      {"PTZDown", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_DOWN"}},
      {"PTZDownLeft", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_DOWNLEFT"}},
      {"PTZLeft", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_LEFT"}},
      {"PTZUpLeft", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_UPLEFT"}},
      {"PTZHome", {CtlValue::Long(1)}, {"OnButtonDown BUTTON_PTZ_HOME"}},
      {"PTZPresetSet", {}, {"ShowPresetSetMenu"}},
      {"PTZPresetGo", {}, {"ShowPresetGoMenu"}},
      {"PTZPatrol", {}, {"ShowPatrolMenu"}},
      {"PTZFocus", {}, {"ShowFocusMenu"}},
      {"EMap", {}, {"OpenEMap"}},
      {"TreeDragCoordinate", {CtlValue::Long(12), CtlValue::Long(34)}, {"TrackDragPoint 12 34"}},
      {"ConnectByTreeItemDoubleClick", {CtlValue::Long(5)}, {"ConnectTreeItem 5"}},
      {"ConnectByTreeItemDrop", {CtlValue::Long(6)}, {"DropTreeItem 6"}},
      {"TreeItemRClick", {CtlValue::Long(1), CtlValue::Long(2), CtlValue::Long(3)}, {"ShowTreeItemMenu 1 2 3"}},
      {"SelectCameraByTreeItemID", {CtlValue::Long(9)}, {"SelectTreeItemCamera 9"}},
  };
  for (const auto& k : cases) {
    const DispMember* byName = FindVistelMember(k.member);
    ASSERT_NE(byName, nullptr) << k.member;
    // Each row runs twice, first with the entry found by name and then with the one found by that
    // entry's number, so the two lookups have to agree.
    for (const DispMember* m : {byName, FindVistelMember(byName->dispid)}) {
      CtlValue result;
      std::string error;
      ASSERT_TRUE(c->Invoke(*m, false, k.args, result, error)) << k.member << ": " << error;
      EXPECT_EQ(result.type, CtlValue::kEmpty) << k.member;
      // TakeCalls also empties the record, which keeps the second round and the next row from
      // seeing these calls again.
      EXPECT_EQ(viewer->TakeCalls(), k.calls) << k.member << " / " << m->dispid;
    }
  }
  // Results of their own.
  EXPECT_EQ(Call(*c, "GetCameraId", {CtlValue::Long(0)}).n, -1);
  EXPECT_EQ(Call(*c, "GetCameraModel", {CtlValue::Long(0)}).s, "");
  EXPECT_EQ(Call(*c, "VC2005Check", {CtlValue::Long(0)}).s, "2005!");
  // These members answer by themselves and pass nothing to the viewer.
  EXPECT_TRUE(viewer->TakeCalls().empty());
}

TEST(VistelControl, PropertiesAndArgumentChecks) {
  controltest::UiThread ui;
  auto c = MakeControl();
  CtlValue result;
  std::string error;
  const DispMember* port = FindVistelMember(1);
  ASSERT_TRUE(c->Invoke(*port, false, {}, result, error));
  EXPECT_EQ(result.n, 5150);
  // The same entry serves reading and writing; the second argument of Invoke selects the put.
  ASSERT_TRUE(c->Invoke(*port, true, {CtlValue::Long(6000)}, result, error));
  EXPECT_TRUE(c->IsModified());
  EXPECT_EQ(c->m_Port, 6000);
  ASSERT_TRUE(c->Invoke(*FindVistelMember("ip"), false, {}, result, error));
  EXPECT_EQ(result.s, "127.0.0.1");
  // Wrong argument counts and types are refused, not converted: member 31 rejects the text "1"
  // just as it rejects having no argument, and the port rejects "x".
  const struct {
    int dispid;
    bool put;
    std::vector<CtlValue> args;
  } refused[] = {
      {1, true, {CtlValue::String("x")}},   {2, true, {CtlValue::Long(1)}},
      {1, false, {CtlValue::Long(1)}},      {14, true, {}},
      {14, false, {CtlValue::Long(1)}},     {31, false, {}},
      {31, false, {CtlValue::String("1")}}, {46, false, {CtlValue::String("a")}},
  };
  for (const auto& r : refused) {
    // Cleared on each round, or a message left by the previous refusal would satisfy the check
    // below.
    error.clear();
    EXPECT_FALSE(c->Invoke(*FindVistelMember(r.dispid), r.put, r.args, result, error)) << r.dispid;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(FindVistelMember("NoSuchMember"), nullptr);
  // With 63 members in the table, 64 must find nothing.
  EXPECT_EQ(FindVistelMember(64), nullptr);
  EXPECT_EQ(VistelMembers().size(), 63u);
  // Saved parameters never hold the password.
  c->SetObjectParam("Password", "pw");
  // A list without a Password entry passes as well as one whose entry is blank; what must not
  // appear is the "pw" set above.
  for (const auto& p : c->SaveObjectParams())
    if (p.first == "Password") {
      EXPECT_EQ(p.second, "");
    }
  // The whole text has to be a number: the leading 12 is not taken on its own.
  EXPECT_FALSE(c->SetObjectParam("Port", "12ab"));
  EXPECT_FALSE(c->SetObjectParam("Nope", "1"));
}

TEST(VistelControl, SendWebCmdWords) {
  controltest::UiThread ui;
  auto c = MakeControl();
  ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
  CLiveViewerDlg* viewer = c->Viewer();
  viewer->TakeCalls();
  // Words are matched exactly, unlike member names: "View1x1", "Start" and a trailing blank are
  // all refused. Some words also differ from the member of the same name: "start" opens the I/O
  // control panel where Start shows the start menu, and "emap" gives ShowEMapMessage where EMap
  // gives OpenEMap.
  const struct {
    const char* word;
    const char* call;  // "" none
  } words[] = {
      {"view1x1", "View1x1"},
      {"view2x2", "View2x2"},
      {"view3x3", "View3x3"},
      {"view4x4", "View4x4"},
      {"viewnxn", "ViewNxN"},
      {"view6", "View6"},
      {"view10", "View10"},
      {"view13", "View13"},
      {"view12_1", "View12_1"},
      {"view16_1", "View16_1"},
      {"autoscan", "AutoScan"},
      {"fullscreen", "ViewFullScreen"},
      {"digitalzoomout", "DigitalZoomOut"},
      {"digitalzoomin", "DigitalZoomIn"},
      {"play", "Play"},
      {"stop", "Stop"},
      {"drop", "Drop"},
      {"playback", "Playback"},
      {"start", "OpenIOControlPanel"},
      {"config", "Config"},
      {"setup", "Config"},
      {"login", "Login"},
      {"logout", "Logout"},
      {"ptzpresetset", "ShowPresetSetMenu"},
      {"ptzpresetgo", "ShowPresetGoMenu"},
      {"ptzpatrol", "ShowPatrolMenu"},
      {"ptzfocusnear", "OnFocusCommand 33943"},
      {"ptzfocusfar", "OnFocusCommand 33944"},
      {"ptzautofocus", "OnFocusCommand 33942"},
      {"ptzfocus", "ShowFocusMenu"},
      {"emap", "ShowEMapMessage"},
      {"saveimage", "SaveImage"},
      {"digitalptz", "ToggleDigitalPTZ"},
      {"resetdigitalptz", "ResetDigitalPTZ"},
      {"View1x1", ""},
      {"view1x1 ", ""},
      {"", ""},
      {"Start", ""},
  };
  int known = 0;
  const DispMember* send = FindVistelMember("SendWebCmd");
  ASSERT_NE(send, nullptr);
  for (const auto& w : words) {
    // A word it does not know is refused by name.
    CtlValue result;
    std::string error;
    // An empty call text marks a refused word, so its first character gives the expected result of
    // Invoke.
    EXPECT_EQ(c->Invoke(*send, false, {CtlValue::String(w.word)}, result, error), *w.call != 0) << w.word;
    EXPECT_EQ(error, *w.call ? std::string() : "unknown command \"" + std::string(w.word) + "\"");
    ui.loop.DispatchPending();  // "emap" is posted
    const auto calls = viewer->TakeCalls();
    if (*w.call) {
      ++known;
      EXPECT_EQ(calls, std::vector<std::string>{w.call}) << w.word;
    } else {
      EXPECT_TRUE(calls.empty()) << w.word;
    }
  }
  // Guards the table itself: 34 of its 38 rows are known words, so a row lost or blanked by an
  // edit is noticed.
  EXPECT_EQ(known, 34);
}

TEST(VistelControl, WithoutAViewerNothingHappens) {
  controltest::UiThread ui;
  auto c = MakeControl();
  // Leaving the page drops the viewer; the control object stays alive and can still be called.
  c->LeavePage();
  EXPECT_EQ(c->Viewer(), nullptr);
  // Call expects Invoke to succeed, so a missing viewer makes these do nothing instead of
  // reporting an error. LeavePage in the list is the second leave.
  for (const char* m : {"View1x1", "Play", "Config", "LeavePage"}) Call(*c, m);
  Call(*c, "SendWebCmd", {CtlValue::String("play")});
  Call(*c, "SetLivePort", {CtlValue::Long(8000)});
  // The port stays at its default, because SetLivePort is ignored too in this state.
  EXPECT_EQ(c->m_Port, 5150);
  EXPECT_EQ(Call(*c, "VC2005Check", {CtlValue::Long(0)}).s, "2005!");
  EXPECT_EQ(Call(*c, "GetCameraName", {CtlValue::Long(1)}).s, "Error 2");
}

TEST(VistelControl, GetCameraName) {
  controltest::UiThread ui;
  auto c = MakeControl();
  // Two recorders: number 3 is logged in and has camera 5, number 8 is not logged in. The four
  // rows below need both.
  CRemoteServer logged("127.0.0.1");
  logged.m_nServerId = 3;
  logged.m_nPort = 1;  // a logout at the end is refused at once
  logged.m_bLoggedIn = 1;
  auto* cam = new CRemoteCamera;
  cam->m_nCameraId = 5;
  cam->m_strName = "name";
  cam->m_pServer = &logged;
  logged.m_Cameras.push_back(cam);
  c->ServerMgr()->AddServer(logged);
  CRemoteServer out("127.0.0.1");
  out.m_nServerId = 8;
  c->ServerMgr()->AddServer(out);
  // A found camera gives its name, an underscore and the stream: camera 5 with stream 2 is
  // "name_2". A camera unknown to a logged-in recorder gives "Error 3"; a recorder that isn't
  // logged in gives "Error 2", as does an unknown item.
  const struct {
    int item, server, camera, stream;
    const char* name;
  } cases[] = {
      {1, 3, 5, 1, "name_1"},
      {2, 3, 5, 2, "name_2"},
      {3, 3, 6, 1, "Error 3"},
      {4, 8, 5, 1, "Error 2"},
  };
  // All items are added before the first lookup, so each name has to be found among the others.
  for (const auto& k : cases) {
    auto* item = new TreeItemInfo;
    item->nItemId = k.item;
    item->nServerId = k.server;
    item->nCameraId = k.camera;
    item->nStream = k.stream;
    c->TreeItems()->AddItem(item);
  }
  for (const auto& k : cases) EXPECT_EQ(Call(*c, "GetCameraName", {CtlValue::Long(k.item)}).s, k.name) << k.item;
  EXPECT_EQ(Call(*c, "GetCameraName", {CtlValue::Long(99)}).s, "Error 2") << "no such item";
}

TEST(VistelControl, SetLivePortMovesTheSettingsFile) {
  controltest::UiThread ui;
  auto c = MakeControl();
  ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
  const size_t n = static_cast<size_t>(c->Instance());
  const std::string first = g_InstanceSettings[n]->Path();
  // Ports that change nothing: 0, 65535 and -1 are refused, so the upper end is exclusive, and
  // 5150 is the port already in use.
  for (long port : {0L, 65535L, 5150L, -1L}) {
    Call(*c, "SetLivePort", {CtlValue::Long(port)});
    EXPECT_EQ(g_InstanceSettings[n]->Path(), first) << port;
    EXPECT_EQ(c->m_Port, 5150) << port;
  }
  Call(*c, "SetLivePort", {CtlValue::Long(8000)});
  EXPECT_EQ(c->m_Port, 8000);
  const std::string moved = g_InstanceSettings[n]->Path();
  // The folder name joins host and port, so each recorder port has a settings file of its own.
  EXPECT_NE(moved.find("/Vistel/127.0.0.1_8000/VistelSettings.xml"), std::string::npos) << moved;
  CRemoteServer record;
  ASSERT_TRUE(c->ServerMgr()->GetServer(0, record));
  EXPECT_EQ(record.m_nPort, 5150) << "the record waits for the next UserLoginServer";
}

TEST(VistelControl, UserLoginServer) {
  controltest::UiThread ui;
  {
    auto c = MakeControl();
    ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
    c->Viewer()->TakeCalls();
    // Set on the control directly. The recorder's record takes the port over during
    // UserLoginServer, together with the user name and password.
    c->m_Port = 6001;
    Call(*c, "UserLoginServer", {CtlValue::String("admin"), CtlValue::String("pw")});
    CRemoteServer record;
    ASSERT_TRUE(c->ServerMgr()->GetServer(0, record));
    EXPECT_EQ(record.m_nPort, 6001);
    EXPECT_EQ(record.m_strUserName, "admin");
    EXPECT_EQ(record.m_strLoginPassword, "pw");
    // The record was created with automatic login off, because LoginFromParam is 0; the explicit
    // login turns it on.
    EXPECT_EQ(record.m_bAutoLogin, 1);
    EXPECT_EQ(c->Viewer()->TakeCalls(), std::vector<std::string>{"StartLoginTimer"});
    // An empty recorder list still starts the login timer.
    c->ServerMgr()->RemoveAllServers();
    Call(*c, "UserLoginServer", {CtlValue::String("admin"), CtlValue::String("pw")});
    EXPECT_EQ(c->Viewer()->TakeCalls(), std::vector<std::string>{"StartLoginTimer"});
  }
  // LoginFromParam 1: the viewer logs in by itself (its timer is never run
  // here), and UserLoginServer is ignored.
  auto c = MakeControl(nullptr, "127.0.0.1", true);
  ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
  // Just the last call is looked at: the login timer is started at the end of window creation.
  EXPECT_EQ(c->Viewer()->TakeCalls().back(), "StartLoginTimer");
  Call(*c, "UserLoginServer", {CtlValue::String("admin"), CtlValue::String("pw")});
  EXPECT_TRUE(c->Viewer()->TakeCalls().empty());
}

TEST(VistelControl, NotificationsBecomeEvents) {
  controltest::UiThread ui;
  clientkit::PlatformSettings saved = clientkit::GetPlatformSettings();
  clientkit::PlatformSettings s = saved;
  // Fixes how the byte E9 in the status text below is read, whatever the machine's own code page
  // is.
  s.ansiCodePage = 1252;
  clientkit::SetPlatformSettings(s);
  EventLog log;
  auto c = MakeControl(&log);
  ASSERT_EQ(c->CreateControlWindow(900, 600), 0);
  // Emptied so that the indexes below count from the first notification.
  log.events.clear();  // CreateComplete
  CLiveViewerDlg* v = c->Viewer();
  v->NotifyEnablePTZControl(1, 0, 1, 0, 0, 1, 0);
  v->NotifyButtonStatus("BUTTON_VIEW1x1", clientkit::ButtonStatus::kPressed);
  v->NotifyTreeItemStatus(4, "CameraSelected");
  v->NotifyCameraInfo(2, "1,CameraDisConnect;2,DuplicateDisConnect;");
  v->NotifyModifyCameraInfo("CameraDelete", 4, "Delete");
  v->NotifyStatusWnd("rec", "<\xE9", "Playing", "12.5 kbps");
  v->NotifyLbuttonUp(-1);
  v->NotifyLoginUserAccount("viewer", "secret");
  // Restored before the first assertion that can end the test, so a failure there can't leave the
  // code page changed for later tests.
  clientkit::SetPlatformSettings(saved);
  ASSERT_EQ(log.events.size(), 8u);
  // Events must arrive in the order of the calls, with these numbers. 3 and 4 are missing since
  // none of the eight notifications above raises them; the full table has ten.
  const std::vector<std::pair<int, std::string>> order = {
      {1, "EnablePTZControl"}, {2, "ButtonStatusChanged"}, {5, "TreeItemStatusChanged"}, {6, "CameraInfoChanged"},
      {7, "ModifyCameraInfo"}, {8, "StatusWndChanged"},    {9, "LbuttonUpFromActiveX"},  {10, "LoginUserAccount"}};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(log.events[i].dispid, order[i].first);
    EXPECT_EQ(log.events[i].name, order[i].second);
  }
  const auto& ptz = log.events[0].args;
  ASSERT_EQ(ptz.size(), 7u);
  EXPECT_EQ(ptz[0].type, CtlValue::kBool);
  EXPECT_EQ(ptz[0].n, -1) << "true is -1";
  EXPECT_EQ(ptz[1].n, 0);
  // The button status travels as a number, and kPressed arrives as 3.
  EXPECT_EQ(log.events[1].args[1].n, 3);
  EXPECT_EQ(log.events[3].args[0].n, 2);
  EXPECT_EQ(log.events[3].args[1].s, "1,CameraDisConnect;2,DuplicateDisConnect;");
  EXPECT_EQ(log.events[5].args[0].s, "rec");
  // The text is escaped for markup: "<" becomes an entity, and E9, which is U+00E9 in code page
  // 1252, becomes a four-digit hexadecimal reference.
  EXPECT_EQ(log.events[5].args[1].s, "&lt;&#x00e9;");
  EXPECT_EQ(log.events[5].args[3].s, "12.5 kbps");
  EXPECT_EQ(log.events[6].args[0].n, -1);
  EXPECT_EQ(log.events[7].args[1].s, "secret");
  ASSERT_EQ(VistelEvents().size(), 10u);
}

// The viewer's pop-ups follow the instance's settings file as it is when
// the notice comes: the recorder's system events and the e-map's events.
TEST(VistelControl, PopupsFollowTheNotificationSettings) {
  controltest::UiThread ui;
  clienttest::CRecordingUiServices uiServices;
  auto c = MakeControl();
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  CLiveViewerSettings* settings = g_InstanceSettings[static_cast<size_t>(c->Instance())];
  ASSERT_NE(settings, nullptr);
  CLiveViewerDlg* viewer = c->Viewer();
  ASSERT_TRUE(viewer->m_fnPopupSystemEvent);
  ASSERT_TRUE(viewer->EMapParts().m_fnPopupEMapEvent);
  // Kept to be written back at the end, and used as the base of each row so that the other
  // notification settings stay as they were.
  NotificationSettings before;
  settings->LoadNotification(before);
  // The first row has just the e-map switch on, so a recorder event shows no box. The last row
  // turns the system switch off again, which must take effect without a new window.
  const struct {
    int system, emap;
    size_t boxes;
  } rows[] = {{0, 1, 0}, {1, 0, 1}, {0, 0, 0}};
  size_t shown = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.system) + " " + std::to_string(r.emap));
    NotificationSettings n = before;
    n.popupSystemEvent = r.system;
    n.popupEMapEvent = r.emap;
    ASSERT_TRUE(settings->SaveNotification(n));
    // The viewer asks through these callbacks, and each call gives the value just saved, not one
    // remembered from window creation.
    EXPECT_EQ(viewer->m_fnPopupSystemEvent(), r.system);
    EXPECT_EQ(viewer->EMapParts().m_fnPopupEMapEvent(), r.emap);
    // Disk space exhausted on the page's recorder (server 0).
    clientkit::PostMessage(viewer->GetSafeHwnd(), WM_TS_SYSTEM_EVENT, 100, 0);
    for (int i = 0; i < 3; ++i) ui.loop.DispatchPending();
    size_t boxes = 0;
    // The recorder keeps its calls from all rows, so this is a running total: 0, then 1, then
    // still 1. That is why it is compared with shown plus the row's own boxes.
    for (const std::string& call : uiServices.Calls()) boxes += call.rfind("MessageBox", 0) == 0 ? 1 : 0;
    EXPECT_EQ(boxes, shown + r.boxes);
    shown = boxes;
  }
  settings->SaveNotification(before);
}

TEST(VistelModule, ProgIdTable) {
  controltest::UiThread ui;
  EXPECT_NE(CreateControlByProgId("Vistel.VistelCtrl.1"), nullptr);
  EXPECT_NE(CreateControlByProgId("Vistel860.WebPosSettingCtrl.1"), nullptr);
  // Names must match exactly, in case and with the version suffix, and a property page's name
  // doesn't create a control.
  for (const char* refused : {"vistel.vistelctrl.1", "Vistel.VistelPropPage.1", "vistel860.webpossettingctrl.1",
                              "TEST860.WebPosSettingPropPage.1", "", "Vistel.VistelCtrl"})
    EXPECT_EQ(CreateControlByProgId(refused), nullptr) << refused;
  ASSERT_EQ(ModuleClasses().size(), 4u);
  // Pages that embed the control find it by this class id, so the text must not change; the
  // table's order is fixed here as well.
  EXPECT_STREQ(ModuleClasses()[0].classId, "{59A5A3CB-18D6-40A4-ABBC-60DBE7D98ED8}");
  EXPECT_STREQ(ModuleClasses()[2].progId, "Vistel860.WebPosSettingCtrl.1");
  EXPECT_STREQ(kVistelDispatchId, "{62E7CFFE-9470-4F7E-A3C4-8AC8ED1943CF}");
}
