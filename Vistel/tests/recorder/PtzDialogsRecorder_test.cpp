// The viewer's preset, patrol and I/O windows against the real vigil daemon
// recording a fake Vivotek camera: a preset named in the preset dialog
// comes back from the recorder's PTZGETPRESET, the patrol dialog's groups
// are accepted by SETPATROLSETTING and read back, and the I/O window shows
// the daemon's (empty) device list.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <mutex>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/IOStatusDlg.h"
#include "Vistel/viewer/PTZPatrolDlg.h"
#include "Vistel/viewer/PTZPresetDlg.h"
#include "ViewerRecorderSupport.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/QvTrans.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;

namespace {

constexpr int kInstance = 46;

std::string UrlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// The camera keeps presets as the newer Vivotek models do: "addpos=<name>"
// takes the next free entry, getparam.cgi reads the names back.
void KeepPresets(vivotest::CVivoFakeCamera& cam) {
  cam.Answer("/cgi-bin/operator/preset.cgi", [&cam](const camkittest::FakeRequest& r) {
    const size_t at = r.query.find("addpos=");
    if (at != std::string::npos) {
      const std::string name = UrlDecode(r.query.substr(at + 7, r.query.find('&', at) - at - 7));
      for (int i = 0; i < 20; ++i) {
        const std::string key = "camctrl_c0_preset_i" + std::to_string(i) + "_name";
        if (cam.Has(key)) continue;
        cam.Set(key, name);
        break;
      }
    }
    return camkittest::HttpAnswer(200, "OK", "");
  });
}

}  // namespace

TEST(PtzDialogsRecorder, PresetNameAndPatrolGroupsComeBackAndNoDevicesShowEmpty) {
  clienttest::EnsureQtApp();
  clientkit::QvTrans();
  clienttest::CRecordingUiServices ui;
  CRecorderRig rig(90);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  vivotest::CVivoFakeCamera* cam0 = &rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  KeepPresets(*cam0);
  rig.WriteConfig();
  // The viewer account may steer cameras and switch outputs.
  vigiltest::WriteFile(rig.root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;1\n");
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  clientkit::CMessageLoop loop;
  CRemoteServerMgr mgr;
  mgr.SetInstance(kInstance);
  SetInstanceServerMgr(kInstance, &mgr);
  CRemoteServer record("127.0.0.1");
  record.m_nServerId = 1;
  record.m_strName = "NVR";
  record.m_nPort = rig.daemon.livePort;
  mgr.AddServer(record);
  int result = -1;
  ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
  ASSERT_EQ(result, 0) << rig.daemon.Output();
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_FALSE(cameras.empty());
  const int cam = cameras[0];
  ASSERT_TRUE(mgr.QueryPTZPresets(1, cam));
  ASSERT_FALSE(mgr.IsPresetSet(1, cam, 0));

  // "Door" in the preset dialog's free slot 0.
  CPTZPresetDlg preset;
  preset.SetControlIndex(kInstance);
  preset.Show(1, cam, 0);
  preset.NameEdit()->selectAll();
  QTest::keyClicks(preset.NameEdit(), "Door");
  QTest::mouseClick(preset.OkButton(), Qt::LeftButton);
  // This camera takes UTF-8 names: the viewer sends them as "%XX" bytes,
  // the recorder passes them on as they are, and the name the camera keeps
  // comes back.
  std::string name;
  EXPECT_TRUE(viewerrectest::PumpUntil(
      loop,
      [&] {
        mgr.QueryPTZPresets(1, cam);
        return mgr.IsPresetSet(1, cam, 0) && mgr.GetPresetName(1, cam, 0, name) && name == "Door";
      },
      10000))
      << "read back: '" << name << "'\n"
      << rig.daemon.Output();
  EXPECT_NE(cam0->Wire().find("addpos=%44%6F%6F%72"), std::string::npos) << cam0->Wire();

  // The patrol dialog, run as the viewer runs it: "Door" into group 2,
  // named "Night shift", then OK.
  bool driven = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CPTZPatrolDlg*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    driven = true;
    dlg->Tabs()->setCurrentIndex(1);
    if (dlg->PresetList()->topLevelItemCount() > 0) dlg->PresetList()->topLevelItem(0)->setSelected(true);
    QTest::mouseClick(dlg->AddButton(), Qt::LeftButton);
    dlg->NameEdit()->selectAll();
    QTest::keyClicks(dlg->NameEdit(), "Night shift");
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
  });
  // "Set Patrol" is offered for a camera playing on a channel.
  ASSERT_TRUE(mgr.SetCameraChannel(1, cam, 0));
  EXPECT_TRUE(RunSetPatrol(mgr, 1, cam, 64, [](PatrolDialogData& d) { return RunPatrolDialog(nullptr, d); }))
      << "accepted by the recorder";
  mgr.SetCameraChannel(1, cam, -1);
  EXPECT_TRUE(driven);
  ASSERT_TRUE(mgr.QueryPTZPresets(1, cam));
  clientkit::CPTZSettings::PatrolOpt patrol;
  ASSERT_TRUE(mgr.GetPatrolOpt(1, cam, patrol));
  EXPECT_EQ(patrol.ActiveGroupIndex, 0) << "the recorder's first group was active already";
  EXPECT_EQ(patrol.Group[1].PointCount, 1);
  EXPECT_EQ(patrol.Group[1].PresetPoint[0], 0);
  EXPECT_EQ(std::string(patrol.Group[1].Name), "Night shift");

  // The daemon offers no I/O devices yet: both groups stay empty, and
  // polling goes on without them.
  CIOStatusDlg io;
  io.SetPollPeriodMs(50);
  io.Open(kInstance, 1);
  io.resize(400, 500);
  io.show();
  io.repaint();
  EXPECT_EQ(io.CurrentServer(), 1);
  EXPECT_EQ(io.Layout().in.count, 0);
  EXPECT_EQ(io.Layout().out.count, 0);
  EXPECT_TRUE(io.DrawnInputs().icons.empty());
  EXPECT_TRUE(io.DrawnOutputs().icons.empty());
  EXPECT_TRUE(viewerrectest::PumpUntil(
      loop, [&] { return io.PollRounds() > 1; }, 10000));
  io.hide();

  mgr.LogoutServer(1);
  SetInstanceServerMgr(kInstance, nullptr);
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}
