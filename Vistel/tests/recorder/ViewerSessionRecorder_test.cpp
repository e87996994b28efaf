// The viewer's login session against the real vigil daemon: Login through
// the login dialog, the daemon's manual-recording pushes on the skin
// button, Logout, the text-session check when the daemon stops, Login
// again after its restart, and three wrong passwords.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "Vistel/viewer/LoginDlg.h"
#include "Vistel/viewer/ViewerSession.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/ServerErrorText.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;

namespace {

std::vector<std::string> g_events;

void OnButton(const char* name, clientkit::ButtonStatus status, void*) {
  g_events.push_back(std::string("Button ") + name + " " + std::to_string(static_cast<int>(status)));
}
void OnCameras(int count, const char* info, void*) {
  g_events.push_back("Cameras " + std::to_string(count) + " \"" + info + "\"");
}
void OnAccount(const char* user, const char* password, void*) {
  g_events.push_back(std::string("Account ") + user + "/" + password);
}

template <typename F>
bool PumpUntil(ck::CMessageLoop& loop, F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Seen(const std::string& event) {
  for (const std::string& e : g_events)
    if (e == event) return true;
  return false;
}

// Answers the next login dialog with password, clicking OK clicks times
// (or until the dialog closes), each once the last login has ended.
void AnswerLoginDialog(const std::string& password, int clicks, bool found = false, QPointer<CLoginDlg> dlg = nullptr) {
  QTimer::singleShot(20, [password, clicks, found, dlg] {
    if (clicks == 0) return;
    QPointer<CLoginDlg> d = dlg;
    if (!found) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<CLoginDlg*>(w); open != nullptr && open->isVisible()) d = open;
      if (d.isNull()) return AnswerLoginDialog(password, clicks);
    }
    if (d.isNull() || !d->isVisible()) return;
    if (d->Model().IsLoggingIn()) return AnswerLoginDialog(password, clicks, true, d);
    d->PasswordEdit()->setText(QString::fromStdString(password));
    QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    AnswerLoginDialog(password, clicks - 1, true, d);
  });
}

}  // namespace

