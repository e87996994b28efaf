#include "Vistel/model/RemoteServerMgr.h"

#include <cstring>
#include <utility>

#include "Vistel/model/ModelText.h"
#include "clientkit/platform/CodePage.h"
#include "formats/ReplyCodes.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// UTF-16 units of a UTF-8 text.
size_t Utf16Units(const std::string& utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

}  // namespace

CRemoteServerMgr::~CRemoteServerMgr() {
  RemoveAllServers();
  m_logouts.JoinAll();
}

void CRemoteServerMgr::SetInstance(int index) {
  ck::CCritSecLock lock(m_Lock);
  m_nInstance = index;
}

int CRemoteServerMgr::GetInstance() const {
  ck::CCritSecLock lock(m_Lock);
  return m_nInstance;
}

CRemoteServer* CRemoteServerMgr::FindServer(int serverId) {
  for (CRemoteServer* s : m_Servers)
    if (s->m_nServerId == serverId) return s;
  return nullptr;
}

CRemoteCamera* CRemoteServerMgr::FindCamera(CRemoteServer* server, int cameraId) {
  if (server == nullptr) return nullptr;
  for (CRemoteCamera* c : server->m_Cameras)
    if (c->m_nCameraId == cameraId) return c;
  return nullptr;
}

CRemoteCamera* CRemoteServerMgr::FindCamera(int serverId, int cameraId) {
  return FindCamera(FindServer(serverId), cameraId);
}

CRemoteServer* CRemoteServerMgr::NewServer(const CRemoteServer& record, int instance) {
  auto* s = new CRemoteServer;
  *s = record;
  s->SetInstance(instance);
  s->SetModelLock(&m_Lock);
  return s;
}

// ---------------------------------------------------------------- servers

void CRemoteServerMgr::RemoveAllServers() {
  std::vector<std::function<bool()>> logouts;
  {
    ck::CCritSecLock lock(m_Lock);
    logouts = DropServers();
  }
  for (std::function<bool()>& send : logouts) StartLogout(std::move(send), nullptr);
}

std::vector<std::function<bool()>> CRemoteServerMgr::DropServers() {
  std::vector<std::function<bool()>> logouts;
  for (CRemoteServer* s : m_Servers) {
    // Logged out here, so the record's end does not wait for the recorder.
    if (s->m_bOwnsLogin && s->m_bLoggedIn) {
      if (std::function<bool()> send = s->TakeLogout()) logouts.push_back(std::move(send));
    }
    delete s;
  }
  m_Servers.clear();
  return logouts;
}

void CRemoteServerMgr::AddServer(const CRemoteServer& record) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = NewServer(record, m_nInstance >= 0 ? m_nInstance : record.m_nInstance);
  if (s->m_bLoggedIn) s->RegisterTextSessionHandlers();
  m_Servers.push_back(s);
}

bool CRemoteServerMgr::GetServer(int serverId, CRemoteServer& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  out = *s;
  out.m_bOwnsLogin = 0;
  return true;
}

bool CRemoteServerMgr::UpdateServer(const CRemoteServer& record) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(record.m_nServerId);
  if (s == nullptr) return false;
  *s = record;
  return true;
}

void CRemoteServerMgr::GetServers(std::vector<CRemoteServer*>& out) {
  ck::CCritSecLock lock(m_Lock);
  out.clear();
  for (const CRemoteServer* s : m_Servers) {
    auto* copy = new CRemoteServer;
    *copy = *s;
    copy->m_bOwnsLogin = 0;
    out.push_back(copy);
  }
}

bool CRemoteServerMgr::SetServers(const std::vector<CRemoteServer*>& records) {
  if (records.empty()) return true;
  std::vector<std::function<bool()>> logouts;
  {
    ck::CCritSecLock lock(m_Lock);
    int instance = m_nInstance;
    if (instance < 0) instance = m_Servers.empty() ? 0 : m_Servers.front()->m_nInstance;
    logouts = DropServers();
    for (const CRemoteServer* r : records) m_Servers.push_back(NewServer(*r, instance));
  }
  for (std::function<bool()>& send : logouts) StartLogout(std::move(send), nullptr);
  return true;
}

