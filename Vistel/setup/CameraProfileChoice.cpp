/*
 * Translates between combo box entries, profile names and the recorder's active profiles. Select
 * loads one camera's profiles and remembers the camera; Choose, ChosenText and CopyCandidates then
 * refer to that camera, so they depend on the latest Select. Picks gather in m_pending, keyed by
 * server and camera, and take precedence over the recorder's active profile when a camera is shown
 * again. Apply compares each pick with the active profile and writes only the differences.
 */
#include "Vistel/setup/CameraProfileChoice.h"

#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {
std::string Translated(const char* text) {
  std::string out = text;
  clientkit::QvTrans().TranslateText(out);
  return out;
}
}  // namespace

// The result is for display only. Picks and comparisons use the untranslated strProfileName, so a
// change of language does not affect them.
std::string ProfileDisplayText(const std::string& name) {
  static const char* const kKnown[] = {"Original", "Recorded", "High", "Normal", "Low", "Minimum", "H.264"};
  for (const char* known : kKnown)
    if (name == known) return Translated(known);
  return std::string();
}

ProfileDetails DescribeProfile(const clientkit::SProfileInfo& p) {
  ProfileDetails d;
  if (!p.strVideoFormat.empty()) d.videoFormat = p.strVideoFormat;
  // The text wins over the number unless it is empty or "0". With "0" and nFrameRate 15 the result
  // is "15 fps"; with "0" and 0 the dash stays.
  if (!p.strFrameRate.empty() && p.strFrameRate != "0") d.frameRate = p.strFrameRate + " fps";
  else if (p.nFrameRate != 0) d.frameRate = std::to_string(p.nFrameRate) + " fps";
  // The original stream's size is the camera's, which the recorder does not know.
  if (!p.strResolution.empty() && p.strProfileName != "Original") d.resolution = p.strResolution;
  // Bit rate and quality exclude each other: a profile with a bit rate leaves quality at "-", even
  // if it has a quality text.
  if (p.bHasBitRate) d.bitRate = std::to_string(p.nBitRate) + " kbps";
  else if (!p.strQuality.empty()) d.quality = p.strQuality;
  return d;
}

bool CCameraProfileChoice::FirstServer(TreeServer& out) const {
  std::vector<int> ids;
  m_pServers->GetServerIds(ids);
  if (ids.empty()) return false;
  out = TreeServer();
  out.serverId = ids[0];
  m_pServers->GetServerName(out.serverId, out.name);
  out.loggedIn = m_pServers->IsServerLogin(out.serverId);
  std::vector<std::string> names;
  std::vector<int> cameras;
  m_pServers->GetCameraNameList(out.serverId, names, cameras);
  // Ids and names come as parallel lists; stopping at the shorter one keeps each id with its own
  // name.
  for (size_t i = 0; i < cameras.size() && i < names.size(); ++i) out.cameras.push_back({cameras[i], names[i]});
  return true;
}

bool CCameraProfileChoice::ProfilesSupported(int serverId) const {
  CRemoteServer record;
  return m_pServers->GetServer(serverId, record) && record.SpeaksVersion2();
}

CameraProfileView CCameraProfileChoice::Select(int serverId, int cameraId) {
  m_nServer = serverId;
  m_nCamera = cameraId;
  // The previous camera's profiles and recorder type are dropped before the early return, so
  // ChosenText cannot resolve an entry against them when this camera offers none.
  m_profiles.clear();
  m_bRecorderType = false;
  CameraProfileView v;
  if (cameraId >= 0) m_pServers->GetCameraName(serverId, cameraId, v.title);
  if (cameraId < 0 || !ProfilesSupported(serverId)) return v;
  m_pServers->GetCameraProfileList(serverId, cameraId, m_profiles);
  // One profile leaves nothing to choose.
  v.comboEnabled = v.copyEnabled = m_profiles.size() != 1;
  std::string name;
  bool autoOn = false;
  if (FindPick(serverId, cameraId, name)) {
    // The comparison must come before name is overwritten. "Auto" is a mode and not a profile in
    // the list, so the search below runs with "Normal".
    autoOn = name == kAutoProfile;
    if (autoOn) name = "Normal";
  } else {
    m_pServers->GetActiveProfile(serverId, cameraId, name, autoOn);
  }
  m_bRecorderType = m_pServers->IsServerSentrio(serverId);
  v.hasAuto = !m_bRecorderType;
  if (v.hasAuto) v.entries.push_back(Translated(kAutoProfile));
  // Entries lie one place behind the profiles when "Auto" heads the list. "Normal" as
  // m_profiles[1] is then entry 2, and entry 1 on a recorder without "Auto". A name that is not
  // found leaves entry 0 selected.
  const int shift = v.hasAuto ? 1 : 0;
  v.selected = 0;
  bool found = false;
  for (size_t i = 0; i < m_profiles.size(); ++i) {
    v.entries.push_back(ProfileDisplayText(m_profiles[i].strProfileName));
    if (!found && m_profiles[i].strProfileName == name) {
      found = true;
      v.selected = static_cast<int>(i) + shift;
    }
  }
  if (autoOn) v.selected = 0;
  if (v.entries.empty()) v.selected = -1;
  // "Auto" chosen shows what it starts from: the first profile.
  const int shown = v.selected - shift < 0 ? 0 : v.selected - shift;
  if (static_cast<size_t>(shown) < m_profiles.size())
    v.details = DescribeProfile(m_profiles[static_cast<size_t>(shown)]);
  std::map<int, std::string> labels;
  std::map<int, SelectServerCameras> candidates;
  // Copying also needs a target: another camera of the same type that does not have exactly one
  // profile.
  if (!CopyCandidates(labels, candidates)) v.copyEnabled = false;
  return v;
}

