// The POS windows against the real vigil daemon: the device window's box
// test on the recorder's text session (a listening fake serial box is
// available, a closed one unreachable once the wait is over), the tag
// filter editor's live sample from the box through the recorder, cut at
// 10240 bytes, and the device window's live picture of its current camera.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <memory>
#include <string>

#include "../model/ModelTestSupport.h"
#include "PosRecorderSupport.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/pos/VideoTaggerContainer.h"
#include "Vistel/posui/PosConfigDlg.h"
#include "Vistel/pos/PosLivePreview.h"
#include "Vistel/posui/PosPreviewWnd.h"
#include "Vistel/posui/PosTagFilterDlg.h"
#include "core/DaemonProcess.h"
#include "recorder/RecorderRig.h"
#include "support/FakeSerialBox.h"
#include "support/RecordingUiServices.h"
#include "support/TestRoot.h"

using namespace vistel;

namespace {

bool Shown(clienttest::CRecordingUiServices& ui, const std::string& line) {
  for (const std::string& c : ui.Calls()) {
    if (c == line) return true;
  }
  return false;
}

// The daemon with its administrator (who holds the POS right) logged in.
class PosDialogsRecorder : public testing::Test {
 protected:
  void SetUp() override {
    modeltest::EnsureTranslator();
    ASSERT_TRUE(vigiltest::WriteAdminAccount(root, "secret"));
    ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
    server.m_nServerId = 1;
    server.m_nPort = daemon.livePort;
    ASSERT_EQ(server.Login("admin", "secret", nullptr, 0), 0) << daemon.Output();
    ASSERT_NE(server.m_pTextSession, nullptr);
    ASSERT_TRUE(modeltest::WaitUntil([&] { return server.m_pTextSession->IsRunning(); }));
    ASSERT_TRUE(box.Ok());
    tagger = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
    tagger->SetSaveFolderForNAS(1);
    EPOS_Setting& s = *tagger->GetSetting();
    s.Name = "Till_1";
    s.IP = box.Address();
    s.Port = box.Port();
    // The recorder knows its serial boxes by its own names.
    s.SerialBoxType = "KTX-R47";
  }
  void TearDown() override {
    VideoTagger_Release(tagger);
    if (server.m_bLoggedIn) {
      EXPECT_TRUE(server.Logout());
    }
  }

  clienttest::CRecordingUiServices ui;
  vigiltest::CTestRoot root;
  coretest::CDaemonProcess daemon{root};
  CRemoteServer server{"127.0.0.1"};
  CVideoTaggerContainer container;
  vigiltest::CFakeSerialBox box;
  IVideoTagger* tagger = nullptr;
};

}  // namespace

TEST_F(PosDialogsRecorder, BoxTestAvailableThenUnreachableAfterTheWait) {
  // Long enough for the recorder's answer on a loaded machine.
  constexpr int kTestWaitMs = 3000;
  SPosDialogWaits waits;
  waits.config.testWaitMs = kTestWaitMs;
  CPosConfigDlg dlg(&server, &container, tagger, nullptr, waits);
  dlg.show();
  const std::string where = "Till_1 (" + box.Address() + ")";
  dlg.m_test->click();
  EXPECT_FALSE(dlg.m_test->isEnabled());
  ASSERT_TRUE(posrectest::Pump([&] { return dlg.m_test->isEnabled(); }, 10000)) << daemon.Output();
  EXPECT_EQ(ui.Calls().back(), "MessageBox|OK|POS " + where + " is available|64");

  // A closed box: the recorder refuses at once, yet the window waits its
  // whole wait for an acknowledgement.
  ASSERT_TRUE(box.Stop("DATA"));
  const auto start = std::chrono::steady_clock::now();
  dlg.m_test->click();
  ASSERT_TRUE(posrectest::Pump([&] { return dlg.m_test->isEnabled(); }, 10000));
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, kTestWaitMs);
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Error|POS " + where + " is unreachable|16");
  EXPECT_EQ(server.m_pTextSession->GetLastAck(), "TEXTTESTCONNECT 606");
}