int CRemoteServerMgr::GetServerCount() {
  ck::CCritSecLock lock(m_Lock);
  return static_cast<int>(m_Servers.size());
}

void CRemoteServerMgr::GetServerIds(std::vector<int>& out) {
  ck::CCritSecLock lock(m_Lock);
  out.clear();
  for (const CRemoteServer* s : m_Servers) out.push_back(s->m_nServerId);
}

bool CRemoteServerMgr::GetLoginServerIds(std::vector<int>& out) {
  ck::CCritSecLock lock(m_Lock);
  out.clear();
  for (const CRemoteServer* s : m_Servers)
    if (s->m_bLoggedIn) out.push_back(s->m_nServerId);
  return !out.empty();
}

void CRemoteServerMgr::GetServerList(std::vector<int>& loggedIn, std::vector<std::string>& names,
                                     std::vector<int>& ids) {
  ck::CCritSecLock lock(m_Lock);
  loggedIn.clear();
  names.clear();
  ids.clear();
  for (const CRemoteServer* s : m_Servers) {
    loggedIn.push_back(s->m_bLoggedIn);
    names.push_back(s->m_strName);
    ids.push_back(s->m_nServerId);
  }
}

bool CRemoteServerMgr::IsServerExist(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  return FindServer(serverId) != nullptr;
}

bool CRemoteServerMgr::IsServerLogin(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_bLoggedIn;
}

bool CRemoteServerMgr::IsAnyServerLogin() {
  ck::CCritSecLock lock(m_Lock);
  for (const CRemoteServer* s : m_Servers)
    if (s->m_bLoggedIn) return true;
  return false;
}

#define WITH_SERVER(expr) \
  ck::CCritSecLock lock(m_Lock); \
  CRemoteServer* s = FindServer(serverId); \
  if (s == nullptr) return false; \
  expr; \
  return true

bool CRemoteServerMgr::GetServerName(int serverId, std::string& out) { WITH_SERVER(out = s->m_strName); }
bool CRemoteServerMgr::GetServerUserName(int serverId, std::string& out) { WITH_SERVER(out = s->m_strUserName); }
bool CRemoteServerMgr::GetServerPassword(int serverId, std::string& out) { WITH_SERVER(out = s->m_strPassword); }
bool CRemoteServerMgr::GetServerAddress(int serverId, std::string& address, int& port) {
  WITH_SERVER(address = s->m_strAddress; port = s->m_nPort);
}
bool CRemoteServerMgr::GetLoginUser(int serverId, std::string& out) { WITH_SERVER(out = s->m_strLoginUser); }
bool CRemoteServerMgr::GetLoginPassword(int serverId, std::string& out) { WITH_SERVER(out = s->m_strLoginPassword); }
bool CRemoteServerMgr::GetSavePassword(int serverId, int& out) { WITH_SERVER(out = s->m_bSavePassword); }
bool CRemoteServerMgr::SetSavePassword(int serverId, int value) { WITH_SERVER(s->m_bSavePassword = value); }
bool CRemoteServerMgr::SetServerFlag(int serverId, int value) {
  WITH_SERVER(s->m_bLogoutMark = static_cast<BYTE>(value & 0xFF));
}
bool CRemoteServerMgr::GetSessionNo(int serverId, DWORD& out) { WITH_SERVER(out = s->m_dwSessionNo); }
bool CRemoteServerMgr::GetServerTimeZone(int serverId, ck::TIME_ZONE_INFORMATION& out) {
  WITH_SERVER(out = s->m_TimeZone);
}
bool CRemoteServerMgr::GetServerVersion(int serverId, std::string& type, int version[4]) {
  WITH_SERVER(type = s->m_ServerInfo.Type(); for (int i = 0; i < 4; ++i) version[i] = s->m_ServerInfo.Number(i));
}
bool CRemoteServerMgr::GetPosSettings(int serverId, std::vector<ck::EPOS_Setting>& out) {
  WITH_SERVER(out = s->m_PosSettings);
}

