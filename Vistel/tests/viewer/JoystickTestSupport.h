// Shared by the joystick tests of the viewer and of its setup page: the
// window's side of the joystick, recording what it is asked, and viewer
// settings that keep the joystick section.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerJoystick.h"
#include "Vistel/viewer/ViewerPtz.h"

namespace viewertest {

using namespace vistel;

// The window's side: its foreground and patrol commands, and the viewer's
// own PTZ over the grid's selected camera. PTZ words and moves go to the
// recorder model (when there is one), fisheye steps are lines.
class CActions : public IJoystickActions, public IPtzHost {
 public:
  Foreground ForegroundWindow() override { return fg; }
  CViewerPtz& Ptz() override { return ptz; }
  void PatrolCommand(int id) override { log.push_back("patrol " + std::to_string(id)); }

  bool SelectedCamera(bool, int& s, int& c) override { return grid != nullptr && grid->GetPaneCamera(-1, s, c); }
  void StartTimer(int, unsigned) override {}
  void StopTimer(int) override {}
  void Wheel(int) override {}
  bool IsForeground() override { return fg == kViewerForeground; }
  void EnablePTZControl(int, int, int, int, int, int, int) override {}
  void SendPTZCommand(int s, int c, const std::string& word) override {
    if (servers != nullptr) servers->SendPTZCommand(s, c, word.c_str());
  }
  void JoystickPTZ(int s, int c, int x, int y, int z) override {
    if (servers != nullptr) servers->JoystickPTZ(s, c, x, y, z);
  }
  void MoveFisheyeView(int channel, float pan, int tilt, int zoom, int) override {
    log.push_back("fisheye " + std::to_string(channel) + " " + std::to_string(static_cast<int>(pan)) + " " +
                  std::to_string(tilt) + " " + std::to_string(zoom));
  }
  // The rig's engine, recorders and main grid.
  void Bind(CLiveView* engine, CRemoteServerMgr* recorders, CQvScreenModel* main) {
    ptz.Bind(engine, recorders);
    servers = recorders;
    grid = main;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  int MoveCamera() const {
    int s = -1, c = -1;
    ptz.GetPTZMoveCamera(s, c);
    return c;
  }
  int MoveServer() const {
    int s = -1, c = -1;
    ptz.GetPTZMoveCamera(s, c);
    return s;
  }
  Foreground fg = kViewerForeground;
  std::vector<std::string> log;
  CRemoteServerMgr* servers = nullptr;
  CQvScreenModel* grid = nullptr;
  CViewerPtz ptz{*this};
};

class CJoyStore : public IViewerSettingsStore {
 public:
  bool IsNew() override { return false; }
  bool SaveGeneral(int, int) override { return true; }
  bool LoadGeneral(int&, int&) override { return false; }
  bool SaveOSD(const ViewerOsd&) override { return true; }
  bool LoadOSD(ViewerOsd&) override { return false; }
  bool SaveSound(int, int, const std::string&) override { return true; }
  bool SaveArrangement(const std::vector<std::string>&, int) override { return true; }
  bool LoadJoystick(std::string& g, std::vector<std::pair<int, int>>& b) override {
    if (!has && guid.empty()) return false;
    g = guid;
    b = buttons;
    return true;
  }
  bool SaveJoystick(const std::string& g, const std::vector<std::pair<int, int>>& b) override {
    ++saves;
    has = true;
    guid = g;
    buttons = b;
    return true;
  }
  bool has = false;
  std::string guid;
  std::vector<std::pair<int, int>> buttons;
  int saves = 0;
};

}  // namespace viewertest
