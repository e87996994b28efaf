// The grid tests' engine (unstarted, on a moved clock, fed by small record
// files) registered as an instance's engine, a grid window attached to it,
// and a viewer stand-in that keeps what the grid asks of it.
#pragma once

#include <QImage>

#include <map>
#include <string>
#include <vector>

#include "Replon/app/InstanceTables.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/viewer/QvScreenWnd.h"
#include "support/QtApp.h"

namespace gridtest {

class CViewerStandIn : public replon::IGridOwner {
 public:
  void SetViewButton(const std::string& name, bool pressed) override {
    buttons.push_back(name + (pressed ? " on" : " off"));
  }
  int AskRegionAction(int, int) override {
    ++regionAsks;
    return regionAnswer;
  }
  void OnGridCommand(int id) override { commands.push_back(id); }
  void LeaveFullScreen() override { ++leaves; }
  bool IsSearchMode() override { return searchMode; }
  int FisheyeFlag(int channel) override { return fisheye.count(channel) ? fisheye[channel] : 0; }
  replon::GridOsdSwitches OsdSwitches() override { return osd; }
  bool CameraStats(int index, replon::GridCameraStats& out) override {
    out.name = "Cam" + std::to_string(index + 1);
    out.posDevice = 1;
    return true;
  }
  bool HasPosData() override { return hasPos; }
  bool PosText(int, const tm&, replon::GridPosText& out) override {
    out = pos;
    return true;
  }

  std::vector<std::string> buttons;
  std::vector<int> commands;
  int regionAsks = 0, regionAnswer = 0, leaves = 0;
  bool searchMode = false;
  std::map<int, int> fisheye;
  replon::GridOsdSwitches osd;
  bool hasPos = false;
  replon::GridPosText pos;
};

class GridTest : public playertest::PlayerTest {
 protected:
  GridTest() {
    clienttest::EnsureQtApp();
    m_width = 320;
    m_height = 240;
    m_instance = static_cast<int>(replon::g_ViewerEngines.size());
    replon::g_ViewerEngines.push_back(m_player.get());
    m_grid.reset(new replon::CQvScreenWnd);
    m_grid->Place(QRect(0, 0, 640, 480));
    m_grid->Model().SetOwner(&m_viewer);
    m_grid->Attach(m_instance);
    // The renderer draws into the grid on the test thread (the engine's
    // thread is not started) with the grid's overlay.
    replon::CD3DSystem2& r = m_player->Renderer();
    m_route.Set({&m_grid->Model(), &m_grid->Overlay()}, {&m_grid->Model(), &m_grid->Overlay()});
    r.m_pfnDrawOverlay = &replon::CGridRoute::DrawCallback;
    r.m_pDrawContext = &m_route;
    EXPECT_TRUE(r.Create(m_grid.get(), 0));
  }
  ~GridTest() override {
    m_player->Renderer().m_pfnDrawOverlay = nullptr;
    m_player->Renderer().ReleaseAll();
    m_grid.reset();
    replon::g_ViewerEngines[m_instance] = nullptr;
  }

  // Channels 0..count-1 open on their own record files.
  void OpenChannels(int count) {
    for (int ch = 0; ch < count; ++ch) {
      Attach(ch, WriteFile("c" + std::to_string(ch) + ".rec", Frames(30, 10, 10 * ch, 100)), 3000);
    }
  }
  void SetLayout(int layout) {
    m_player->SetLayout(layout);
    m_player->RunCommands();
  }
  // The channels play a few ticks.
  void StartRendering(int ticks = 3) {
    m_player->Play();
    Ticks(ticks);
  }
  // Draws the last pictures again with the overlay and returns the frame.
  QImage Frame() {
    m_player->Repaint();
    m_player->RunCommands();
    return m_grid->LastFrame();
  }

  // Pane k's centre in the grid's client area.
  QPoint PaneCentre(int n, int pane) const {
    const int w = 640 / n, h = 480 / n;
    return QPoint((pane % n) * w + w / 2, (pane / n) * h + h / 2);
  }

  replon::CGridRoute m_route;
  int m_instance = 0;
  CViewerStandIn m_viewer;
  std::unique_ptr<replon::CQvScreenWnd> m_grid;
};

}  // namespace gridtest
