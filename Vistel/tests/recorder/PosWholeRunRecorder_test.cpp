// The POS-settings control's whole run with its real device window: login to
// the vigil daemon (two cameras), the rule files through the scripted CGI,
// "Insert" opens the device window, the device is configured there (serial
// box, camera, text region, filter; one downloaded filter deleted) and
// confirmed, the setup dialog confirmed, the rule files uploaded and
// committed, the device list sent, logout and "ReloadPage".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../control/ControlTestSupport.h"
#include "../model/ModelTestSupport.h"
#include "PosRecorderSupport.h"
#include "Vistel/control/WebPosSettingCtrl.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/posui/PosConfigDlg.h"
#include "Vistel/posui/PosPreviewWnd.h"
#include "Vistel/posui/PosSetupDlg.h"
#include "Vistel/tests/pos/FakePosCgi.h"
#include "recorder/RecorderRig.h"
#include "support/RecordingUiServices.h"
#include "support/TestRoot.h"

namespace {

// The bytes of a percent-encoded body value.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

TEST(PosWholeRunRecorder, TheDeviceWindowConfiguresWhatIsUploadedAndSent) {
  modeltest::EnsureTranslator();
  controltest::UiThread ui;
  rectest::CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  ASSERT_NO_FATAL_FAILURE(posrectest::AddTwoCamerasAndAdmin(rig));
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();

  // Two valid rule files as the recorder holds them; "Default" stays local.
  const std::string folder = vistel::CPosConfigModel::RuleFolder();
  ASSERT_FALSE(folder.empty());
  std::filesystem::remove_all(folder);
  std::string shop, old;
  {
    ASSERT_NO_FATAL_FAILURE(posrectest::SaveRuleFiles({"Default", "Shop", "Old"}));
    shop = vigiltest::ReadFile(folder + "Shop.ini");
    old = vigiltest::ReadFile(folder + "Old.ini");
    ASSERT_FALSE(shop.empty());
  }
  postest::CFakePosCgi cgi;
  cgi.Reply(0, postest::CgiHead() + postest::FileBlock("Shop.ini", shop) + postest::FileBlock("Old.ini", old) +
                   postest::EndBlock());
  clienttest::CRecordingUiServices boxes;
  controltest::EventLog events;

  vistel::CWebPosSettingCtrl ctrl;
  ctrl.SetEventSink(&controltest::EventLog::Sink, &events);
  ASSERT_NO_FATAL_FAILURE(posrectest::OpenControl(ctrl, rig.daemon.livePort, cgi.Port()));

  vistel::CPosSetupDlg& dlg = ctrl.SetupDialog();
  bool windowSeen = false;
  std::vector<std::string> filtersShown;
  DWORD secondCamera = 0;
  // The device window runs modally inside the click on "Insert".
  auto configure = [&] {
    vistel::CPosConfigDlg* dev = posrectest::ShownDeviceWindow();
    if (!dev) return;
    windowSeen = dev->isModal();
    for (int i = 0; i < dev->m_filterList->count(); ++i)
      filtersShown.push_back(dev->m_filterList->itemText(i).toStdString());
    dev->m_name->clear();
    QTest::keyClicks(dev->m_name, "Till_1");
    dev->m_address->setText("10.0.0.7");
    dev->m_port->setText("4001");
    dev->m_modelList->setCurrentIndex(dev->m_modelList->findText("KVR-T52_A"));
    if (ctrl.Server()->m_Cameras.size() > 1)
      secondCamera = static_cast<DWORD>(ctrl.Server()->m_Cameras[1]->m_nCameraId);
    if (dev->m_cameraList->count() > 1) {
      dev->m_cameraList->item(1)->setCheckState(Qt::Checked);
      dev->m_cameraList->setCurrentRow(1);
    }
    dev->m_userDefine->click();
    QTest::mousePress(dev->Preview(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QTest::mouseRelease(dev->Preview(), Qt::LeftButton, Qt::NoModifier, QPoint(299, 149));
    dev->m_filterList->setCurrentIndex(dev->m_filterList->findText("Old"));
    dev->m_delete->click();
    dev->m_filterList->setCurrentIndex(dev->m_filterList->findText("Shop"));
    QTest::mouseClick(dev->m_ok, Qt::LeftButton);
    if (dev->isVisible()) dev->reject();  // refused: fail, don't hang
  };
  QTimer::singleShot(0, &dlg, [&] {
    ASSERT_NO_FATAL_FAILURE(posrectest::ClickInsert(dlg, configure));
    QListWidget* list = dlg.Page()->DeviceList();
    EXPECT_EQ(1, list->count());
    if (list->count() == 1) {
      EXPECT_EQ(Qt::Checked, list->item(0)->checkState());
    }
    EXPECT_EQ("Name: Till_1", dlg.Page()->InfoLabel(0)->text().toStdString());
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  });
  ctrl.LoadPosSettingPage();

  EXPECT_TRUE(windowSeen) << "Insert opens the device window over the list";
  EXPECT_EQ((std::vector<std::string>{"Default", "Old", "Shop"}), [&] {
    std::sort(filtersShown.begin(), filtersShown.end());
    return filtersShown;
  }()) << "the downloaded filters";
  EXPECT_TRUE(boxes.Calls().empty()) << boxes.Calls()[0];

  // What the window set is the device the recorder is sent.
  ASSERT_EQ(1, ctrl.Container()->GetVideoTaggerCount());
  const vistel::EPOS_Setting& s = *ctrl.Container()->GetIVideoTagger(0)->GetSetting();
  EXPECT_EQ("Till_1", std::string(s.Name));
  EXPECT_EQ("10.0.0.7", std::string(s.IP));
  EXPECT_EQ(4001, s.Port);
  EXPECT_EQ("KVR-T52_A", std::string(s.SerialBoxType));
  EXPECT_EQ("Shop", std::string(s.TagFilterName));
  EXPECT_EQ(1, s.bActive);
  ASSERT_EQ(1u, s.vAssociation.size());
  const vistel::ECamera_Association& a = s.vAssociation[0];
  EXPECT_NE(0u, secondCamera);
  EXPECT_EQ(secondCamera, a.CameraId);
  EXPECT_EQ((std::vector<DWORD>{0, 250, 166, 750, 500}),
            (std::vector<DWORD>{static_cast<DWORD>(a.bUseDefault), a.left, a.top, a.right, a.bottom}));
  const std::vector<vistel::EPOS_Setting> sent = vistel::CollectPosSettings(*ctrl.Container());
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("Till_1", std::string(sent[0].Name));

  // The deleted filter is gone before the upload; the kept one travels
  // byte for byte; "Default" stays local.
  const auto requests = cgi.Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("pos_download_setting", requests[0].Command());
  EXPECT_EQ("pos_upload_setting", requests[1].Command());
  EXPECT_EQ("Shop.ini", requests[1].Param("Pos_File_Name"));
  EXPECT_EQ(std::to_string(shop.size()), requests[1].Param("Pos_File_Length"));
  EXPECT_EQ(shop, PercentDecoded(requests[1].Param("Pos_File_Data")));
  EXPECT_EQ("pos_commit_setting", requests[2].Command());
  EXPECT_EQ(requests[1].Param("TransactionID"), requests[2].Param("TransactionID"));
  EXPECT_FALSE(std::filesystem::exists(folder + "Old.ini"));
  EXPECT_EQ(shop, vigiltest::ReadFile(folder + "Shop.ini"));

  ASSERT_EQ(1, events.Count("ReloadPage"));
  EXPECT_FALSE(ctrl.Server()->m_bLoggedIn) << "logged out";
  std::filesystem::remove_all(folder);
}