bool CRemoteServerMgr::HasEMapRight(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_nEMap != 0;
}

bool CRemoteServerMgr::HasEditEMapRight(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_nEMap == 1 && s->m_bEditEMap == 1;
}

bool CRemoteServerMgr::IsServerHalvane(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_ServerInfo.IsHalvane();
}

bool CRemoteServerMgr::IsServerSentrio(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_ServerInfo.IsSentrio();
}

bool CRemoteServerMgr::IsServerVersion230(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_ServerInfo.IsSentrio() && s->m_ServerInfo.CompareVersion(">=", 2, 3, 0, 0);
}

bool CRemoteServerMgr::IsChannelLimitReached(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return true;
  int live = 0;
  for (const CRemoteCamera* c : s->m_Cameras)
    if (c->m_nLiveChannel != -1) ++live;
  return live >= s->m_nAllowChannels;
}

void CRemoteServerMgr::FillServerCombo(IServerCombo& combo, int selectedId) {
  ck::CCritSecLock lock(m_Lock);
  combo.ResetContent();
  int i = combo.AddString(ModelString(33963, "N/A"));
  combo.SetItemData(i, -1);
  combo.SetCurSel(i);
  for (const CRemoteServer* s : m_Servers) {
    if (!s->m_bLoggedIn) continue;
    i = combo.AddString(s->m_strName.empty() ? s->m_strAddress : s->m_strName);
    combo.SetItemData(i, s->m_nServerId);
    if (s->m_nServerId == selectedId) combo.SetCurSel(i);
  }
}

void CRemoteServerMgr::FillEMapServerCombo(IServerCombo& combo, int selectedId) {
  ck::CCritSecLock lock(m_Lock);
  combo.ResetContent();
  int i = combo.AddString(ModelString(33963, "N/A"));
  combo.SetItemData(i, -1);
  if (selectedId == -1) combo.SetCurSel(i);
  for (const CRemoteServer* s : m_Servers) {
    if (!s->m_bLoggedIn || s->m_nEMap == 0) continue;
    if (!s->m_ServerInfo.IsHalvane() && !s->m_ServerInfo.IsSentrio()) continue;
    i = combo.AddString(std::string(s->m_strName) + " (" + std::string(s->m_strAddress) + ")");
    combo.SetItemData(i, s->m_nServerId);
    if (s->m_nServerId == selectedId) combo.SetCurSel(i);
  }
}

// ------------------------------------------------------------------ login

bool CRemoteServerMgr::RunQueuedLogin(int serverId, const std::string& user, const std::string& password, int& result) {
  CQvEvent done(FALSE);
  {
    ck::CCritSecLock lock(m_Lock);
    CRemoteServer* s = FindServer(serverId);
    if (s == nullptr) return false;
    s->QueueLogin(user.c_str(), password.c_str(), &done, &m_Lock);
  }
  // The worker takes m_Lock to update the model: wait without it. A server
  // removed meanwhile signals the event as it goes.
  done.Wait(INFINITE);
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  result = s->m_nLoginResult;
  return true;
}

bool CRemoteServerMgr::LoginServer(int serverId, const char* user, const char* password, int& result) {
  return RunQueuedLogin(serverId, user ? user : "", password ? password : "", result);
}

bool CRemoteServerMgr::LoginServerThen(int serverId, const std::string& user, const std::string& password,
                                       std::function<void(bool found, int result)> done) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  s->QueueLogin(user.c_str(), password.c_str(), nullptr, &m_Lock, std::move(done));
  return true;
}

bool CRemoteServerMgr::LogoutServer(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->Logout();
}

