// CCameraProfileChoice: what the camera page shows and keeps, without a
// toolkit. Per camera of the instance's first recorder, the user picks one
// of the stream profiles the recorder offers, or "Auto"; the picks stay
// pending until Apply, which makes them the cameras' active profiles and
// lists the connected cameras whose profile changed, for the viewer to
// reconnect them.
//
// GUI thread; every recorder question goes through the server manager.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Vistel/viewer/SelectTreeCamerasDlg.h"
#include "Vistel/viewer/ViewerCameras.h"
#include "clientkit/net/QVSPClient.h"

namespace vistel {

class CRemoteServerMgr;

// The five detail texts of a profile, "-" where there is nothing to show.
struct ProfileDetails {
  std::string videoFormat = "-";
  std::string frameRate = "-";
  std::string resolution = "-";
  std::string quality = "-";
  std::string bitRate = "-";
  bool operator==(const ProfileDetails& o) const {
    return videoFormat == o.videoFormat && frameRate == o.frameRate && resolution == o.resolution &&
           quality == o.quality && bitRate == o.bitRate;
  }
};

// The choice "Auto": the viewer picks by pane size, starting from "Normal".
constexpr char kAutoProfile[] = "Auto";

// The combo-box text of a profile name, translated; empty for a name the
// viewer does not know.
std::string ProfileDisplayText(const std::string& name);
ProfileDetails DescribeProfile(const clientkit::SProfileInfo& profile);

// What the page shows for the selected camera.
struct CameraProfileView {
  std::string title;  // the camera's name
  bool comboEnabled = false;
  bool copyEnabled = false;
  bool hasAuto = false;              // "Auto" is entry 0
  std::vector<std::string> entries;  // the combo box, in order
  int selected = -1;                 // the entry shown as chosen
  ProfileDetails details;
};

class CCameraProfileChoice {
 public:
  // The recorder's cameras in the page's tree.
  struct TreeServer {
    int serverId = -1;
    std::string name;
    bool loggedIn = false;
    std::vector<std::pair<int, std::string>> cameras;  // id, name, in list order
  };

  explicit CCameraProfileChoice(CRemoteServerMgr* servers) : m_pServers(servers) {}

  // The instance's first recorder (false without one).
  bool FirstServer(TreeServer& out) const;
  // Whether the recorder takes stream profiles (by its whole version).
  bool ProfilesSupported(int serverId) const;

  // A camera was selected (cameraId -1: none).
  CameraProfileView Select(int serverId, int cameraId);
  // Combo-box entry chosen: the selected camera's pick becomes "Auto" or the
  // profile's name. Returns the details to show.
  ProfileDetails Choose(int entry);
  // What entry stands for: "Auto" or a profile name ("" when out of range).
  std::string ChosenText(int entry) const;
  // Cameras of the selected camera's type on the page's recorders, those
  // with exactly one profile left out; false when there are none.
  bool CopyCandidates(std::map<int, std::string>& labels, std::map<int, SelectServerCameras>& cameras) const;
  // Every listed camera gets text (a profile name or "Auto") as its pick.
  void CopyTo(const std::map<int, std::vector<int>>& selection, const std::string& text);
  int SelectedCameraType() const;

  // Makes the picks the cameras' active profiles; the connected cameras
  // whose profile name changed are listed in Applied().
  void Apply();
  const ProfileRequest& Pending() const { return m_pending; }
  const ProfileRequest& Applied() const { return m_applied; }
  void Reset() {
    m_pending.clear();
    m_applied.clear();
  }
  // The servers in the tree (copy candidates come from them).
  void SetTreeServers(const std::vector<int>& ids) { m_treeServers = ids; }

 private:
  bool FindPick(int serverId, int cameraId, std::string& text) const;

  CRemoteServerMgr* m_pServers;
  std::vector<int> m_treeServers;
  int m_nServer = -1;
  int m_nCamera = -1;
  bool m_bRecorderType = false;  // no "Auto" entry
  std::vector<clientkit::SProfileInfo> m_profiles;
  ProfileRequest m_pending;  // server -> camera -> profile name or "Auto"
  ProfileRequest m_applied;  // connected cameras whose profile changed
};

}  // namespace vistel
