// Shared by the joystick tests of the viewer and of its setup page: the
// window's side of the joystick, recording what it is asked, and viewer
// settings that keep the joystick section.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/ViewerJoystick.h"

namespace viewertest {

using namespace vistel;

class CActions : public IJoystickActions {
 public:
  Foreground ForegroundWindow() override { return fg; }
  void PTZButtonDown(const std::string& name) override { log.push_back("down " + name); }
  void PTZButtonUp(const std::string& name) override { log.push_back("up " + name); }
  void StepFisheyePTZ(const std::string& name, int speed) override {
    log.push_back("fisheye " + name + " " + std::to_string(speed));
  }
  void PatrolCommand(int id) override { log.push_back("patrol " + std::to_string(id)); }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  Foreground fg = kViewerForeground;
  std::vector<std::string> log;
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
