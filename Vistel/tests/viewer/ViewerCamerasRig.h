// Shared by the viewer's camera tests: a live engine whose channels go to
// the scripted live peer (each connect of a camera is one DESCRIBE there,
// refused, so no channel plays by itself: the tests post the first picture
// and the loss as the engine would), a logged-in recorder, the tree items
// its camera list makes, two grids and a host that logs the page's events.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/SoundDevice.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "support/QtApp.h"
#include "support/ScriptedLivePeer.h"
#include "Vistel/tests/viewer/ViewerTestSupport.h"

namespace viewertest {

using namespace vistel;

// The window's side: events as lines, posted messages queued for Pump.
class CCamHost : public IViewerHost {
 public:
  void PostToViewer(unsigned msg, int wParam) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_posted.push_back({msg, wParam});
  }
  CQvScreenModel* MainGrid() override { return main; }
  CQvScreenModel* FullGrid() override { return full; }
  void TreeItemStatusChanged(int id, const std::string& s) override { Log("Tree " + std::to_string(id) + " " + s); }
  void CameraInfoChanged(int n, const std::string& info) override { Log("Info " + std::to_string(n) + " " + info); }
  void ModifyCameraInfo(const std::string& op, int id, const std::string& s) override {
    Log("Modify " + op + " " + std::to_string(id) + " " + s);
  }
  void StatusWndChanged(const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d) override {
    Log("Status " + a + "|" + b + "|" + c + "|" + d);
  }
  void SetSkinButton(const std::string& name, int state) override { Log(name + " " + std::to_string(state)); }
  void ButtonStatus(const std::string& name, clientkit::ButtonStatus status) override {
    Log(name + " status " + std::to_string(static_cast<int>(status)));
  }
  void UpdateLayoutButtons(int layout) override { Log("LayoutButtons " + std::to_string(layout)); }
  void UpdatePTZControlState(bool, bool, int) override { Log("PTZ off"); }
  bool IsServerPending(int serverId) override { return pending.count(serverId) != 0; }
  // The servers the login worker would log in again (set before a pass).
  std::set<int> pending;
  void ShowFullScreen(bool on) override { Log(on ? "FullScreen 1" : "FullScreen 0"); }
  void ShowError(const std::string& text) override { Log("Error " + text); }

  std::vector<std::pair<unsigned, int>> TakePosted() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::pair<unsigned, int>> out;
    out.swap(m_posted);
    return out;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> out;
    out.swap(m_log);
    return out;
  }
  std::vector<std::string> With(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Take())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  CQvScreenModel* main = nullptr;
  CQvScreenModel* full = nullptr;

 private:
  void Log(const std::string& l) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.push_back(l);
  }
  std::mutex m_lock;
  std::vector<std::pair<unsigned, int>> m_posted;
  std::vector<std::string> m_log;
};

// Recorder 1, logged in, with cameras 0..n-1 ("c<i>_Original", or their
// first profile), their tree items made by the camera-list refresh.
struct CCamRig {
  explicit CCamRig(int count = 4, int layout = 1, std::vector<std::string> profiles = {}) {
    clienttest::EnsureQtApp();
    SetSoundDeviceForTest(&noSound);
    CLiveViewerModel::ResetChannelSlots();
    for (int i = 0; i < count; ++i) {
      clienttest::LiveCamera cam;
      cam.describeStatus = 404;
      peer.SetCamera("c" + std::to_string(i) + "_" + (profiles.empty() ? "Original" : profiles[0]), cam);
    }
    engine.Initialize(1);
    engine.Start();
    vm = engine.GetViewMgr(0);
    vm->Resize(320, 240, 0);
    vm->SetLayoutIndex(layout);
    viewer.m_nLayoutIndex = layout;
    CRemoteServer r("127.0.0.1");
    r.m_nServerId = 1;
    r.m_strName = "R1";
    r.m_nPort = peer.Port();
    r.m_bLoggedIn = 1;
    for (int i = 0; i < count; ++i) {
      auto* c = new CRemoteCamera;
      c->m_nCameraId = i;
      c->m_pServer = &r;
      c->m_strName = ("Cam" + std::to_string(i)).c_str();
      c->m_nUpdateMark = 1;
      for (const std::string& p : profiles) {
        clientkit::SProfileInfo info;
        info.strProfileName = p;
        c->m_Profiles.push_back(info);
      }
      c->m_strActiveProfile = profiles.empty() ? "Original" : profiles[0];
      c->m_strUri = clienttest::CScriptedLivePeer::Url("c" + std::to_string(i) + "_" + c->m_strActiveProfile).c_str();
      r.m_Cameras.push_back(c);
    }
    servers.AddServer(r);
    // A new camera counts as re-connecting until the viewer says otherwise.
    for (int i = 0; i < count; ++i) servers.SetCameraReconnecting(1, i, false);
    for (CQvScreenModel* g : {&main, &full}) {
      g->Bind(&engine, &servers, &items, &owner);
      g->Attach(0);
    }
    owner.cams = &cams;
    host.main = &main;
    host.full = &full;
    cams.Bind(&engine, &servers, &items);
    cams.SetReconnectDelay(0);
    cams.RefreshServerCameras(1);
    for (TreeItemInfo* it : All()) {
      ids.push_back(it->nItemId);
      delete it;
    }
    host.Take();
  }
  // The channel numbers are the process's: those its cameras still hold
  // go back, for the next test of the program.
  ~CCamRig() {
    engine.Uninitialize();
    SetSoundDeviceForTest(nullptr);
    CLiveViewerModel::ResetChannelSlots();
  }
  std::vector<TreeItemInfo*> All() {
    std::vector<TreeItemInfo*> v;
    items.GetAllItems(v);
    return v;
  }
  TreeItemInfo Item(int id) {
    TreeItemInfo t;
    items.GetItem(id, t);
    return t;
  }
  // Runs what was posted to the window, as its loop would.
  void Pump() {
    for (;;) {
      auto posted = host.TakePosted();
      if (posted.empty()) return;
      for (auto& m : posted) cams.OnMessage(m.first, static_cast<uintptr_t>(m.second));
    }
  }
  // Until the engine has carried out every open and close asked of it (the
  // viewer does not wait for them).
  void Settle() {
    for (int i = 0; i < 1000 && !engine.Worker().Idle(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The camera's first picture arrives.
  void FirstVideo(int camera) {
    cams.OnFirstVideo(servers.GetCameraChannel(1, camera));
    Pump();
  }
  int Channel(int camera) { return servers.GetCameraChannel(1, camera); }
  int State(int camera) { return servers.GetCameraState(1, camera); }
  static int FreeSlots() { return static_cast<int>(std::count(g_ChannelSlots.begin(), g_ChannelSlots.end(), -1)); }
  // The camera of a pane of the current layout, -1 when empty.
  int PaneCamera(int pane) {
    int s = -1, c = -1;
    return main.GetPaneCamera(pane, s, c) ? c : -1;
  }

  CRig::NoSound noSound;
  clienttest::CScriptedLivePeer peer;
  CLiveView engine;
  CViewMgr* vm = nullptr;
  CRemoteServerMgr servers;
  CTreeItemMgr items;
  // The panes ask the viewer's cameras, as the window's owner does.
  struct Owner : IScreenOwner {
    CViewerCameras* cams = nullptr;
    bool IsCameraLost(int s, int c) override { return cams != nullptr && cams->IsCameraLost(s, c); }
  } owner;
  CQvScreenModel main, full;
  CCamHost host;
  CLiveViewerModel viewer;
  CViewerCameras cams{viewer, host};
  std::vector<int> ids;
};

}  // namespace viewertest
