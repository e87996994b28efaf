// The viewer's e-map against the real vigil daemon (its working folder on a
// second file system so that "./EMap" exists): the viewer's login brings
// the local store to the recorder's version, "Open E-Map" then shows the
// recorder's e-map, and the logout closes it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../emap/EMapTestSupport.h"
#include "Vistel/emap/EMapDlg.h"
#include "Vistel/emap/EMapFiles.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/LoginDlg.h"
#include "Vistel/viewer/ViewerEMap.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/InitialFile.h"
#include "clientkit/res/QvTrans.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;
namespace ck = clientkit;

namespace {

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

bool LoginDialogOpen() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<CLoginDlg*>(w); d != nullptr && d->isVisible()) return true;
  return false;
}

// Answers the next login dialog with password.
void AnswerLoginDialog(const std::string& password) {
  QTimer::singleShot(20, [password] {
    CLoginDlg* dlg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<CLoginDlg*>(w); d != nullptr && d->isVisible()) dlg = d;
    if (dlg == nullptr) return AnswerLoginDialog(password);
    dlg->PasswordEdit()->setText(QString::fromStdString(password));
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
  });
}

}  // namespace

TEST(ViewerEMapRecorder, LoginSyncsTheStoreOpenEMapShowsItLogoutClosesIt) {
  clienttest::EnsureQtApp();
  ck::QvTrans();
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(
      vigiltest::WriteFile(rig.root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0;1;0;1\n"));
  const std::string work = rig.root.MakeVolume();
  ASSERT_FALSE(work.empty()) << "no second file system";
  rig.daemon.workDir = work;
  const std::string emap = work + "/EMap/";
  ASSERT_TRUE(std::filesystem::create_directory(emap));
  emaptest::WriteBytes(emap + "EMap.ini", "[EMap]\nEMapVersion=1\nIndicatorCount=0\n");
  emaptest::WriteIcons(emap);
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();

  clienttest::CRecordingUiServices boxes;
  ck::CMessageLoop loop;
  const int instance = 62;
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
    record.m_nServerId = 0;  // the control's one recorder
    record.m_nPort = rig.daemon.livePort;
    record.m_strName = "Rig";
    record.m_strUserName = "viewer";
    mgr.AddServer(record);
  }
  std::string store;
  {
    CLiveViewerDlg dlg;
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.SetClientRect(0, 0, 320, 240);
    ASSERT_TRUE(dlg.Create(183, 0));
    SetInstanceViewer(instance, dlg.GetSafeHwnd());
    struct StopEngine {
      CLiveView& engine;
      ~StopEngine() { engine.Uninitialize(); }
    } stopEngine{engine};
    CViewerEMap& parts = dlg.EMapParts();
    ASSERT_NE(parts.Dlg(), nullptr);
    store = parts.Files()->StoreFolder(0);
    std::remove((store + kEMapIniName).c_str());

    AnswerLoginDialog("secret");
    dlg.Login();
    // Logged in on the recorder's worker; the window then takes the login
    // as the dialog closes.
    ASSERT_TRUE(PumpUntil(
        loop, [&] { return mgr.IsServerLogin(0) && !LoginDialogOpen(); }, 20000))
        << rig.daemon.Output();
    {
      ck::CInitialFile ini(store + kEMapIniName);
      EXPECT_EQ(ini.GetIntValue("EMapVersion", "EMap", 0), 1) << "synchronised after the login";
    }
    EXPECT_EQ(emaptest::ReadBytes(store + "indicator1.tif"), emaptest::ReadBytes(emap + "indicator1.tif"));

    dlg.OpenEMap();
    EXPECT_TRUE(parts.Dlg()->isVisible());
    EXPECT_EQ(parts.Dlg()->m_nServer, 0) << "logged in with the e-map right";

    dlg.Logout();
    EXPECT_FALSE(mgr.IsServerLogin(0));
    EXPECT_FALSE(parts.Dlg()->isVisible()) << "no recorder left to show";
    EXPECT_TRUE(boxes.Calls().empty()) << testing::PrintToString(boxes.Calls());
  }
  SetInstanceViewer(instance, 0);
  SetInstanceEngine(instance, nullptr);
  SetInstanceServerMgr(instance, nullptr);
  SetInstanceTreeItemMgr(instance, nullptr);
  std::error_code ec;
  std::filesystem::remove_all(store, ec);
}
