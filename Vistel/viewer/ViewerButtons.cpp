/*
 * Decides which camera and PTZ buttons are enabled in three steps: GatherButtonInputs reads the
 * managers into a plain record, ComputeButtons derives the states from that record alone, and
 * RefreshButtons hands them to the model and the PTZ callback. The order of the states is part of
 * the contract, because RefreshButtons places the PTZ report by position.
 */
#include "Vistel/viewer/ViewerButtons.h"

#include <vector>

#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"

namespace vistel {

namespace {
// The PTZ capability a digital PTZ view gives its pane: pan, tilt and zoom
// (0x04, 0x08, 0x10 of a camera's capability), and with area zoom (0x200).
constexpr int kDigitalPtzCapability = 0x1C;
constexpr int kDigitalPtzAreaZoomCapability = 0x21C;
}  // namespace

ButtonOutputs ComputeButtons(const ButtonInputs& in) {
  ButtonOutputs out;
  out.states.push_back({"BUTTON_LOGIN", !in.firstServerLoggedIn});
  out.states.push_back({"BUTTON_LOGOUT", in.firstServerLoggedIn});
  // Set before the early return, so an empty pane also reports its PTZ controls, with the
  // defaults: off, no home, capability 0.
  out.ptzReported = true;
  // An empty pane (or none selected, as after Drop) has nothing to play,
  // stop, drop, zoom or photograph.
  if (!in.hasPaneRecord || !in.cameraKnown) {
    for (const char* name :
         {"BUTTON_PLAY", "BUTTON_STOP", "BUTTON_DROP", "BUTTON_ZOOMIN", "BUTTON_ZOOMOUT", "BUTTON_SNAPSHOT"})
      out.states.push_back({name, false});
    return out;
  }
  // A digital or fisheye view moves the picture and not the camera, so it replaces the camera's
  // own capability and works on cameras without PTZ. It has no home position, hence !flag below.
  const bool flag = in.digitalPtz || in.fisheyePtz;
  if (!in.itemShown) out.capability = 0;
  else if (flag) out.capability = in.areaZoom ? kDigitalPtzAreaZoomCapability : kDigitalPtzCapability;
  else out.capability = in.cameraCapability;
  out.home = in.itemShown && !flag && in.homeSupported && in.isPtz;
  out.ptzEnabled = in.itemShown && (flag || in.isPtz);
  // An item that wasn't found keeps the default kind kDropped, which turns off play, stop, zoom
  // and drop together.
  const bool playing = in.itemKind == TreeItemKind::kPlaying;
  out.states.push_back({"BUTTON_PLAY", in.itemKind == TreeItemKind::kStopped});
  out.states.push_back({"BUTTON_STOP", playing});
  out.states.push_back({"BUTTON_ZOOMIN", playing});
  out.states.push_back({"BUTTON_ZOOMOUT", playing});
  out.states.push_back({"BUTTON_DROP", in.itemKind != TreeItemKind::kDropped});
  out.states.push_back({"BUTTON_SNAPSHOT", in.itemShown});
  return out;
}

// Stops at the first thing that is missing and returns what it has; the defaults of the rest read
// as an empty pane.
ButtonInputs GatherButtonInputs(CRemoteServerMgr* servers, CTreeItemMgr* items, CViewMgr* vm, int selectedPane,
                                bool areaZoom) {
  ButtonInputs in;
  if (servers == nullptr) return in;
  std::vector<int> ids;
  servers->GetServerIds(ids);
  // Login and logout follow the first server of the list, whichever server the selected pane
  // belongs to.
  in.firstServerLoggedIn = !ids.empty() && servers->IsServerLogin(ids.front());
  if (vm == nullptr || selectedPane < 0) return in;
  GridInfo* grid = vm->GetPaneObject(vm->GetLayoutIndex(), selectedPane);
  if (grid == nullptr) return in;
  in.hasPaneRecord = true;
  const int server = grid->ServerKey, camera = grid->CameraKey;
  in.cameraKnown = servers->IsCameraExist(server, camera);
  if (!in.cameraKnown) return in;
  TreeItemInfo item;
  // The view index is part of the search, so a duplicate of a camera finds its own item and not
  // the first one's.
  const int itemId = items != nullptr ? items->FindItem(server, camera, grid->DuplicateViewIndex) : -1;
  if (itemId >= 0 && items->GetItem(itemId, item)) {
    in.itemShown = item.nDisplay2 != 0;
    in.itemKind = static_cast<TreeItemKind>(item.nKind);
  }
  in.digitalPtz = vm->GetDigitalPTZLock(selectedPane) != 0;
  in.fisheyePtz = vm->GetShowDPTZOSD(selectedPane) != 0;
  in.areaZoom = areaZoom;
  in.cameraCapability = servers->GetPTZCapability(server, camera);
  in.homeSupported = servers->IsHomeSupported(server, camera);
  in.isPtz = servers->IsCameraPTZ(server, camera);
  return in;
}

void RefreshButtons(CLiveViewerModel& model, const ButtonInputs& in,
                    const std::function<void(bool enabled, bool home, int capability)>& ptz) {
  const ButtonOutputs out = ComputeButtons(in);
  // Login and logout come first, then the PTZ controls, then the rest.
  for (size_t i = 0; i < out.states.size(); ++i) {
    // Entries 0 and 1 are login and logout. ComputeButtons returns eight entries on both of its
    // paths, so index 2 is reached and ptz is called once.
    if (i == 2 && out.ptzReported && ptz) ptz(out.ptzEnabled, out.home, out.capability);
    model.EnableButton(out.states[i].first, out.states[i].second);
  }
}

}  // namespace vistel