bool CRemoteServerMgr::LogoutServerThen(int serverId, std::function<void(bool sent)> done) {
  std::function<bool()> send;
  {
    ck::CCritSecLock lock(m_Lock);
    CRemoteServer* s = FindServer(serverId);
    if (s != nullptr) send = s->TakeLogout();
  }
  if (!send) return false;
  StartLogout(std::move(send), std::move(done));
  return true;
}

void CRemoteServerMgr::StartLogout(std::function<bool()> send, std::function<void(bool sent)> done) {
  m_logouts.Start([send, done] {
    const bool sent = send();
    if (done) done(sent);
  });
}

void CRemoteServerMgr::LoginAutoLoginServers(CQvEvent* stop, std::vector<int>& failed, ProgressFn progress,
                                             void* worker, std::vector<int>* codes) {
  failed.clear();
  if (codes) codes->clear();
  std::vector<int> ids;
  GetServerIds(ids);
  for (int id : ids) {
    if (stop && stop->Check()) {
      failed.clear();
      if (codes) codes->clear();
      return;
    }
    std::string user, password, name, address;
    {
      ck::CCritSecLock lock(m_Lock);
      CRemoteServer* s = FindServer(id);
      if (s == nullptr) return;
      if (!s->m_bAutoLogin || !s->m_bSavePassword) continue;
      user = s->m_strUserName;
      password = s->m_strPassword;
      name = s->m_strName;
      address = s->m_strAddress;
    }
    if (progress) {
      std::string text = TranslateEnglish("Login Server %s (%s)");
      text = FormatTexts(text, {name, address});
      char* buffer = new char[1024];
      std::strncpy(buffer, text.c_str(), 1023);
      buffer[1023] = '\0';
      progress(reinterpret_cast<intptr_t>(buffer), 0, worker);
    }
    int result = 0;
    if (!RunQueuedLogin(id, user, password, result)) return;
    if (result == 0) {
      if (progress) progress(id, 1, worker);
    } else if (result == kReplyNoAnswer) {
      if (progress) progress(id, 4, worker);
    } else {
      failed.push_back(id);
      if (codes) codes->push_back(result);
    }
  }
}

void CRemoteServerMgr::GetServersLostTextSession(std::vector<int>& out) {
  ck::CCritSecLock lock(m_Lock);
  out.clear();
  for (CRemoteServer* s : m_Servers) {
    CTextSessionClient* t = s->m_pTextSession;
    if (!s->m_bLoggedIn || t == nullptr) continue;
    if (t->GetState() == CTextSessionClient::kEnded && t->HasTextSession() == 1) {
      t->SetState(CTextSessionClient::kIdle);
      out.push_back(s->m_nServerId);
    }
  }
}

// ---------------------------------------------------------------- cameras

#define WITH_CAMERA(expr) \
  ck::CCritSecLock lock(m_Lock); \
  CRemoteCamera* c = FindCamera(serverId, cameraId); \
  if (c == nullptr) return false; \
  expr; \
  return true

#define CAMERA_VALUE(fail, expr) \
  ck::CCritSecLock lock(m_Lock); \
  CRemoteCamera* c = FindCamera(serverId, cameraId); \
  if (c == nullptr) return fail; \
  return expr

bool CRemoteServerMgr::GetCameraIds(int serverId, std::vector<int>& out) {
  WITH_SERVER(out.clear(); for (const CRemoteCamera* c : s->m_Cameras) out.push_back(c->m_nCameraId));
}

bool CRemoteServerMgr::GetCameraNameList(int serverId, std::vector<std::string>& names, std::vector<int>& ids) {
  WITH_SERVER(names.clear(); ids.clear(); for (const CRemoteCamera* c
                                               : s->m_Cameras) {
    names.push_back(c->m_strName);
    ids.push_back(c->m_nCameraId);
  });
}

bool CRemoteServerMgr::IsCameraExist(int serverId, int cameraId) { CAMERA_VALUE(false, true); }
bool CRemoteServerMgr::GetCameraName(int serverId, int cameraId, std::string& out) { WITH_CAMERA(out = c->m_strName); }

