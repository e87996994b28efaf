// CRemoteCamera: the viewer's record of one camera of one recorder: how to
// address its live stream, its name and model, its state in the viewer, its
// PTZ settings and stream profiles, its fisheye view. It also sends the
// three PTZ requests that act on one camera, through its recorder's QVSP
// client.
//
// No lock of its own: the viewer and the recorder's worker reach it under
// the server manager's lock; the PTZ requests run on the caller's thread
// with that lock held. The owning CRemoteServer creates and deletes it;
// m_pServer is a plain back pointer.
#pragma once

#include <string>
#include <vector>

#include "Vistel/model/ModelTypes.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "clientkit/net/PTZSettings.h"
#include "clientkit/net/QVSPClient.h"

namespace vistel {

class CRemoteServer;

class CRemoteCamera {
 public:
  CRemoteCamera() { m_IMVPosition.Reset(); }
  virtual ~CRemoteCamera() = default;
  CRemoteCamera(const CRemoteCamera&) = delete;
  // Copies everything but m_pServer and m_bReconnecting.
  CRemoteCamera& operator=(const CRemoteCamera& o);

  bool SetActiveProfile(const std::string& name, bool autoProfile);
  // Chooses the active profile of a new profile list: the old name when it
  // is still offered, else the first that suits the camera type; rebuilds
  // m_strUri from urlPrefix in both cases.
  void ChooseDefaultProfile(const QvString& urlPrefix);

  // A command beginning "PresetGet" reloads the presets instead of being
  // sent. Results are not reported.
  void SendPTZCommand(const char* command);
  void JoystickPTZ(int x, int y, int z);
  void QueryPTZPresets();

  bool IsIMV() const { return m_bIMV != 0; }
  void SetIMV(bool on) { m_bIMV = on ? 1 : 0; }
  void SetIMVPosition(const IMVViewPosition& p) { m_IMVPosition = p; }
  void GetIMVPosition(IMVViewPosition& out) const { out = m_IMVPosition; }

  QvString m_strUri;
  QvString m_strName;
  QvString m_strModel;
  int m_nState = 0;  // viewer: 0 idle, 1 in a pane, 2 connecting
  BYTE m_bPTZ = 0;
  int m_nLiveChannel = -1;
  int m_nChannel = -1;
  CRemoteServer* m_pServer = nullptr;
  int m_nCameraId = -1;
  clientkit::CPTZSettings m_PTZSettings;
  clientkit::CPTZSettingsExt m_PTZSettingsExt;
  int m_nUpdateMark = 0;  // 0 kept, 1 new, 2 stale
  int m_nCameraType = -1;
  std::vector<clientkit::SProfileInfo> m_Profiles;
  std::string m_strActiveProfile;
  BYTE m_bAutoProfile = 0;
  BYTE m_bReconnecting = 1;
  IMVViewPosition m_IMVPosition;
  int m_bIMV = 0;

 private:
  bool UseV2() const;
};

}  // namespace vistel
