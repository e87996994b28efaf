// CRemoteServerMgr: the recorders of one live-view control instance and
// the one door through which the viewer, its dialogs, the e-map and the
// connection worker reach them. Callers name recorders by server id and
// cameras by camera id; the manager finds them, works under its lock and
// copies results out, so no caller keeps a pointer into the model. It
// also turns the PTZ preset menus into command texts.
//
// Threads: any thread. m_Lock (re-entrant) is held for every operation and
// across the requests an operation sends (PTZ, e-map, manual recording,
// I/O polling); only LoginServer and LoginAutoLoginServers wait for a
// recorder's worker without it (the worker takes it to update the model),
// and LoginServerThen does not wait at all.
// Lock order: m_Lock before a recorder's m_IOLock and before a text
// session's lines lock.
//
// Operations naming an unknown recorder or camera return false, 0, -1 or
// an empty result.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "Vistel/model/ModelUi.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/platform/ReapedThreads.h"
#include "clientkit/render/RenderTypes.h"

namespace vistel {

// Menu command identifiers of the PTZ preset menus.
constexpr UINT ID_PRESET_SET_FIRST = 61000;  // + slot 0-31
constexpr UINT ID_PRESET_SET_AUTOPAN = 61032;
constexpr UINT ID_PRESET_SET_AUTOPAN_END = 61033;
constexpr UINT ID_PRESET_CLEAR_ALL = 61034;
constexpr UINT ID_PRESET_GO_FIRST = 62000;       // + slot
constexpr UINT ID_PRESET_GO_USER_FIRST = 62016;  // + user preset 0-4
constexpr UINT ID_PATROL_START = 33940;
constexpr UINT ID_PATROL_STOP = 33941;

class CRemoteServerMgr {
 public:
  // Progress of LoginAutoLoginServers: (new char[1024] text the receiver
  // frees, 0) before a login, then (server id, 1) logged in or (server id,
  // 4) not reached.
  typedef void (*ProgressFn)(intptr_t value, int code, void* worker);

  CRemoteServerMgr() = default;
  virtual ~CRemoteServerMgr();
  CRemoteServerMgr(const CRemoteServerMgr&) = delete;
  CRemoteServerMgr& operator=(const CRemoteServerMgr&) = delete;

  // The control instance; given to every server the manager adds.
  void SetInstance(int index);
  int GetInstance() const;

  // ---- Servers ----
  // RemoveAllServers and SetServers free the records at once: the logout
  // of one logged in goes on a thread of its own, as LogoutServerThen's,
  // which the manager's end waits for.
  void RemoveAllServers();
  void AddServer(const CRemoteServer& record);
  bool GetServer(int serverId, CRemoteServer& out);
  bool UpdateServer(const CRemoteServer& record);
  // New copies (not owning the login); the caller owns them.
  void GetServers(std::vector<CRemoteServer*>& out);
  bool SetServers(const std::vector<CRemoteServer*>& records);
  int GetServerCount();
  void GetServerIds(std::vector<int>& out);
  bool GetLoginServerIds(std::vector<int>& out);
  void GetServerList(std::vector<int>& loggedIn, std::vector<std::string>& names, std::vector<int>& ids);
  bool IsServerExist(int serverId);
  bool IsServerLogin(int serverId);
  bool IsAnyServerLogin();
  bool GetServerName(int serverId, std::string& out);
  bool GetServerUserName(int serverId, std::string& out);
  bool GetServerPassword(int serverId, std::string& out);
  bool GetServerAddress(int serverId, std::string& address, int& port);
  bool GetLoginUser(int serverId, std::string& out);
  bool GetLoginPassword(int serverId, std::string& out);
  bool GetSavePassword(int serverId, int& out);
  bool SetSavePassword(int serverId, int value);
  bool SetServerFlag(int serverId, int value);
  bool GetSessionNo(int serverId, DWORD& out);
  bool GetServerTimeZone(int serverId, clientkit::TIME_ZONE_INFORMATION& out);
  bool HasEMapRight(int serverId);
  bool HasEditEMapRight(int serverId);
  bool IsServerHalvane(int serverId);
  bool IsServerSentrio(int serverId);
  bool IsServerVersion230(int serverId);
  bool GetServerVersion(int serverId, std::string& type, int version[4]);
  bool IsChannelLimitReached(int serverId);
  bool GetPosSettings(int serverId, std::vector<clientkit::EPOS_Setting>& out);
  void FillServerCombo(IServerCombo& combo, int selectedId);
  void FillEMapServerCombo(IServerCombo& combo, int selectedId);

