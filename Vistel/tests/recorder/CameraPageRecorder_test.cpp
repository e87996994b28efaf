// The camera page against the real vigil daemon on loopback: the page
// lists the recorder's cameras with the profiles it reports, a camera with
// one profile offers no choice, Cancel leaves every camera as it was, and
// OK with another profile for a playing camera makes the viewer reconnect
// it, the recorder's live session then carrying the new profile; the same
// through the setup dialog that the viewer's Config opens.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <memory>

#include "Vistel/control/ViewerSetupLinks.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/setup/CameraPage.h"
#include "Vistel/setup/SetupDlg.h"
#include "Vistel/tests/recorder/ViewerRecorderSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/MultiTree.h"
#include "clientkit/platform/MessageBus.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;
using clienttest::CRelay;
using viewerrectest::PumpUntil;
using viewerrectest::SetupAnswered;
using viewerrectest::Setups;

namespace {

constexpr int kInstance = 61;

// A page of the setup dialog on the instance, as the dialog makes it.
std::unique_ptr<CCameraPage> OpenPage() {
  auto page = std::make_unique<CCameraPage>();
  page->SetInstance(kInstance);
  page->Create(nullptr);
  page->resize(500, 300);
  page->show();
  QApplication::processEvents();
  return page;
}

void Select(CCameraPage& page, int cameraId) {
  QTreeWidgetItem* item = page.CameraItem(cameraId);
  ASSERT_NE(item, nullptr) << cameraId;
  const QRect r = page.Tree()->visualItemRect(item);
  QTest::mouseClick(page.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 4, r.center().y()));
}

void Choose(CCameraPage& page, const char* text) {
  const int entry = page.ProfileCombo()->findText(text);
  ASSERT_GE(entry, 0) << text;
  page.ProfileCombo()->setCurrentIndex(entry);
  emit page.ProfileCombo()->activated(entry);
}

std::vector<std::string> Entries(CCameraPage& page) {
  std::vector<std::string> out;
  for (int i = 0; i < page.ProfileCombo()->count(); ++i) out.push_back(page.ProfileCombo()->itemText(i).toStdString());
  return out;
}

}  // namespace

// The daemon recording two fake cameras, the first with three profiles and
// the second with one, and a viewer of the instance playing both through
// the relay.
class CameraPageRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
    rig.AddCamera(1, Transport::kTcp, rig.AddServer());
    rig.AddCamera(2, Transport::kTcp, rig.AddServer());
    rig.WriteConfig();
    // The first camera's sub-streams give it three profiles; the second has one.
    std::ofstream(rig.root.Path("/etc/nvr/dualstreaming.ini")) << "[Camera01]\nEnable=1\n";
    ASSERT_TRUE(rig.daemon.StartServing({"VIGIL_TEST_SUPERVISION_DIVISOR=4"})) << rig.daemon.Output();
    ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1})) << rig.daemon.Output();
    started = true;

    int result = -1;
    ASSERT_TRUE(
        viewerrectest::LogInThroughRelay(kInstance, rig.daemon.livePort, engine, mgr, items, relay, "NVR", result));
    ASSERT_EQ(result, 0) << rig.daemon.Output();
    dlg = std::make_unique<CLiveViewerDlg>();
    dlg->SetMgrIndex(kInstance);
    dlg->m_nDeferLogin = 1;
    dlg->m_nInitialLayout = 1;
    dlg->SetClientRect(0, 0, 320, 240);
    ASSERT_TRUE(dlg->Create(102, 0));
    dlg->Cameras().RefreshServerCameras(1);
    std::vector<int> cameras;
    ASSERT_TRUE(mgr.GetCameraNameList(1, names, cameras));
    ASSERT_GE(cameras.size(), 2u);
    first = cameras[0];
    second = cameras[1];
    dlg->Cameras().OnConnectAll();
    ASSERT_TRUE(PumpUntil(
        loop, [&] { return mgr.GetCameraState(1, first) == 1 && mgr.GetCameraState(1, second) == 1; }, 60000))
        << rig.daemon.Output();
    // Opens are queued: a channel reads connecting before its stream is set
    // up, and a set-up the recorder refuses while its camera connects is
    // tried again.
    ASSERT_TRUE(PumpUntil(
        loop, [&] { return SetupAnswered(relay->Conversations(), Stream(first), "Original"); }, 60000))
        << Setups(relay->Conversations());
  }
  void TearDown() override {
    engine.Uninitialize();
    dlg.reset();
    viewerrectest::ClearInstance(kInstance);
    if (!started) return;
    rig.daemon.Signal(SIGINT);
    EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  }

  // The camera's stream address without its profile.
  std::string Stream(int camera) {
    std::string uri;
    mgr.GetCameraText(1, camera, uri);
    return uri.substr(0, uri.rfind('_'));
  }

  CRecorderRig rig{120};
  bool started = false;
  ck::CMessageLoop loop;
  CLiveView engine;
  CRemoteServerMgr mgr;
  CTreeItemMgr items;
  std::unique_ptr<CRelay> relay;
  std::unique_ptr<CLiveViewerDlg> dlg;
  std::vector<std::string> names;
  int first = -1, second = -1;
};

