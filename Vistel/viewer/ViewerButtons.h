// The per-tick refresh of the page's login, camera and PTZ skin buttons
// from the selected pane, each enabled or disabled through the model
// (CLiveViewerModel::EnableButton), so raised only when it changes.
//
// UI thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Vistel/model/ModelTypes.h"

namespace vistel {

class CLiveViewerModel;
class CRemoteServerMgr;
class CTreeItemMgr;
class CViewMgr;

// What the refresh reads.
struct ButtonInputs {
  bool firstServerLoggedIn = false;
  bool hasPaneRecord = false;
  bool cameraKnown = false;  // the pane's server and camera
  bool itemShown = false;
  TreeItemKind itemKind = TreeItemKind::kDropped;
  bool digitalPtz = false, fisheyePtz = false, areaZoom = false;
  int cameraCapability = 0;
  bool homeSupported = false, isPtz = false;
};

// What it reports: each button enabled or not, in order, and the PTZ
// controls' state (off without a camera in the selected pane).
struct ButtonOutputs {
  std::vector<std::pair<std::string, bool>> states;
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

// Timer 1: reports the computed states through the model's button sink,
// and the PTZ controls through ptz.
void RefreshButtons(CLiveViewerModel& model, const ButtonInputs& in,
                    const std::function<void(bool enabled, bool home, int capability)>& ptz);

}  // namespace vistel
