// The POS-settings control's whole run with QTest: login to the real vigil
// daemon, the rule files through the scripted CGI, a device inserted and
// configured in the setup dialog, OK, upload, commit, the device list to
// the daemon (which refuses SETPOSSETTING), logout and "ReloadPage".
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "../control/ControlTestSupport.h"
#include "../model/ModelTestSupport.h"
#include "Vistel/control/WebPosSettingCtrl.h"
#include "Vistel/emap/VideoPreviewWnd.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/posui/PosSetupDlg.h"
#include "Vistel/tests/pos/FakePosCgi.h"
#include "core/DaemonProcess.h"
#include "recorder/RecorderRig.h"
#include "support/RecordingUiServices.h"
#include "support/TestRoot.h"

TEST(PosControlRecorder, AWholeRunAgainstTheDaemon) {
  modeltest::EnsureTranslator();
  controltest::UiThread ui;
  vigiltest::CTestRoot root;
  ASSERT_TRUE(vigiltest::WriteAdminAccount(root, "secret"));
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  postest::CFakePosCgi cgi;
  cgi.Reply(0, postest::CgiHead() + postest::FileBlock("Shop.ini", "[Info]\r\nVersion=1\r\n") + postest::EndBlock());
  clienttest::CRecordingUiServices boxes;
  controltest::EventLog events;

  vistel::CWebPosSettingCtrl ctrl;
  ctrl.SetEventSink(&controltest::EventLog::Sink, &events);
  ctrl.SetObjectParam("UserName", "admin");
  ctrl.SetObjectParam("Password", "secret");
  ctrl.SetObjectParam("Port", std::to_string(daemon.livePort));
  ctrl.SetPageUrl("http://127.0.0.1:" + std::to_string(cgi.Port()) + "/setup/pos.html");
  ASSERT_EQ(0, ctrl.CreateControlWindow(10, 10));

  vistel::CPosSetupDlg& dlg = ctrl.SetupDialog();
  int configured = 0;
  dlg.Page()->Model().SetDeviceDialogRunner(
      [&](vistel::IVideoTagger* t, vistel::CRemoteServer* server, vistel::CVideoTaggerContainer*) {
        ++configured;
        EXPECT_TRUE(server != nullptr && server->m_bLoggedIn) << "the dialog gets the logged-in recorder";
        vistel::EPOS_Setting& s = *t->GetSetting();
        s.Name = "Till 1";
        s.Status = "OK";
        s.IP = "10.0.0.7";
        s.TagFilterName = "Shop";
        return true;
      });
  bool dialogSeen = false;
  QTimer::singleShot(0, &dlg, [&] {
    dialogSeen = dlg.isVisible();
    QAction* insert = dlg.Page()->InsertAction();
    auto* bar = qobject_cast<QToolBar*>(insert->parent());
    ASSERT_NE(nullptr, bar);
    QTest::mouseClick(bar->widgetForAction(insert), Qt::LeftButton);
    QListWidget* list = dlg.Page()->DeviceList();
    ASSERT_EQ(1, list->count());
    EXPECT_EQ("Till 1", list->item(0)->text().toStdString());
    EXPECT_EQ(Qt::Checked, list->item(0)->checkState());
    EXPECT_EQ("Name: Till 1", dlg.Page()->InfoLabel(0)->text().toStdString());
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  });
  ctrl.LoadPosSettingPage();

  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(1, configured);
  EXPECT_TRUE(boxes.Calls().empty()) << boxes.Calls()[0];
  const auto requests = cgi.Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("pos_download_setting", requests[0].Command());
  EXPECT_EQ("pos_upload_setting", requests[1].Command());
  EXPECT_EQ("Shop.ini", requests[1].Param("Pos_File_Name"));
  EXPECT_EQ("pos_commit_setting", requests[2].Command());
  EXPECT_EQ("YWRtaW46c2VjcmV0", requests[2].Param("Authorization"));
  ASSERT_EQ(1, events.Count("ReloadPage"));
  EXPECT_FALSE(ctrl.Server()->m_bLoggedIn) << "logged out";
  ASSERT_EQ(1, ctrl.Container()->GetVideoTaggerCount());
  EXPECT_EQ(1, ctrl.Container()->GetIVideoTagger(0)->GetSetting()->bActive);

  // The daemon refuses the device list on its own, as it did in the run.
  ASSERT_EQ(0, ctrl.Server()->Login("admin", "secret", nullptr, 0)) << daemon.Output();
  EXPECT_FALSE(ctrl.SendPosSettings());
  EXPECT_TRUE(ctrl.Server()->Logout());
}

// The device list page's preview: the selected device's first camera plays
// from the daemon; unticking the device ends the session and the preview
// goes black.
TEST(PosControlRecorder, ThePageShowsTheSelectedDevicesCamera) {
  modeltest::EnsureTranslator();
  controltest::UiThread ui;
  rectest::CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, rectest::Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  vistel::CRemoteServer server("127.0.0.1");
  server.m_nPort = rig.daemon.livePort;
  ASSERT_EQ(0, server.Login("viewer", "secret", nullptr, 0)) << rig.daemon.Output();
  ASSERT_FALSE(server.m_Cameras.empty());
  vistel::EPOS_Setting device;
  device.PosId = 70000;
  device.Name = "Till";
  device.Status = "OK";
  device.bActive = 1;
  vistel::ECamera_Association a;
  a.CameraId = static_cast<DWORD>(server.m_Cameras[0]->m_nCameraId);
  device.vAssociation.push_back(a);
  vistel::CVideoTaggerContainer container;
  vistel::FillPosContainer(container, {device}, 70001);

  vistel::CPosSetupPage page;
  page.resize(700, 500);
  page.show();
  page.Open(&container, &server);
  EXPECT_EQ(0, page.PreviewCamera());
  ASSERT_TRUE(page.Preview().IsOpen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.PreviewWindow()->SurfaceWidth() == 160; }, 20000))
      << "a picture of the clip's size";
  EXPECT_EQ(120, page.PreviewWindow()->SurfaceHeight());

  page.DeviceList()->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(page.Preview().IsOpen());
  EXPECT_EQ(-1, page.PreviewCamera());
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.PreviewWindow()->SurfaceWidth() == 1; }, 5000)) << "black";
  page.ClosePreview();
  EXPECT_TRUE(server.Logout());
}