TEST_F(CameraPageRecorder, ListsTheRecordersProfilesAndOkReconnectsAPlayingCameraWithItsNewProfile) {
  {
    // The tree: the recorder with every camera it lists, in its order.
    auto page = OpenPage();
    QTreeWidget* tree = page->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "NVR");
    ASSERT_EQ(root->childCount(), static_cast<int>(names.size()));
    for (int i = 0; i < root->childCount(); ++i) EXPECT_EQ(root->child(i)->text(0).toStdString(), names[size_t(i)]);

    // The recorder type offers no "Auto"; one profile, no choice at all.
    Select(*page, first);
    EXPECT_EQ(Entries(*page), (std::vector<std::string>{"Original", "Low", "Minimum"}));
    EXPECT_TRUE(page->ProfileCombo()->isEnabled());
    EXPECT_EQ(page->ProfileCombo()->currentText(), "Original");
    Select(*page, second);
    EXPECT_EQ(Entries(*page), std::vector<std::string>{"Original"});
    EXPECT_FALSE(page->ProfileCombo()->isEnabled());
    EXPECT_FALSE(page->CopyButton()->isEnabled());

    // Cancel: the page goes without OK.
    Select(*page, first);
    Choose(*page, "Minimum");
  }
  std::string active;
  bool autoOn = true;
  mgr.GetActiveProfile(1, first, active, autoOn);
  EXPECT_EQ(active, "Original");
  EXPECT_FALSE(autoOn);
  EXPECT_EQ(mgr.GetCameraState(1, first), 1);

  // OK: the playing camera changes to "Low"; the dialog hands the change to
  // the viewer, which reconnects it.
  auto page = OpenPage();
  Select(*page, first);
  Choose(*page, "Low");
  page->OnOK();
  const ProfileRequest applied = page->GetAppliedChanges();
  EXPECT_EQ(applied, (ProfileRequest{{1, {{first, "Low"}}}}));
  ck::SendMessage(dlg->GetSafeHwnd(), kProfileChangeMessage, reinterpret_cast<ck::WPARAM>(&applied), 0);
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return SetupAnswered(relay->Conversations(), Stream(first), "Low"); }, 30000))
      << Setups(relay->Conversations());
  // The viewer holds a channel for it again (the fake cameras send no
  // sub-stream pictures, so it stays connecting).
  EXPECT_NE(mgr.GetCameraState(1, first), 0);
  EXPECT_GE(mgr.GetCameraChannel(1, first), 0);
  EXPECT_FALSE(SetupAnswered(relay->Conversations(), Stream(first), "Minimum"))
      << "the cancelled choice never went out";
  mgr.GetActiveProfile(1, first, active, autoOn);
  EXPECT_EQ(active, "Low");

  page.reset();
}

// Config opens the setup dialog with the camera tab on the recorder; its
// OK reconnects a playing camera with the profile chosen there (opening the
// dialog leaves the playing cameras known to the viewer).
TEST_F(CameraPageRecorder, ConfigsCameraTabReconnectsAPlayingCameraOnOk) {
  if (InstanceFeatures.size() <= static_cast<size_t>(kInstance))
    InstanceFeatures.resize(static_cast<size_t>(kInstance) + 1);
  InstanceFeatureSet features;
  features.CameraPage = 1;
  InstanceFeatures[static_cast<size_t>(kInstance)] = features;
  WireViewerSetup(*dlg, kInstance);
  dlg->Config();
  auto* setup = dlg->GetWindow()->findChild<CSetupDlg*>();
  ASSERT_NE(setup, nullptr);
  QTabBar* bar = setup->Tabs()->TabBar();
  ASSERT_EQ(bar->tabText(1), " Camera ");
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
  auto* page = qobject_cast<CCameraPage*>(setup->GetPage(CSetupDlg::kCameraTab));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(page->Tree()->topLevelItem(0)->text(0), "NVR");
  EXPECT_EQ(page->Tree()->topLevelItem(0)->childCount(), static_cast<int>(names.size()));
  Select(*page, first);
  EXPECT_EQ(Entries(*page), (std::vector<std::string>{"Original", "Low", "Minimum"}));
  Choose(*page, "Minimum");
  ProfileRequest handed;
  QObject::connect(setup, &QDialog::finished, [&](int) { handed = setup->ProfileChanges(); });
  QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
  EXPECT_EQ(handed, (ProfileRequest{{1, {{first, "Minimum"}}}}));
  EXPECT_FALSE(dlg->IsSetupOpen());
  EXPECT_TRUE(PumpUntil(
      loop, [&] { return SetupAnswered(relay->Conversations(), Stream(first), "Minimum"); }, 30000))
      << Setups(relay->Conversations());
  std::string active;
  bool autoOn = true;
  mgr.GetActiveProfile(1, first, active, autoOn);
  EXPECT_EQ(active, "Minimum");
  EXPECT_GE(mgr.GetCameraChannel(1, first), 0);
  InstanceFeatures[static_cast<size_t>(kInstance)] = InstanceFeatureSet();
}