TEST(ViewerSessionRecorder, LoginPushesLogoutAndTheDaemonGoingAndComingBack) {
  clienttest::EnsureQtApp();
  ck::QvTrans();
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.AddCamera(2, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();

  clienttest::CRecordingUiServices boxes;
  ck::CMessageLoop loop;
  const int instance = 61;
  SetSoundDeviceForTest(nullptr);
  CLiveView engine;
  engine.Initialize(1);
  CRemoteServerMgr mgr;
  mgr.SetInstance(instance);
  CTreeItemMgr items;
  SetInstanceEngine(instance, &engine);
  SetInstanceServerMgr(instance, &mgr);
  SetInstanceTreeItemMgr(instance, &items);
  {
    CRemoteServer record("127.0.0.1");
    record.m_nServerId = 1;
    record.m_nPort = rig.daemon.livePort;
    record.m_strName = "Rig";
    record.m_strUserName = "viewer";
    mgr.AddServer(record);
  }
  g_events.clear();
  {
    CLiveViewerDlg dlg;
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.m_timings.textCheckMs = 20;
    dlg.SetClientRect(0, 0, 320, 240);
    dlg.SetButtonStatusCallback(&OnButton, nullptr);
    dlg.SetCameraInfoCallback(&OnCameras, nullptr);
    dlg.SetLoginUserAccountCallback(&OnAccount, nullptr);
    ASSERT_TRUE(dlg.Create(183, 0));
    SetInstanceViewer(instance, dlg.GetSafeHwnd());
    // The engine stops drawing into the viewer's panes before they go.
    struct StopEngine {
      CLiveView& engine;
      ~StopEngine() { engine.Uninitialize(); }
    } stopEngine{engine};

    // Login: the dialog answered with the rig's password. Item numbers are
    // the process's: the daemon's cameras take the next ones.
    const int firstItem = NextPaneRecordId() + 1;
    AnswerLoginDialog("secret", 1);
    dlg.Login();
    // Logged in on the recorder's worker; the window then takes the login.
    ASSERT_TRUE(PumpUntil(
        loop, [&] { return mgr.IsServerLogin(1) && Seen("Account viewer/secret"); }, 20000))
        << rig.daemon.Output();
    // One item per camera of the daemon, as the page's tree shows them.
    bool listed = false;
    for (const std::string& e : g_events)
      listed = listed || (e.rfind("Cameras ", 0) == 0 &&
                          e.find("\"" + std::to_string(firstItem) + ",CameraDisConnect;" +
                                 std::to_string(firstItem + 1) + ",CameraDisConnect;") != std::string::npos);
    EXPECT_TRUE(listed) << testing::PrintToString(g_events);
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Button BUTTON_LOGIN 0") && Seen("Button BUTTON_LOGOUT 1"); }, 5000));

    // The daemon's manual recording reaches the skin button.
    ASSERT_TRUE(rig.daemon.SendAndSync(1, "STARTMANUREC"));
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Button BUTTON_MANUALRECORD 1"); }, 10000));
    ASSERT_TRUE(rig.daemon.SendAndSync(1, "STOPMANUREC"));
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Button BUTTON_MANUALRECORD 0"); }, 10000));

    // Logout: the page's tree empties, the login button comes back.
    g_events.clear();
    dlg.Logout();
    EXPECT_FALSE(mgr.IsServerLogin(1));
    EXPECT_TRUE(Seen("Cameras 0 \"\""));
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Button BUTTON_LOGIN 1"); }, 5000));
    EXPECT_TRUE(boxes.Calls().empty()) << "the daemon took the logout";

    // Logged in again, the daemon stops: the text-session check logs out.
    g_events.clear();
    AnswerLoginDialog("secret", 1);
    dlg.Login();
    ASSERT_TRUE(PumpUntil(
        loop, [&] { return mgr.IsServerLogin(1); }, 20000))
        << rig.daemon.Output();
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Button BUTTON_LOGIN 0"); }, 5000));
    g_events.clear();
    rig.daemon.Signal(SIGINT);
    EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
    EXPECT_TRUE(PumpUntil(
        loop, [&] { return !mgr.IsServerLogin(1); }, 15000));
    EXPECT_TRUE(Seen("Cameras 0 \"\""));
    // Its logout request reached nobody: said once, naming the recorder, in
    // a box that leaves the window its input.
    EXPECT_EQ(boxes.Calls(),
              std::vector<std::string>{"MessageBox|Error|" + ck::GetServerErrorText(606) + "(Server: Rig)|" +
                                       std::to_string(ck::MB_ICONERROR | ck::MB_MODELESS)});
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Button BUTTON_LOGIN 1"); }, 5000));

    // Restarted: the lost recorder's re-login logs in again by itself; a
    // Login meanwhile leaves it to that (no dialog, its panes kept).
    rig.daemon.SetOutputAside();
    ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
    g_events.clear();
    dlg.Login();
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<CLoginDlg*>(w) != nullptr && w->isVisible()) << "a login dialog over the re-login";
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Account viewer/secret"); }, 20000))
        << rig.daemon.Output();

    // Three wrong passwords: each said in a box, then the dialog asks again
    // with the reason until the user cancels it; the page sees the login
    // button released and pressed again.
    dlg.Logout();
    const size_t before = boxes.Calls().size();
    g_events.clear();
    AnswerLoginDialog("wrong", 3);
    dlg.Login();
    CLoginDlg* again = nullptr;
    EXPECT_TRUE(PumpUntil(
        loop,
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CLoginDlg*>(w);
                d != nullptr && d->isVisible() && d->Model().Failures() == 0 && boxes.Calls().size() == before + 3)
              again = d;
          return again != nullptr;
        },
        20000));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->findChild<QLabel*>("1023")->text().toStdString(), ck::GetServerErrorText(602));
    for (QPushButton* b : again->findChildren<QPushButton*>())
      if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil(
        loop, [] { return Seen("Button BUTTON_LOGIN 1"); }, 20000));
    EXPECT_FALSE(mgr.IsServerLogin(1));
    const std::vector<std::string> calls = boxes.Calls();
    ASSERT_EQ(calls.size(), before + 3);
    for (size_t i = before; i < calls.size(); ++i) EXPECT_EQ(calls[i].rfind("MessageBox|Error|", 0), 0u) << calls[i];
    EXPECT_TRUE(Seen("Button BUTTON_LOGIN 0"));
    loop.DispatchPending();
    SetInstanceViewer(instance, 0);
  }
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}