bool CCameraProfileChoice::FindPick(int serverId, int cameraId, std::string& text) const {
  const auto server = m_pending.find(serverId);
  if (server == m_pending.end()) return false;
  const auto pick = server->second.find(cameraId);
  if (pick == server->second.end()) return false;
  text = pick->second;
  return true;
}

std::string CCameraProfileChoice::ChosenText(int entry) const {
  // No entry (an empty list) is no choice, not "Auto".
  if (entry < 0) return std::string();
  // Position counts as if "Auto" were always there: 0 is "Auto" and n is m_profiles[n - 1]. Entry
  // 0 gives position 0 on a list with "Auto", but position 1, the first profile, on a list without
  // it.
  const int position = entry + (m_bRecorderType ? 1 : 0);
  if (position == 0) return kAutoProfile;
  if (position < 0 || static_cast<size_t>(position - 1) >= m_profiles.size()) return std::string();
  return m_profiles[static_cast<size_t>(position - 1)].strProfileName;
}

ProfileDetails CCameraProfileChoice::Choose(int entry) {
  const int position = entry + (m_bRecorderType ? 1 : 0);
  ProfileDetails d;
  if (entry >= 0 && position > 0 && static_cast<size_t>(position - 1) < m_profiles.size())
    d = DescribeProfile(m_profiles[static_cast<size_t>(position - 1)]);
  const std::string text = ChosenText(entry);
  // An entry that stands for nothing leaves an earlier pick untouched. A new one replaces it, so
  // each camera has at most one pick.
  if (m_nCamera >= 0 && !text.empty()) m_pending[m_nServer][m_nCamera] = text;
  return d;
}

int CCameraProfileChoice::SelectedCameraType() const {
  return m_nCamera >= 0 ? m_pServers->GetCameraType(m_nServer, m_nCamera) : -1;
}

bool CCameraProfileChoice::CopyCandidates(std::map<int, std::string>& labels,
                                          std::map<int, SelectServerCameras>& cameras) const {
  labels.clear();
  cameras.clear();
  if (m_nCamera < 0) return false;
  const int type = SelectedCameraType();
  for (int serverId : m_treeServers) {
    std::vector<std::string> names;
    std::vector<int> ids;
    m_pServers->GetCameraNameList(serverId, names, ids);
    SelectServerCameras entry;
    for (int cameraId : ids) {
      if (serverId == m_nServer && cameraId == m_nCamera) continue;
      if (m_pServers->GetCameraType(serverId, cameraId) != type) continue;
      std::vector<clientkit::SProfileInfo> profiles;
      m_pServers->GetCameraProfileList(serverId, cameraId, profiles);
      if (profiles.size() == 1) continue;
      // Indexing creates the camera's entry before the name is fetched, so the camera is offered
      // whatever the lookup gives.
      m_pServers->GetCameraName(serverId, cameraId, entry.cameras[cameraId]);
    }
    if (entry.cameras.empty()) continue;
    std::string name, address;
    int port = 0;
    m_pServers->GetServerName(serverId, name);
    m_pServers->GetServerAddress(serverId, address, port);
    labels[serverId] = name.empty() ? address : name + "(" + address + ")";
    cameras[serverId] = entry;
  }
  return !cameras.empty();
}

void CCameraProfileChoice::CopyTo(const std::map<int, std::vector<int>>& selection, const std::string& text) {
  for (const auto& server : selection)
    for (int cameraId : server.second) m_pending[server.first][cameraId] = text;
}

// The picks stay in m_pending; only the list of changes is rebuilt on each call. A camera whose
// active profile cannot be read is skipped.
void CCameraProfileChoice::Apply() {
  m_applied.clear();
  for (const auto& server : m_pending) {
    for (const auto& pick : server.second) {
      const int s = server.first, c = pick.first;
      const bool autoOn = pick.second == kAutoProfile;
      // "Auto" is stored as the profile "Normal" with the flag set. Picking it for a camera fixed
      // on "Normal" changes the flag alone: the second branch writes it, and the camera is not
      // listed for reconnecting.
      const std::string target = autoOn ? "Normal" : pick.second;
      std::string active;
      bool activeAuto = false;
      if (!m_pServers->GetActiveProfile(s, c, active, activeAuto)) continue;
      if (active != target) {
        // Only a playing camera needs the viewer to reconnect it.
        if (m_pServers->GetCameraState(s, c) == 1) m_applied[s][c] = target;
        m_pServers->SetActiveProfile(s, c, target, autoOn);
      } else if (activeAuto != autoOn) {
        m_pServers->SetActiveProfile(s, c, target, autoOn);
      }
    }
  }
}

}  // namespace vistel