bool CRemoteServerMgr::GetCameraNameUtf8(int serverId, int cameraId, std::string& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteCamera* c = FindCamera(serverId, cameraId);
  if (c == nullptr) return false;
  std::string utf8;
  // At most 63 UTF-16 units and the terminator, as the recorder's record holds.
  if (!ck::CodePageToUtf8(ck::AnsiCodePage(), c->m_strName, utf8) || Utf16Units(utf8) > 63 || utf8.size() > 383)
    utf8.clear();
  out = utf8;
  return true;
}

bool CRemoteServerMgr::GetCameraText(int serverId, int cameraId, std::string& out) { WITH_CAMERA(out = c->m_strUri); }
int CRemoteServerMgr::GetCameraType(int serverId, int cameraId) { CAMERA_VALUE(-1, c->m_nCameraType); }
int CRemoteServerMgr::GetCameraChannel(int serverId, int cameraId) { CAMERA_VALUE(-1, c->m_nLiveChannel); }
bool CRemoteServerMgr::SetCameraChannel(int serverId, int cameraId, int channel) {
  WITH_CAMERA(c->m_nLiveChannel = channel);
}
int CRemoteServerMgr::GetCameraState(int serverId, int cameraId) { CAMERA_VALUE(-1, c->m_nState); }
bool CRemoteServerMgr::SetCameraState(int serverId, int cameraId, int state) { WITH_CAMERA(c->m_nState = state); }
bool CRemoteServerMgr::IsCameraReconnecting(int serverId, int cameraId) {
  CAMERA_VALUE(false, c->m_bReconnecting != 0);
}
bool CRemoteServerMgr::SetCameraReconnecting(int serverId, int cameraId, bool on) {
  WITH_CAMERA(c->m_bReconnecting = on ? 1 : 0);
}
int CRemoteServerMgr::GetCameraUpdateMark(int serverId, int cameraId) { CAMERA_VALUE(-1, c->m_nUpdateMark); }

bool CRemoteServerMgr::GetCameraUpdateMarks(int serverId, std::vector<int>& out) {
  WITH_SERVER(out.clear(); for (const CRemoteCamera* c : s->m_Cameras) out.push_back(c->m_nUpdateMark));
}

bool CRemoteServerMgr::SetServerCamerasUpdateMark(int serverId, int mark) {
  WITH_SERVER(for (CRemoteCamera* c : s->m_Cameras) c->m_nUpdateMark = mark);
}

bool CRemoteServerMgr::RemoveMarkedCameras(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  for (size_t i = s->m_Cameras.size(); i-- > 0;) {
    if (s->m_Cameras[i]->m_nUpdateMark != 2) continue;
    delete s->m_Cameras[i];
    s->m_Cameras.erase(s->m_Cameras.begin() + static_cast<long>(i));
  }
  return true;
}

