// Shared by the POS tests against the real recorder: a wait that keeps Qt
// going, the rig's two cameras and its administrator, rule files made by
// the rule writer, and the POS-settings control driven up to its device
// window.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "Vistel/control/WebPosSettingCtrl.h"
#include "Vistel/pos/PosConfigModel.h"
#include "Vistel/posui/PosConfigDlg.h"
#include "Vistel/posui/PosSetupDlg.h"
#include "recorder/RecorderRig.h"
#include "support/TestRoot.h"

namespace posrectest {

template <typename F>
bool Pump(F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline vistel::CPosConfigDlg* ShownDeviceWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dlg = qobject_cast<vistel::CPosConfigDlg*>(w);
    if (dlg && dlg->isVisible()) return dlg;
  }
  return nullptr;
}

// Two cameras on one stream server and the administrator "admin" with
// password "secret" (who holds the POS right); the daemon not started.
inline void AddTwoCamerasAndAdmin(rectest::CRecorderRig& rig) {
  const int rtsp = rig.AddServer();
  rig.AddCamera(1, rectest::Transport::kTcp, rtsp);
  rig.AddCamera(2, rectest::Transport::kTcp, rtsp);
  rig.WriteConfig();
  ASSERT_TRUE(vigiltest::WriteAdminAccount(rig.root, "secret"));
}

// Valid rule files of these names in the local rule folder.
inline void SaveRuleFiles(std::initializer_list<const char*> names) {
  vistel::IVideoTagger* maker = vistel::VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  maker->SetSaveFolderForNAS(1);
  bool saved = true;
  for (const char* name : names) saved = saved && maker->SaveFilterRule(name, vistel::kRuleVersion, 0);
  vistel::VideoTagger_Release(maker);
  ASSERT_TRUE(saved);
}

// The control with the administrator's login for the daemon's live port and
// its page on the web server's port, its window made.
inline void OpenControl(vistel::CWebPosSettingCtrl& ctrl, int livePort, int webPort) {
  ctrl.SetObjectParam("UserName", "admin");
  ctrl.SetObjectParam("Password", "secret");
  ctrl.SetObjectParam("Port", std::to_string(livePort));
  ctrl.SetPageUrl("http://127.0.0.1:" + std::to_string(webPort) + "/setup/pos.html");
  ASSERT_EQ(0, ctrl.CreateControlWindow(10, 10));
}

// Clicks "Insert" on the setup dialog's tool bar; the device window runs
// modally inside the click, so what drives it is queued first.
inline void ClickInsert(vistel::CPosSetupDlg& dlg, const std::function<void()>& inDeviceWindow) {
  QTimer::singleShot(0, &dlg, inDeviceWindow);
  QAction* insert = dlg.Page()->InsertAction();
  auto* bar = qobject_cast<QToolBar*>(insert->parent());
  ASSERT_NE(nullptr, bar);
  QTest::mouseClick(bar->widgetForAction(insert), Qt::LeftButton);
}

}  // namespace posrectest
