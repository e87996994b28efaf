// The page's skin buttons as the viewer reports them: a stored state per
// button, raised only when it changes, and the per-tick refresh of the
// login, camera and PTZ buttons from the selected pane.
//
// UI thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clientkit/script/ButtonStatus.h"

namespace vistel {

class CLiveViewerModel;
class CRemoteServerMgr;
class CTreeItemMgr;
class CViewMgr;

using ButtonEventFn = std::function<void(const std::string& name, clientkit::ButtonStatus status)>;

// Stores a skin button's state and raises ButtonStatusChanged (enabled
// for 1, else disabled) when it differs from the stored one; without an event sink
// nothing is stored. True when it was raised.
bool ReportButtonState(CLiveViewerModel& model, const ButtonEventFn& event, const std::string& name, int state);

// What the refresh reads.
struct ButtonInputs {
  bool firstServerLoggedIn = false;
  bool hasPaneRecord = false;
  bool cameraKnown = false;  // the pane's server and camera
  bool itemShown = false;
  int itemKind = 2;  // 0 playing, 1 stopped, 2 not shown
  bool digitalPtz = false, fisheyePtz = false, areaZoom = false;
  int cameraCapability = 0;
  bool homeSupported = false, isPtz = false;
};

// What it reports: button states in order, and the PTZ controls' state
// (off without a camera in the selected pane).
struct ButtonOutputs {
  std::vector<std::pair<std::string, int>> states;
  bool ptzReported = false;
  bool ptzEnabled = false, home = false;
  int capability = 0;
};

ButtonOutputs ComputeButtons(const ButtonInputs& in);

// The inputs of the main grid's selected pane (view manager vm, pane
// window's selection); the tree item is the one of the pane's server,
// camera and view index.
ButtonInputs GatherButtonInputs(CRemoteServerMgr* servers, CTreeItemMgr* items, CViewMgr* vm, int selectedPane,
                                bool areaZoom);

// Timer 1: reports the computed states, and the PTZ controls through ptz.
void RefreshButtons(CLiveViewerModel& model, const ButtonEventFn& event, const ButtonInputs& in,
                    const std::function<void(bool enabled, bool home, int capability)>& ptz);

}  // namespace vistel