bool CRemoteServerMgr::GetActiveProfile(int serverId, int cameraId, std::string& name, bool& autoProfile) {
  WITH_CAMERA(name = c->m_strActiveProfile; autoProfile = c->m_bAutoProfile != 0);
}
bool CRemoteServerMgr::SetActiveProfile(int serverId, int cameraId, const std::string& name, bool autoProfile) {
  WITH_CAMERA(c->SetActiveProfile(name, autoProfile));
}
bool CRemoteServerMgr::HasProfiles(int serverId, int cameraId) { CAMERA_VALUE(false, !c->m_Profiles.empty()); }
bool CRemoteServerMgr::GetCameraProfiles(int serverId, int cameraId, std::vector<std::string>& out) {
  WITH_CAMERA(out.clear(); for (const ck::SProfileInfo& p : c->m_Profiles) out.push_back(p.strProfileName));
}
bool CRemoteServerMgr::GetCameraProfileList(int serverId, int cameraId, std::vector<ck::SProfileInfo>& out) {
  WITH_CAMERA(out = c->m_Profiles);
}
bool CRemoteServerMgr::IsCameraPTZ(int serverId, int cameraId) { CAMERA_VALUE(false, c->m_bPTZ != 0); }
bool CRemoteServerMgr::IsPTZEnabled(int serverId, int cameraId) {
  CAMERA_VALUE(false, c->m_PTZSettings.m_bPTZEnable != 0);
}
bool CRemoteServerMgr::IsHomeSupported(int serverId, int cameraId) {
  CAMERA_VALUE(false, c->m_PTZSettings.m_bSupportHome != 0);
}
bool CRemoteServerMgr::IsMouseMoveSupported(int serverId, int cameraId) {
  CAMERA_VALUE(false, c->m_PTZSettings.m_bSupportMouseMove != 0);
}
bool CRemoteServerMgr::IsAutoPan(int serverId, int cameraId) { CAMERA_VALUE(false, c->m_PTZSettings.m_bAutoPan != 0); }
int CRemoteServerMgr::GetPTZCapability(int serverId, int cameraId) {
  CAMERA_VALUE(-1, c->m_PTZSettingsExt.m_nPTZCapability);
}
int CRemoteServerMgr::GetPTZCameraType(int serverId, int cameraId) { CAMERA_VALUE(-1, c->m_PTZSettings.m_eCameraType); }
bool CRemoteServerMgr::SendPTZCommand(int serverId, int cameraId, const char* command) {
  WITH_CAMERA(c->SendPTZCommand(command));
}
bool CRemoteServerMgr::JoystickPTZ(int serverId, int cameraId, int x, int y, int z) {
  WITH_CAMERA(c->JoystickPTZ(x, y, z));
}
bool CRemoteServerMgr::QueryPTZPresets(int serverId, int cameraId) { WITH_CAMERA(c->QueryPTZPresets()); }
bool CRemoteServerMgr::SetCameraIsIMV(int serverId, int cameraId, bool on) { WITH_CAMERA(c->SetIMV(on)); }
bool CRemoteServerMgr::IsCameraIMV(int serverId, int cameraId) { CAMERA_VALUE(false, c->IsIMV()); }
bool CRemoteServerMgr::SetCameraIMVPosition(int serverId, int cameraId, const IMVViewPosition& p) {
  WITH_CAMERA(c->SetIMVPosition(p));
}
bool CRemoteServerMgr::GetCameraIMVPosition(int serverId, int cameraId, IMVViewPosition& out) {
  WITH_CAMERA(c->GetIMVPosition(out));
}

bool CRemoteServerMgr::FindCameraByUri(const std::string& uri, int& serverId, std::string& serverName, bool& loggedIn,
                                       int& cameraId, std::string& cameraName) {
  ck::CCritSecLock lock(m_Lock);
  for (const CRemoteServer* s : m_Servers) {
    for (const CRemoteCamera* c : s->m_Cameras) {
      if (uri != c->m_strUri.c_str()) continue;
      serverId = s->m_nServerId;
      serverName = s->m_strName;
      loggedIn = s->m_bLoggedIn != 0;
      cameraId = c->m_nCameraId;
      cameraName = c->m_strName;
      return true;
    }
  }
  return false;
}

void CRemoteServerMgr::FindCameraByChannel(int channel, int& serverId, int& cameraId) {
  ck::CCritSecLock lock(m_Lock);
  for (const CRemoteServer* s : m_Servers) {
    for (const CRemoteCamera* c : s->m_Cameras) {
      if (c->m_nLiveChannel != channel) continue;
      serverId = s->m_nServerId;
      cameraId = c->m_nCameraId;
    }
  }
}

bool CRemoteServerMgr::SetManualRecord(int serverId, int cameraId, int enable) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  CRemoteCamera* c = FindCamera(s, cameraId);
  if (c == nullptr) return false;
  s->m_Client.SetManualRecord(s->m_strUrl.c_str(), s->m_dwSessionNo, c->m_nChannel, enable);
  return true;
}

}  // namespace vistel