  // ---- Login ----
  bool LoginServer(int serverId, const char* user, const char* password, int& result);
  // As LoginServer without waiting: the login goes on the server's worker,
  // and done gets its end once: whether the server is still there, and the
  // result code. done runs on that worker, or on the thread removing the
  // server (with the manager's lock held) for a login that never ran: it
  // only hands the end on to its own thread. false (done not called) when
  // the server is not in the list.
  bool LoginServerThen(int serverId, const std::string& user, const std::string& password,
                       std::function<void(bool found, int result)> done);
  bool LogoutServer(int serverId);
  // As LogoutServer, but the server is logged out at once and the request
  // to the recorder goes on a thread of its own, which calls done with its
  // outcome; false (done not called) when the server was not logged in.
  bool LogoutServerThen(int serverId, std::function<void(bool sent)> done);
  // codes, when given, gets each failed server's refusal code beside it.
  void LoginAutoLoginServers(CQvEvent* stop, std::vector<int>& failed, ProgressFn progress, void* worker,
                             std::vector<int>* codes = nullptr);
  // Servers whose text session ended since the last call (each loss once).
  void GetServersLostTextSession(std::vector<int>& out);

  // ---- Cameras ----
  bool GetCameraIds(int serverId, std::vector<int>& out);
  bool GetCameraNameList(int serverId, std::vector<std::string>& names, std::vector<int>& ids);
  bool IsCameraExist(int serverId, int cameraId);
  bool GetCameraName(int serverId, int cameraId, std::string& out);
  bool GetCameraNameUtf8(int serverId, int cameraId, std::string& out);
  bool GetCameraText(int serverId, int cameraId, std::string& out);
  int GetCameraType(int serverId, int cameraId);
  int GetCameraChannel(int serverId, int cameraId);
  bool SetCameraChannel(int serverId, int cameraId, int channel);
  int GetCameraState(int serverId, int cameraId);
  bool SetCameraState(int serverId, int cameraId, int state);
  bool IsCameraReconnecting(int serverId, int cameraId);
  bool SetCameraReconnecting(int serverId, int cameraId, bool on);
  int GetCameraUpdateMark(int serverId, int cameraId);
  bool GetCameraUpdateMarks(int serverId, std::vector<int>& out);
  bool SetServerCamerasUpdateMark(int serverId, int mark);
  bool RemoveMarkedCameras(int serverId);
  bool GetActiveProfile(int serverId, int cameraId, std::string& name, bool& autoProfile);
  bool SetActiveProfile(int serverId, int cameraId, const std::string& name, bool autoProfile);
  bool HasProfiles(int serverId, int cameraId);
  bool GetCameraProfiles(int serverId, int cameraId, std::vector<std::string>& out);
  bool GetCameraProfileList(int serverId, int cameraId, std::vector<clientkit::SProfileInfo>& out);
  bool IsCameraPTZ(int serverId, int cameraId);
  bool IsPTZEnabled(int serverId, int cameraId);
  bool IsHomeSupported(int serverId, int cameraId);
  bool IsMouseMoveSupported(int serverId, int cameraId);
  bool IsAutoPan(int serverId, int cameraId);
  int GetPTZCapability(int serverId, int cameraId);
  int GetPTZCameraType(int serverId, int cameraId);
  bool SendPTZCommand(int serverId, int cameraId, const char* command);
  bool JoystickPTZ(int serverId, int cameraId, int x, int y, int z);
  bool QueryPTZPresets(int serverId, int cameraId);
  bool SetCameraIsIMV(int serverId, int cameraId, bool on);
  bool IsCameraIMV(int serverId, int cameraId);
  bool SetCameraIMVPosition(int serverId, int cameraId, const IMVViewPosition& p);
  bool GetCameraIMVPosition(int serverId, int cameraId, IMVViewPosition& out);
  bool FindCameraByUri(const std::string& uri, int& serverId, std::string& serverName, bool& loggedIn, int& cameraId,
                       std::string& cameraName);
  // The last camera showing on the channel writes the outputs; none leaves them.
  void FindCameraByChannel(int channel, int& serverId, int& cameraId);
  bool SetManualRecord(int serverId, int cameraId, int enable);

  // ---- E-map and devices ----
  bool DownloadEMapFile(int serverId, const char* folder, const char* fileName);
  bool UploadEMapFile(int serverId, const char* path, int mode);
  bool GetTolmoEMap(int serverId, std::string& fileName, BOOL intoResources);
  bool GetEMapVersion(int serverId, int& version);
  bool GetDeviceIdMap(int serverId, std::set<int>& out);
  int FindDevice(int serverId, int deviceId);

