/*
 * Copies a camera's record, keeps its active profile and stream address in step, and sends its PTZ
 * requests. The address ends in the profile's name, so both functions that change the profile
 * rewrite m_strUri too. Requests go out through the client and session number of the server behind
 * m_pServer; without a server they do nothing.
 */
#include "Vistel/model/RemoteCamera.h"

#include <cstring>

#include "Vistel/model/RemoteServer.h"

namespace vistel {

// m_pServer is left alone so that a copy does not point at the source's recorder;
// CRemoteServer::operator= sets it to the new owner afterwards.
CRemoteCamera& CRemoteCamera::operator=(const CRemoteCamera& o) {
  if (this == &o) return *this;
  m_strUri = o.m_strUri;
  m_strName = o.m_strName;
  m_strModel = o.m_strModel;
  m_nState = o.m_nState;
  m_bPTZ = o.m_bPTZ;
  m_nLiveChannel = o.m_nLiveChannel;
  m_nChannel = o.m_nChannel;
  m_nCameraId = o.m_nCameraId;
  m_PTZSettings = o.m_PTZSettings;
  m_PTZSettingsExt = o.m_PTZSettingsExt;
  m_nUpdateMark = o.m_nUpdateMark;
  m_nCameraType = o.m_nCameraType;
  m_IMVPosition = o.m_IMVPosition;
  m_bIMV = o.m_bIMV;
  m_Profiles = o.m_Profiles;
  m_strActiveProfile = o.m_strActiveProfile;
  m_bAutoProfile = o.m_bAutoProfile;
  return *this;
}

bool CRemoteCamera::SetActiveProfile(const std::string& name, bool autoProfile) {
  const BYTE flag = autoProfile ? 1 : 0;
  if (flag != m_bAutoProfile || name != m_strActiveProfile) {
    // The old name is cut off the address by its length: "live#5_Normal" loses 6 characters and
    // becomes "live#5_Original". This relies on m_strUri ending in the old name. A change of the
    // flag alone yields the same address.
    const size_t n = m_strActiveProfile.size();
    m_strActiveProfile = name;
    m_bAutoProfile = flag;
    std::string uri = m_strUri;
    uri.resize(uri.size() >= n ? uri.size() - n : 0);
    m_strUri = uri + name;
  }
  return true;
}

void CRemoteCamera::ChooseDefaultProfile(const QvString& urlPrefix) {
  const char* wanted = nullptr;
  switch (m_nCameraType) {
    case 0: wanted = "Original"; break;
    case 1:
    case 2: wanted = "Normal"; break;
    case 3: wanted = "H.264"; break;
    default: break;
  }
  std::string chosen;
  for (const clientkit::SProfileInfo& p : m_Profiles)
    if (!m_strActiveProfile.empty() && p.strProfileName == m_strActiveProfile) chosen = m_strActiveProfile;
  if (chosen.empty() && wanted != nullptr) {
    for (const clientkit::SProfileInfo& p : m_Profiles) {
      if (p.strProfileName == wanted) {
        chosen = p.strProfileName;
        break;
      }
    }
  }
  // Neither the old name nor the one preferred for the camera type is offered: name and address
  // stay as they were.
  if (chosen.empty()) return;
  m_strActiveProfile = chosen;
  m_strUri = std::string(urlPrefix) + "live#" + std::to_string(m_nCameraId) + "_" + chosen;
}

bool CRemoteCamera::UseV2() const { return m_pServer != nullptr && m_pServer->SpeaksVersion2(); }

void CRemoteCamera::SendPTZCommand(const char* command) {
  if (m_pServer == nullptr || command == nullptr) return;
  // Compares nine characters, so text after "PresetGet" makes no difference.
  if (std::strncmp(command, "PresetGet", 9) == 0) {
    QueryPTZPresets();
    return;
  }
  clientkit::CQVSPClient& c = m_pServer->m_Client;
  if (UseV2()) c.PTZControl2(m_strUri.c_str(), command, m_pServer->m_dwSessionNo);
  else c.PTZControl(m_strUri.c_str(), command, m_pServer->m_dwSessionNo);
}

void CRemoteCamera::JoystickPTZ(int x, int y, int z) {
  if (m_pServer == nullptr) return;
  clientkit::CQVSPClient& c = m_pServer->m_Client;
  if (UseV2()) c.JoystickPTZControl2(m_strUri.c_str(), m_pServer->m_dwSessionNo, x, y, z);
  else c.JoystickPTZControl(m_strUri.c_str(), m_pServer->m_dwSessionNo, x, y, z);
}

void CRemoteCamera::QueryPTZPresets() {
  if (m_pServer == nullptr) return;
  clientkit::CQVSPClient& c = m_pServer->m_Client;
  // Read into copies: a failed or partial reply leaves the settings as they were.
  clientkit::CPTZSettings settings = m_PTZSettings;
  clientkit::CPTZSettingsExt ext = m_PTZSettingsExt;
  const bool ok = UseV2() ? c.PTZGetPreset2(m_strUri.c_str(), m_pServer->m_dwSessionNo, settings, ext)
                          : c.PTZGetPreset(m_strUri.c_str(), m_pServer->m_dwSessionNo, settings, ext);
  if (!ok) return;
  m_PTZSettings = settings;
  m_PTZSettingsExt = ext;
}

}  // namespace vistel
