// Shared by the viewer tests: a live engine whose view manager 0 is sized
// like a pane window, a server manager with one recorder and its cameras,
// the page tree's items, and an owner that keeps what the screen asked.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/QvScreenOverlay.h"
#include "support/QtApp.h"

namespace viewertest {

class COwner : public vistel::IScreenOwner {
 public:
  bool IsPtzAreaZoomAllowed() override { return areaZoom; }
  void FireCameraSelected(int itemId) override { log.push_back("CameraSelected " + std::to_string(itemId)); }
  void LeaveFullScreen() override { log.push_back("LeaveFullScreen"); }
  void SetCurrentLayout(int layout) override { log.push_back("Layout " + std::to_string(layout)); }
  void SetAlarmText(bool any) override { alarm = any ? 1 : 0; }
  void SendPtzText(int server, int camera, const std::string& text) override {
    log.push_back("PTZ " + std::to_string(server) + "/" + std::to_string(camera) + " " + text);
  }
  bool areaZoom = false;
  int alarm = -1;
  std::vector<std::string> log;
};

// Recorder 1 with cameras 0..count-1; camera i in pane i of the layout
// (tree item 100 + i, kind 0 playing, shown), all connected (state 1) on
// channel 10 + i.
struct CRig {
  explicit CRig(int count = 4, int layout = 1, int width = 320, int height = 240) {
    clienttest::EnsureQtApp();
    vistel::SetSoundDeviceForTest(&noSound);
    engine.Initialize(1);
    vm = engine.GetViewMgr(0);
    vm->Resize(width, height, 0);
    vm->SetLayoutIndex(layout);
    vm->SetStepSleepForTest([](DWORD) {});
    vistel::CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_strName = "R1";
    for (int i = 0; i < count; ++i) {
      auto* c = new vistel::CRemoteCamera;
      c->m_nCameraId = i;
      c->m_pServer = &r;
      c->m_strName = ("Cam" + std::to_string(i)).c_str();
      c->m_nState = 1;
      c->m_nLiveChannel = 10 + i;
      c->m_bReconnecting = 0;
      r.m_Cameras.push_back(c);
    }
    servers.AddServer(r);
    for (int i = 0; i < count; ++i) {
      auto* g = new vistel::GridInfo;
      g->CameraKey = i;
      g->ServerKey = 1;
      g->ContainerID = i;
      g->DuplicateViewIndex = 1;
      g->Width = 320;
      g->Height = 240;
      vm->NotifyVirtualCamera(g);
      vm->AssignCameraToPane(layout, i, i);
      auto* item = new vistel::TreeItemInfo;
      item->nServerId = 1;
      item->nCameraId = i;
      item->nItemId = 100 + i;
      item->nDisplay1 = i;
      item->nDisplay2 = 1;
      item->nKind = 0;
      item->nStream = 1;
      items.AddItem(item);
    }
    model.Bind(&engine, &servers, &items, &owner);
    model.m_osdEnable = 0;
  }
  ~CRig() { vistel::SetSoundDeviceForTest(nullptr); }

  // The scene drawn on a black picture of the window's size.
  QImage Draw(uint64_t ms = 0) { return DrawScene(model.BuildScene(ms)); }
  QImage DrawScene(const vistel::OverlayScene& scene) {
    QImage image(width(), height(), QImage::Format_RGB32);
    image.fill(Qt::black);
    clientkit::D3DDeviceEntry entry;
    clientkit::CSoftDevice device(&image, entry);
    device.BeginScene();
    overlay.Draw(&device, scene);
    device.EndScene();
    return image;
  }
  int width() {
    vistel::RECT r;
    vm->GetLayoutPaneRect(0, 0, &r);
    return r.right - r.left;
  }
  int height() {
    vistel::RECT r;
    vm->GetLayoutPaneRect(0, 0, &r);
    return r.bottom - r.top;
  }
  vistel::RECT Pane(int pane) {
    vistel::RECT r{0, 0, 0, 0};
    vm->GetLayoutPaneRect(vm->GetLayoutIndex(), pane, &r);
    return r;
  }
  // Every pixel of r that is not black.
  static int Lit(const QImage& img, const vistel::RECT& r) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(img.height(), static_cast<int>(r.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(img.width(), static_cast<int>(r.right)); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != 0) ++n;
    return n;
  }
  static bool Is(QRgb px, int r, int g, int b, int tol = 6) {
    return std::abs(qRed(px) - r) <= tol && std::abs(qGreen(px) - g) <= tol && std::abs(qBlue(px) - b) <= tol;
  }

  struct NoSound : chimer::IPlaySound {
    BOOL Open() override { return TRUE; }
    BOOL Close() override { return TRUE; }
    BOOL Reset() override { return TRUE; }
    void Play(const BYTE*, int, int, int, int) override {}
    BOOL SetFormat(int, int, int) override { return TRUE; }
  } noSound;
  vistel::CLiveView engine;
  vistel::CViewMgr* vm = nullptr;
  vistel::CRemoteServerMgr servers;
  vistel::CTreeItemMgr items;
  COwner owner;
  vistel::CQvScreenModel model;
  vistel::CQvScreenOverlay overlay;
};

}  // namespace viewertest