  // ---- POS text of a camera (the text session's draw text, in place) ----
  bool GetPosText(int serverId, int cameraId, std::string& out);
  bool GetPosCodePage(int serverId, int cameraId, DWORD& out);
  bool GetPosOverlayRect(int serverId, int cameraId, int ignored, int lineHeight, int& scrollLine, int& firstLine,
                         clientkit::RECT& rect, clientkit::POINT& origin);

  // ---- I/O pins ----
  int GetInputPinCount(int serverId);
  int GetOutputPinCount(int serverId);
  bool GetInputPinText(int serverId, int first, int offset, std::string& out);
  bool GetOutputPinText(int serverId, int first, int offset, std::string& out, bool& access);
  bool ToggleOutputPin(int serverId, int index);
  bool GetIOPins(int serverId, std::vector<RemoteIOPin>& out);
  bool GetIOPinState(int serverId, int key, int& state);
  bool QueryIOPinStates(int serverId);
  bool GetIOStatus(int serverId, int firstInput, int inputCount, std::vector<int>& inputs, int firstOutput,
                   int outputCount, std::vector<int>& outputs);
  bool GetInputPinPage(int serverId, int count, int first, int maxLength, int onValue, std::vector<int>& states,
                       std::vector<std::string>& labels);
  bool GetOutputPinPage(int serverId, int count, int first, int maxLength, int onValue, std::vector<int>& states,
                        std::vector<std::string>& labels);
  bool GetIOPinList(int serverId, std::vector<std::string>& names, std::vector<int>& keys, std::vector<bool>& inputs);

  // ---- PTZ presets and patrol ----
  bool BuildPresetGoMenu(int serverId, int cameraId, std::string names[32], IPtzMenu& setMenu, IPtzMenu& goMenu);
  bool BuildPresetSetMenu(int serverId, int cameraId, IPtzMenu& setMenu);
  bool OnPresetSetCommand(int serverId, int cameraId, UINT id, ILiLinPresetDlg& lilin, IPresetNameDlg& name,
                          ILiLinGroupDlg& groups, clientkit::HWND parent);
  bool OnPresetGoCommand(int serverId, int cameraId, UINT id);
  bool SavePreset(int serverId, int cameraId, int slot, bool set, const std::string& name);
  bool SaveLiLinPreset(int serverId, int cameraId, int slot, BYTE dwell, BYTE speed);
  bool SaveLiLinGroups(int serverId, int cameraId, BYTE mask);
  bool IsPresetSet(int serverId, int cameraId, int slot);
  bool GetPresetName(int serverId, int cameraId, int slot, std::string& out);
  bool IsPresetClearAllAllowed(int serverId, int cameraId);
  bool GetPatrolOpt(int serverId, int cameraId, clientkit::CPTZSettings::PatrolOpt& out);
  bool SetPatrolSetting(int serverId, int cameraId, const clientkit::CPTZSettings::PatrolOpt& patrol);
  bool GetPatrolState(int serverId, int cameraId, bool& canStart, bool& running);
  bool UpdatePatrolCmdUI(int serverId, int cameraId, ICmdUI& cmd);

 private:
  CRemoteServer* FindServer(int serverId) REQUIRES(m_Lock);
  CRemoteCamera* FindCamera(CRemoteServer* server, int cameraId);
  CRemoteCamera* FindCamera(int serverId, int cameraId) REQUIRES(m_Lock);
  // A new server holding a copy of record, bound to this manager.
  CRemoteServer* NewServer(const CRemoteServer& record, int instance);
  bool PinPage(int serverId, bool inputs, int count, int first, int maxLength, int onValue, std::vector<int>& states,
               std::vector<std::string>& labels);
  // Waits for a queued login without m_Lock; false when the server went.
  bool RunQueuedLogin(int serverId, const std::string& user, const std::string& password, int& result);

  // Runs a logout's request on a thread of its own, then done (when given).
  void StartLogout(std::function<bool()> send, std::function<void(bool sent)> done);
  // Frees every server; the logouts of those logged in are returned for
  // StartLogout, which the caller runs without the lock.
  std::vector<std::function<bool()>> DropServers() REQUIRES(m_Lock);

  clientkit::CReapedThreads m_logouts;

  mutable clientkit::CCriticalSection m_Lock;
  std::vector<CRemoteServer*> m_Servers GUARDED_BY(m_Lock);  // owned
  int m_nInstance GUARDED_BY(m_Lock) = -1;                   // -1: not told
};

}  // namespace vistel