TEST_F(PosDialogsRecorder, LiveSampleStopsAt10240Bytes) {
  tagger->BuildFilterRule("", kRuleVersion, 0);
  CPosTagFilterDlg dlg(&server, tagger, "", true, {});
  dlg.show();
  dlg.m_connect->click();
  EXPECT_EQ(dlg.m_connect->text().toStdString(), "Disconnect");
  const std::string ok =
      "MessageBox|Vistel|Connect to data source successfully!\nPlease start to send transaction data!|0";
  ASSERT_TRUE(posrectest::Pump([&] { return Shown(ui, ok); }, 15000)) << daemon.Output();
  ASSERT_TRUE(box.WaitAccepted("DATA", 1));
  std::string first;
  for (int i = 0; i < 10000; ++i) first += i % 50 == 49 ? '\n' : static_cast<char>('a' + i % 26);
  ASSERT_TRUE(box.Say(first));
  ASSERT_TRUE(posrectest::Pump([&] { return dlg.Model().Sample().size() >= 10000; }, 15000));
  EXPECT_TRUE(dlg.Model().Capturing());
  EXPECT_EQ(dlg.Model().Sample(), first);
  ASSERT_TRUE(box.Say(std::string(300, 'Z')));
  ASSERT_TRUE(posrectest::Pump([&] { return !dlg.Model().Capturing(); }, 15000));
  EXPECT_EQ(dlg.Model().Sample().size(), 10240u);
  EXPECT_EQ(dlg.Model().Sample(), first + std::string(240, 'Z'));
  EXPECT_EQ(ui.Calls().back(),
            "MessageBox|Vistel|Data length reaches maximum, the connection is automatically disconnected.|0");
  EXPECT_EQ(dlg.m_connect->text().toStdString(), "Connect");
  EXPECT_TRUE(dlg.m_rules->isEnabled());
  EXPECT_TRUE(posrectest::Pump([&] { return server.m_pTextSession->GetLastAck() == "TEXTDISCONNECT 200"; }, 10000));
  // Bytes that come later change nothing.
  box.Say("late");
  posrectest::Pump([] { return false; }, 300);
  EXPECT_EQ(dlg.Model().Sample().size(), 10240u);
}

TEST_F(PosDialogsRecorder, LiveSampleFromAClosedBoxFails) {
  ASSERT_TRUE(box.Stop("DATA"));
  SPosTagFilterWaits waits;
  waits.connectWaitMs = 20000;
  CPosTagFilterDlg dlg(&server, tagger, "", true, {}, nullptr, waits);
  dlg.show();
  dlg.m_connect->click();
  ASSERT_TRUE(posrectest::Pump([&] { return !dlg.Model().WaitingForAnswer(); }, 20000)) << daemon.Output();
  EXPECT_FALSE(dlg.Model().Capturing());
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Vistel|Cannot connect to the data source!|0");
  EXPECT_EQ(dlg.m_connect->text().toStdString(), "Connect");
}

// Six cameras; the device shows on cameras 2 and 5.
TEST(PosDialogsRecorderCameras, CurrentCameraShowsItsLivePicture) {
  modeltest::EnsureTranslator();
  clienttest::CRecordingUiServices ui;
  rectest::CRecorderRig rig(10);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int rtsp = rig.AddServer();
  for (int channel = 1; channel <= 6; ++channel) rig.AddCamera(channel, rectest::Transport::kTcp, rtsp);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {1, 4})) << rig.daemon.Output();
  CRemoteServer server("127.0.0.1");
  server.m_nServerId = 1;
  server.m_nPort = rig.daemon.livePort;
  ASSERT_EQ(server.Login("viewer", "secret", nullptr, 0), 0) << rig.daemon.Output();
  // The recorder lists all nine channels; six have cameras.
  ASSERT_EQ(server.m_Cameras.size(), 9u);
  IVideoTagger* tagger = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  tagger->GetSetting()->vAssociation = {{static_cast<DWORD>(server.m_Cameras[1]->m_nCameraId), 1, 0, 0, 0, 0},
                                        {static_cast<DWORD>(server.m_Cameras[4]->m_nCameraId), 1, 0, 0, 0, 0}};
  CVideoTaggerContainer container;
  {
    CPosConfigDlg dlg(&server, &container, tagger);
    dlg.show();
    EXPECT_EQ(dlg.m_cameraList->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.m_cameraList->item(4)->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.Model().Current(), 4);
    ASSERT_TRUE(dlg.Live()->IsOpen()) << rig.daemon.Output();
    ASSERT_TRUE(posrectest::Pump([&] { return dlg.FramesDrawn() >= 3; }, 30000)) << rig.daemon.Output();
    EXPECT_GT(dlg.Preview()->SurfaceWidth(), 1);
    EXPECT_GT(dlg.Preview()->SurfaceHeight(), 1);
    // A picture, not the black of no session.
    const QImage& picture = dlg.Preview()->Surface();
    bool lit = false;
    for (int y = 0; y < picture.height() && !lit; y += 7) {
      for (int x = 0; x < picture.width() && !lit; x += 7) lit = (picture.pixel(x, y) & 0xFFFFFF) != 0;
    }
    EXPECT_TRUE(lit);
    // Another ticked camera selected: its own session.
    dlg.m_cameraList->setCurrentRow(1);
    EXPECT_EQ(dlg.Model().Current(), 1);
    EXPECT_TRUE(dlg.Live()->IsOpen());
    const int before = dlg.FramesDrawn();
    EXPECT_TRUE(posrectest::Pump([&] { return dlg.FramesDrawn() > before; }, 30000));
  }
  VideoTagger_Release(tagger);
  EXPECT_TRUE(server.Logout());
}
