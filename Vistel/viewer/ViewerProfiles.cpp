// CViewerCameras: stream profiles by pane size, the pane menu's profile
// choice and the reconnection a profile change needs.
#include <algorithm>
#include <set>
#include <utility>

#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/QvScreenModel.h"
#include "Vistel/viewer/ViewerCameras.h"

namespace vistel {

namespace {
int AtLeastOne(int v) { return v < 1 ? 1 : v; }

// False both when the lookup fails and when the camera is on a fixed profile, so a caller leaves
// such a camera alone.
bool AutoProfile(CRemoteServerMgr* servers, int s, int c) {
  std::string name;
  bool on = false;
  return servers->GetActiveProfile(s, c, name, on) && on;
}

// The camera a pane of a layout shows, false when empty.
bool PaneCamera(CViewMgr* vm, int layout, int pane, int& s, int& c) {
  // The pane record is read only under the pane lock. After the unlock, g is just compared with
  // null and not followed. An empty pane leaves s and c as the caller set them.
  vm->LockPanes();
  const GridInfo* g = vm->GetPaneObject(layout, pane);
  if (g != nullptr) {
    s = g->ServerKey;
    c = g->CameraKey;
  }
  vm->UnlockPanes();
  return g != nullptr;
}
}  // namespace

// Picks a position in the camera's list of n profiles. Layout 2 with n = 5 gives pane 0 entry 1
// and the other panes entry 2; with n = 3 the floor of AtLeastOne gives them entry 1 too. The
// result can lie outside the list (entry 1 when n = 1), so ChooseProfile clamps it.
int CViewerCameras::ProfileIndex(int layout, int pane, int n) {
  switch (layout) {
    case 0:
    case 1: return 1;
    case 2: return pane == 0 ? 1 : AtLeastOne(n - 3);
    case 3: return AtLeastOne(n - 3);
    case 4: return pane == 0 || pane == 1 ? 1 : AtLeastOne(n - 3);
    case 5: return pane == 0 ? 1 : AtLeastOne(n - 2);
    case 6:
    case 11:
    case 12: return AtLeastOne(n - 2);
    case 7:
    case 8:
    case 9:
    case 10: return n - 1;
    default: return 1;
  }
}

// Takes the layout from the viewer, not from an argument. On false, profile is left untouched.
bool CViewerCameras::ChooseProfile(int pane, int serverId, int cameraId, std::string& profile) {
  if (m_pServers == nullptr) return false;
  std::vector<std::string> profiles;
  m_pServers->GetCameraProfiles(serverId, cameraId, profiles);
  if (profiles.empty()) return false;
  const int n = static_cast<int>(profiles.size());
  // A list shorter than the table expects gives its last entry.
  const int index = std::max(0, std::min(n - 1, ProfileIndex(m_viewer.m_nLayoutIndex, pane, n)));
  profile = profiles[static_cast<size_t>(index)];
  return true;
}

// Switches each camera in three steps: disconnect its playing items, store the new profile,
// connect the same items again. A camera that is not playing only gets the new active profile.
void CViewerCameras::OnProfileChange(const ProfileRequest& request) {
  if (m_pServers == nullptr || m_pItems == nullptr) return;
  for (const auto& server : request) {
    for (const auto& camera : server.second) {
      const int s = server.first, c = camera.first;
      const std::string& profile = camera.second;
      // Only a profile the camera offers: another name would leave it
      // asking the recorder for a stream it does not have.
      std::vector<std::string> offered;
      m_pServers->GetCameraProfiles(s, c, offered);
      if (std::find(offered.begin(), offered.end(), profile) == offered.end()) continue;
      std::vector<TreeItemInfo*> copies;
      m_pItems->GetAllItems(copies);
      std::vector<std::pair<int, int>> playing;  // item id, view index
      for (TreeItemInfo* it : copies) {
        if (it->nServerId == s && it->nCameraId == c && it->nKind == 0) {
          // Item id and view index are noted before the disconnect, as they are what the
          // reconnection below starts from.
          playing.push_back({it->nItemId, it->nDisplay3});
          TreeItemInfo item = *it;
          DisconnectTreeItem(item, true);
        }
        // GetAllItems hands out copies that the caller owns, so every one is deleted, matching or
        // not.
        delete it;
      }
      std::string active;
      bool autoOn = false;
      m_pServers->GetActiveProfile(s, c, active, autoOn);
      // The automatic flag is read and written back unchanged: this method changes the profile,
      // while the choice of automatic or fixed belongs to OnStreamProfile.
      m_pServers->SetActiveProfile(s, c, profile, autoOn);
      for (const auto& p : playing) {
        TreeItemInfo item;
        // An item that has gone from the tree since the disconnect is skipped.
        if (!m_pItems->GetItem(p.first, item)) continue;
        item.nKind = 0;
        item.nDisplay3 = p.second;
        item.nDisplay4 = 0;
        ConnectTreeItem(item);
      }
    }
  }
}

void CViewerCameras::SendProfileChange(int serverId, int cameraId, const std::string& profile) {
  ProfileRequest request;
  request[serverId][cameraId] = profile;
  OnProfileChange(request);
}

// The menu ids run from the automatic entry upwards, followed by one id for each profile in list
// order.
void CViewerCameras::OnStreamProfile(int id) {
  int s = -1, c = -1;
  if (m_pServers == nullptr || !SelectedPaneCamera(s, c) || !m_pServers->HasProfiles(s, c)) return;
  std::vector<std::string> profiles;
  m_pServers->GetCameraProfiles(s, c, profiles);
  std::string name;
  if (id == kStreamProfileAuto) {
    if (!ChooseProfile(SelectedPane(), s, c, name)) return;
    // The flag has to be stored before SendProfileChange, because OnProfileChange reads it back
    // and keeps it.
    m_pServers->SetActiveProfile(s, c, name, true);
  } else {
    // k counts from 1: the automatic id plus 2 picks profiles[1].
    const int k = id - kStreamProfileAuto;
    if (k < 1 || k > static_cast<int>(profiles.size()) || id > kStreamProfileLast) return;
    name = profiles[static_cast<size_t>(k - 1)];
    m_pServers->SetActiveProfile(s, c, name, false);
  }
  SendProfileChange(s, c, name);
}

// The inverse of OnStreamProfile's numbering; 0 means there is no camera to mark an entry for.
int CViewerCameras::CheckedStreamProfile() {
  int s = -1, c = -1;
  if (m_pServers == nullptr || !SelectedPaneCamera(s, c)) return 0;
  std::string active;
  bool autoOn = false;
  m_pServers->GetActiveProfile(s, c, active, autoOn);
  if (autoOn) return kStreamProfileAuto;
  std::vector<std::string> profiles;
  m_pServers->GetCameraProfiles(s, c, profiles);
  const auto it = std::find(profiles.begin(), profiles.end(), active);
  // An active name missing from the list marks the automatic entry. The profile at position 2
  // gives the automatic id plus 3.
  return it == profiles.end() ? kStreamProfileAuto : kStreamProfileAuto + 1 + static_cast<int>(it - profiles.begin());
}

// Touches only cameras on automatic profile: those the new layout no longer shows are closed, the
// rest get the profile for their new pane. ChooseProfile reads m_nLayoutIndex, so the viewer must
// already hold the new layout when this is called.
void CViewerCameras::ApplyLayoutProfiles(int newLayout, int oldLayout) {
  CViewMgr* vm = CurrentViewMgr();
  if (vm == nullptr || m_pServers == nullptr || m_pEngine == nullptr) return;
  std::set<std::pair<int, int>> shown;
  const int newPanes = PaneCountOfIndex(newLayout), oldPanes = PaneCountOfIndex(oldLayout);
  for (int p = 0; p < newPanes; ++p) {
    int s = -1, c = -1;
    if (PaneCamera(vm, newLayout, p, s, c) && AutoProfile(m_pServers, s, c)) shown.insert({s, c});
  }
  for (int p = 0; p < oldPanes; ++p) {
    int s = -1, c = -1;
    if (!PaneCamera(vm, oldLayout, p, s, c) || !AutoProfile(m_pServers, s, c) ||
        m_pServers->GetCameraState(s, c) != 1 || shown.count({s, c}) != 0)
      continue;
    // The channel lock spans the close, the removal of the engine's state and the model's reset to
    // 0, so that holders of this lock do not meet a half-closed camera.
    clientkit::CCritSecLock lock(CLiveViewerModel::ChannelLock());
    m_pEngine->QueueClose(m_pServers->GetCameraChannel(s, c));
    m_pEngine->RemoveCameraState(s, c);
    m_pServers->SetCameraState(s, c, 0);
  }
  // Runs from the last pane to the first, so a camera shown twice ends with the profile of its
  // lowest pane. In layout 2 with five profiles, a camera in panes 3 and 0 first gets entry 2,
  // then entry 1, which stays.
  for (int p = newPanes - 1; p >= 0; --p) {
    int s = -1, c = -1;
    std::string profile;
    if (PaneCamera(vm, newLayout, p, s, c) && m_pServers->IsCameraExist(s, c) && AutoProfile(m_pServers, s, c) &&
        ChooseProfile(p, s, c, profile))
      SendProfileChange(s, c, profile);
  }
}

}  // namespace vistel
