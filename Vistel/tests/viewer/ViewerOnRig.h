// A viewer window of its own control instance on a CRig's engine, recorder
// and items, created on this thread's message loop, and a wait that keeps
// that loop and Qt going.
#pragma once

#include <QApplication>
#include <chrono>
#include <thread>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/tests/viewer/ViewerTestSupport.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "clientkit/platform/MessageBus.h"

namespace viewertest {

template <typename F>
bool PumpUntil(clientkit::CMessageLoop& loop, F f, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct CViewerOnRig {
  // cameras in a layout; the engine's worker runs (a disconnect goes
  // through it); the window is 320 x 240.
  CViewerOnRig(int instance, int cameras, int layout) : m_nInstance(instance), rig(cameras, layout, 64, 48) {
    rig.engine.Start();
    vistel::SetInstanceEngine(instance, &rig.engine);
    vistel::SetInstanceServerMgr(instance, &rig.servers);
    vistel::SetInstanceTreeItemMgr(instance, &rig.items);
    dlg.SetMgrIndex(instance);
    dlg.m_nDeferLogin = 1;
    dlg.m_nInitialLayout = layout;
    dlg.SetClientRect(0, 0, 320, 240);
    created = dlg.Create(183, 0);
  }
  ~CViewerOnRig() {
    // As the control does: the engine stops drawing before its viewer goes.
    rig.engine.Uninitialize();
    vistel::SetInstanceEngine(m_nInstance, nullptr);
    vistel::SetInstanceServerMgr(m_nInstance, nullptr);
    vistel::SetInstanceTreeItemMgr(m_nInstance, nullptr);
  }
  // Runs what is due on the loop.
  void Drain() {
    for (int i = 0; i < 5; ++i) {
      loop.DispatchPending();
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int m_nInstance;
  clientkit::CMessageLoop loop;
  CRig rig;
  vistel::CLiveViewerDlg dlg;
  bool created = false;
};

}  // namespace viewertest
