// Shared by the setup tests: a viewer window of its own control instance
// over the viewer tests' rig (engine, recorder with four cameras, tree
// items 100-103), the instance's real settings file behind the viewer's
// store, two screens through the monitor seam, and the recording desktop
// services.
#pragma once

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Vistel/control/InstanceSettingsStore.h"
#include "Vistel/control/LiveViewerSettings.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/setup/SetupDlg.h"
#include "Vistel/tests/viewer/ViewerTestSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/QvScreenWnd.h"
#include "clientkit/platform/MessageBus.h"
#include "support/RecordingUiServices.h"

namespace setuptest {

class CScreens : public vistel::IMonitorList {
 public:
  std::vector<vistel::MonitorArea> Monitors() const override { return list; }
  std::vector<vistel::MonitorArea> list;
};

template <typename T>
void PutEntry(std::vector<T>& table, int index, T value) {
  if (table.size() <= static_cast<size_t>(index)) table.resize(static_cast<size_t>(index) + 1);
  table[static_cast<size_t>(index)] = value;
}

struct CViewerRig {
  static constexpr int kInstance = 70;

  explicit CViewerRig(int layout = 1) : rig(4, layout) {
    screens.list = {{{0, 0, 1920, 1080}, true}, {{1920, 0, 3200, 1024}, false}};
    vistel::SetMonitorListForTest(&screens);
    vistel::SetInstanceEngine(kInstance, &rig.engine);
    vistel::SetInstanceServerMgr(kInstance, &rig.servers);
    vistel::SetInstanceTreeItemMgr(kInstance, &rig.items);
    port = 5150 + next++;
    settings = std::make_unique<vistel::CLiveViewerSettings>("2.8.0", "127.0.0.1", port);
    PutEntry<vistel::CLiveViewerSettings*>(vistel::g_InstanceSettings, kInstance, settings.get());
    PutEntry<vistel::CLiveView*>(vistel::g_InstanceEngines, kInstance, &rig.engine);
    vistel::SetViewerSettingsFactory([](int instance) { return vistel::NewInstanceSettingsStore(instance); });
    viewer.SetMgrIndex(kInstance);
    viewer.m_nDeferLogin = 1;
    viewer.SetClientRect(0, 0, 320, 240);
    viewer.m_nInitialLayout = layout;
    created = viewer.Create(183, 0);
  }
  ~CViewerRig() {
    // The engine stops drawing before its viewer goes.
    rig.engine.Uninitialize();
    vistel::SetViewerSettingsFactory(nullptr);
    PutEntry<vistel::CLiveViewerSettings*>(vistel::g_InstanceSettings, kInstance, nullptr);
    PutEntry<vistel::CLiveView*>(vistel::g_InstanceEngines, kInstance, nullptr);
    vistel::SetInstanceEngine(kInstance, nullptr);
    vistel::SetInstanceServerMgr(kInstance, nullptr);
    vistel::SetInstanceTreeItemMgr(kInstance, nullptr);
    vistel::SetMonitorListForTest(nullptr);
  }

  // The settings file as a new reader sees it.
  std::unique_ptr<vistel::CLiveViewerSettings> Reread() {
    return std::make_unique<vistel::CLiveViewerSettings>("2.8.0", "127.0.0.1", port);
  }

  // A setup dialog of the viewer, shown (its pages read their values).
  std::unique_ptr<vistel::CSetupDlg> Dialog(const vistel::SetupFeatures& f = vistel::SetupFeatures()) {
    auto dlg = std::make_unique<vistel::CSetupDlg>(&viewer);
    dlg->SetInstance(kInstance);
    dlg->SetFeatures(f);
    dlg->show();
    return dlg;
  }

  static void ClickTab(vistel::CSetupDlg& dlg, int index) {
    QTabBar* bar = dlg.Tabs()->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
  }

  static int next;
  int port = 0;
  clienttest::CRecordingUiServices ui;
  clientkit::CMessageLoop loop;
  viewertest::CRig rig;
  CScreens screens;
  std::unique_ptr<vistel::CLiveViewerSettings> settings;
  vistel::CLiveViewerDlg viewer;
  bool created = false;
};

inline int CViewerRig::next = 0;

}  // namespace setuptest
