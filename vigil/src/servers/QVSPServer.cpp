#include "servers/QVSPServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvRandom_linux.h"
#include "base/utils.h"
#include "core/CameraControl.h"
#include "core/DaemonTrace.h"
#include "core/QvLogD.h"
#include "core/UserAccount.h"
#include "core/UserList.h"
#include "formats/ReplyCodes.h"

namespace {

constexpr DWORD kReapAgeMs = 10000;
constexpr int kDefaultMaxConn = 16;
constexpr int kConstructedMaxConn = 8;

}  // namespace

bool ParseServerInt(const QvString& text, int& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  const long v = strtol(s, &end, 10);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  if (*end != '\0') return false;
  out = static_cast<int>(v);
  return true;
}

void ReadServerFilter(CIniFile& ini, CIPFilter& filter) {
  int one = 0;
  const BOOL white = ParseServerInt(ini.GetValue("WhiteEnable", "BlackWhite"), one) && one == 1;
  const BOOL black = ParseServerInt(ini.GetValue("BlackEnable", "BlackWhite"), one) && one == 1;
  const int count = atoi(ini.GetValue("Count", "BlackWhite").c_str());
  std::vector<IPFilterItem> items;
  // An entry without its first address is no range.
  for (int i : IniKeyIndices(ini, "BlackWhite", {"IPBegin%d"}, count)) {
    QvString key;
    const QvString begin = ini.GetValue(key.Format("IPBegin%d", i), "BlackWhite");
    const QvString end = ini.GetValue(key.Format("IPEnd%d", i), "BlackWhite");
    const QvString access = ini.GetValue(key.Format("Access%d", i), "BlackWhite");
    // The addresses travel in 32-byte fields: a longer text is no address.
    if (begin.size() > 31 || end.size() > 31) continue;
    DWORD start = 0, stop = 0;
    if (!TransIPStrToDWORD(begin.c_str(), start)) continue;
    if (end.empty()) {
      stop = start;
    } else if (!TransIPStrToDWORD(end.c_str(), stop)) {
      continue;
    }
    if (stop < start) continue;
    int a = 0;
    items.emplace_back(start, stop, ParseServerInt(access, a) && a == 1);
  }
  filter.SetFilter(white, black, items);
}

DUAL_STREAM_TYPE SubStreamOfProfile(const QvString& profile) {
  if (profile == "Low") return kDUAL_STREAM_CIF;
  if (profile == "Minimum") return kDUAL_STREAM_QCIF;
  return kDUAL_STREAM_NONE;
}

// ---- CQVSPServer -------------------------------------------------------------

CQVSPServer::CQVSPServer()
    : m_bNeedRestart(FALSE),
      m_nMaxConn(kConstructedMaxConn),
      m_dwLastTimeForUpdateRecordingStatus(0),
      m_dwStatePeriodMs(1000) {
  SetPort(QVSP_DEFAULT_PORT);
  SetReapAgeMs(kReapAgeMs);
}

CQVSPServer::~CQVSPServer() {
  SayBye();
  RemoveAllUserSession();
  RemoveAllTextSession();
}

BOOL CQVSPServer::LoadSetting(char* iniFilename) {
  char* path = GetIniLocation(iniFilename, INI_PERM_RO);
  CIniFile* ini = path ? new CIniFile(path, INI_MODE_RO) : nullptr;
  free(path);
  if (!ini || !ini->IsOpened()) {
    delete ini;
    SetPort(QVSP_DEFAULT_PORT);
    m_nMaxConn = kDefaultMaxConn;
    SetFilter(FALSE, FALSE, {});
    return FALSE;
  }
  int port = ini->GetIntValue("Port", "LiveServer", QVSP_DEFAULT_PORT);
  SetPort(port == 0 ? QVSP_DEFAULT_PORT : port);
  // A missing or unreadable limit would refuse every stream; it counts as
  // the default instead.
  int maxConn = 0;
  m_nMaxConn = ParseServerInt(ini->GetValue("MaxConn", "LiveServer"), maxConn) ? maxConn : kDefaultMaxConn;

  LiveStreamTimings timings = GetStreamTimings();
  timings.sendDeadlineMs = static_cast<DWORD>(
      ini->GetIntValue("SendDeadline", "LiveServer", static_cast<int>(LiveStreamTimings().sendDeadlineMs)));
  SetStreamTimings(timings);
  SetRequestHeadDeadline(static_cast<DWORD>(
      ini->GetIntValue("RequestDeadline", "LiveServer", static_cast<int>(CTCPService::kDefaultRequestHeadMs))));

  SetTextSessionCaps(ini->GetIntValue("MaxTextSessionsPerUser", "LiveServer", kDefaultTextSessionsPerUser),
                     ini->GetIntValue("MaxTextSessions", "LiveServer", kDefaultTextSessions));
  SetMaxConnectionsPerPeer(ini->GetIntValue("MaxConnPerPeer", "LiveServer", CTCPService::kDefaultMaxPerPeer));

  ReadServerFilter(*ini, *this);
  delete ini;
  return TRUE;
}

DWORD CQVSPServer::CreateUserSession(const QvString& username) {
  CQvAutoLock lock(&m_csUserSessions);
  DWORD no = 0;
  for (;;) {
    no = QvRandomNonZero32();
    bool used = false;
    for (const UserSession& s : m_userSessions) used = used || s.sessionNo == no;
    if (!used) break;
  }
  UserSession s;
  s.username = username;
  s.sessionNo = no;
  s.lastAccessTime = GetMsCount();
  m_userSessions.push_back(s);
  return no;
}

BOOL CQVSPServer::CheckUserSession(DWORD userSessionNo) {
  if (userSessionNo == 0) return FALSE;
  CQvAutoLock lock(&m_csUserSessions);
  for (const UserSession& s : m_userSessions) {
    if (s.sessionNo == userSessionNo) return TRUE;
  }
  return FALSE;
}

QvString CQVSPServer::GetSessionUserName(DWORD userSessionNo) {
  if (userSessionNo == 0) return QvString();
  CQvAutoLock lock(&m_csUserSessions);
  for (const UserSession& s : m_userSessions) {
    if (s.sessionNo == userSessionNo) return s.username;
  }
  return QvString();
}

BOOL CQVSPServer::RemoveUserSession(DWORD userSessionNo) {
  CQvAutoLock lock(&m_csUserSessions);
  for (auto it = m_userSessions.begin(); it != m_userSessions.end(); ++it) {
    if (it->sessionNo == userSessionNo) {
      m_userSessions.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

void CQVSPServer::RemoveAllUserSession() {
  CQvAutoLock lock(&m_csUserSessions);
  m_userSessions.clear();
}

int CQVSPServer::GetSessionSizeByUserSession(DWORD userSessionNo) {
  CQvAutoLock lock(&m_csClient);
  int n = 0;
  for (const StrmSenderRef& s : m_sessions) n += s->m_dwUserSessionNo == userSessionNo ? 1 : 0;
  return n;
}

BOOL CQVSPServer::CheckLiveRight(DWORD userSessionNo, int camera) {
  if (!IsCameraChannel(camera)) return FALSE;
  if (!CheckUserSession(userSessionNo)) return FALSE;
  const QvString user = GetSessionUserName(userSessionNo);
  CUserAccount account;
  if (!g_UserList.GetUserAccount(user.c_str(), &account)) return FALSE;
  return account.HasPrivilege(
      static_cast<CUserAccount::UserPrivilege>(CUserAccount::PRIVILEGE_REMOTE_CAMERA_1 + camera));
}

CTCPResponder* CQVSPServer::CreateResponder() { return new CQVSPResponder; }

// ---- CQVSPResponder ----------------------------------------------------------

CQVSPResponder::CQVSPResponder() : m_UserSessionNo(0) {}

CQVSPResponder::~CQVSPResponder() = default;

void CQVSPResponder::Do() {
  RequestLine words;
  const bool fits = ReadRequest(words);
  m_Method = words.method;
  if (words.version != "QVSP/1.0" && words.version != "QVSP/2.0") {
    ReturnError(500, "QVSP/1.0");
    return;
  }
  GetOptionAsInt(m_RequestHeader, "CSeq:", m_nSeq);
  m_UserSessionNo = 0;
  if (!fits) {
    ReturnError(500, words.version);
    return;
  }
  const bool v2 = words.version == "QVSP/2.0";
  const float version = v2 ? 2.0f : 1.0f;
  const QvString& m = m_Method;
  if (m == "DESCRIBE") {
    RTSPDescribe(version);
  } else if (m == "SETUP") {
    RTSPSetup(version);
  } else if (m == "PLAY") {
    RTSPPlay(version);
  } else if (m == "TEARDOWN") {
    RTSPTeardown(version);
  } else if (m == "SEEK" && !v2) {
    RTSPSeek(1.0f);
  } else if (m == "PAUSE" && !v2) {
    RTSPPause(1.0f);
  } else if (m == "USERLOGIN") {
    QVSPUserLogin();
  } else if (m == "USERLOGOUT" && !v2) {
    QVSPUserLogout();
  } else if (m == "QUERYSERVER" && !v2) {
    QVSPQueryServer();
  } else if (m == "GETPROFILES" && v2) {
    QVSPGetProfilesInfo();
  } else if (m == "QUERYSUPPORTFUNCTIONS" && v2) {
    QVSPQuerySupportFunctions();
  } else if (m == "QUERYIODEV") {
    if (v2) {
      QVSPQueryIODev2();
    } else {
      QVSPQueryIODev();
    }
  } else if (m == "QUERYINPUT" && !v2) {
    QVSPQueryInput();
  } else if (m == "FORCEOUTPUT" && !v2) {
    QVSPForceOutput();
  } else if (m == "QUERYPINSTATE" && !v2) {
    QVSPQueryPinState();
  } else if (m == "PTZCONTROL") {
    QVSPPTZControl(version);
  } else if (m == "JOYSTICKPTZCONTROL") {
    QVSPJOYSTICKPTZControl(version);
  } else if (m == "PTZGETPRESET") {
    QVSPPTZGetPTZSettings(version);
  } else if (m == "PTZGETPTZINFO" && v2) {
    QVSPPTZGetPTZInfo();
  } else if (m == "SETPATROLSETTING" && v2) {
    QVSPSetPatrolSetting();
  } else if (m == "EMAPGETVERSION" && !v2) {
    QVSPGetEMapVersion();
  } else if (m == "EMAPGETFILE" && !v2) {
    QVSPGetEMapFile();
  } else if (m == "EMAPSETFILE" && !v2) {
    QVSPSetEMapFile();
  } else if (m == "GETTOLMOEMAP" && !v2) {
    QVSPGetTolmoEMap();
  } else if (m == "QUERYPOSSETTING" && v2 && Server()->PosSettingMethodsRouted()) {
    QVSPQueryPosSetting();
  } else if (m == "SETPOSSETTING" && v2 && Server()->PosSettingMethodsRouted()) {
    QVSPSetPosSetting();
  } else {
    // A viewer asking for sound is told no; the owner reads why in the log.
    if (m == "ENABLEAUDIOVIDEO" && g_pSystemLogd != nullptr) {
      QvString peer, line;
      GetPeerAddress(peer);
      line.Format("Live sound refused: this recorder sends no sound to viewers (%s)", peer.c_str());
      g_pSystemLogd->WriteLog(LOG_INFO, line, nullptr);
    }
    ReturnError(500, words.version);
  }
}

void CQVSPResponder::ReturnError(int errorCode, const std::string& protocol) {
  QvString reply;
  reply.Format("%s %d\r\nCSeq: %d\r\n\r\n", protocol.c_str(), errorCode, m_nSeq);
  // The raw reply is for a developer's trace, not the recorder's console.
  const bool trace = DaemonTraceOn();
  if (trace) printf("ReturnError str=\n%s\n", reply.c_str());
  SendStr(reply);
  if (trace) {
    printf("ReturnError Send Complete");
    fflush(stdout);
  }
}

void CQVSPResponder::RTSPSetup(float version) {
  const char* word = VersionWord(version);
  QvString peer;
  GetPeerAddress(peer);
  QvString streamText;
  bool isLive = false;
  if (!StreamText(streamText, isLive)) {
    ReturnError(500, word);
    return;
  }
  const int maxConn = Server()->GetMaxConn();
  if (Server()->GetSessionSize() >= maxConn) {
    ReturnError(kReplyMaxConnection, "QVSP/1.0");
    return;
  }
  QvString transport;
  GetOptionAsString(m_RequestHeader, "Transport:", transport);
  if (transport != "TCP") {
    ReturnError(500, word);
    return;
  }
  bool audio = true, video = true;
  if (version >= 2.0f) {
    int a = 1, v = 1;
    GetOptionAsInt(m_RequestHeader, "EnableAudio:", a);
    GetOptionAsInt(m_RequestHeader, "EnableVideo:", v);
    audio = a == 1;
    video = v == 1;
  }
  DWORD userSessionNo = 0;
  GetOptionAsDWORD(m_RequestHeader, "User-Session-No:", userSessionNo);

  // Only a logged-in viewer with the right to the camera gets a sender.
  int camera = -1;
  if (isLive) {
    if (version >= 2.0f) {
      unsigned int id = 0;
      if (sscanf(streamText.c_str(), "%u", &id) == 1) camera = static_cast<int>(id % 10000);
    } else if (sscanf(streamText.c_str(), "%d", &camera) != 1) {
      camera = -1;
    }
  }
  if (!IsCameraChannel(camera) || !Server()->CheckLiveRight(userSessionNo, camera)) {
    ReturnError(500, word);
    return;
  }

  bool atLimit = false;
  StrmSenderRef sender = Server()->CreateSession(true, isLive, maxConn, &atLimit);
  if (!sender) {
    ReturnError(kReplyMaxConnection, atLimit ? "QVSP/1.0" : word);
    return;
  }
  sender->SetVersion2(version >= 2.0f);
  sender->SetFile(streamText.c_str());
  const QvString filename = m_URI.substr(m_URI.rfind('/') + 1);
  sender->EditReport([&](RtpReport& r) {
    r.filename = filename;
    r.clientIP = peer;
    r.protocol = "TCP";
    r.bEnableAudio = audio;
    r.bEnableVideo = video;
    r.cameraIndex = camera + 1;
  });
  if (version >= 2.0f) {
    const DUAL_STREAM_TYPE kind = SubStreamOfProfile(sender->GetProfile());
    ICameraControl* cams = CameraControl();
    if (kind != kDUAL_STREAM_NONE && cams) cams->StartDualStreaming(kind, -1);
  }
  sender->m_dwUserSessionNo = userSessionNo;

  QvString reply;
  reply.Format("QVSP/%s 200 OK\r\nCSeq: %d\r\nSession: %u\r\nTotal-Time: %u\r\nTransport: TCP\r\n\r\n",
               VersionNumber(version), m_nSeq, sender->m_dwSessionNo, sender->m_dwTotalTime);
  // The connection is the sender's before the reply goes out: the viewer
  // may PLAY as soon as it has the reply, and the sender must own it then.
  SOCKET handle = INVALID_SOCKET;
  Delegate(handle);
  std::static_pointer_cast<CTCPLiveSender>(sender)->Assign(handle);
  try {
    SendStr(reply);
  } catch (int) {
    ForgetSocket();
    throw;
  }
  ForgetSocket();
}

void CQVSPResponder::RTSPPlay(float version) {
  StrmSenderRef sender = GetSession();
  if (!sender) {
    ReturnError(404, VersionWord(version));
    return;
  }
  sender->Play();
  SendOk(version);
  Server()->OnStreamPlayed(sender->GetReport().cameraIndex);
}

void CQVSPResponder::RTSPTeardown(float version) {
  StrmSenderRef sender = GetSession();
  if (!sender) {
    ReturnError(404, VersionWord(version));
    return;
  }
  if (sender->IsVersionV2()) {
    const DUAL_STREAM_TYPE kind = SubStreamOfProfile(sender->GetProfile());
    ICameraControl* cams = CameraControl();
    if (kind != kDUAL_STREAM_NONE && cams) cams->StopDualStreaming(kind, -1);
  }
  m_pServer->RemoveSession(sender);
  SendOk(version);
}

void CQVSPServer::PutLiveHeader(long ch, BYTE* header, int length) {
  GetLiveSource(kLiveSourceOriginal)->PutHeader(ch, header, length);
}

void CQVSPServer::PutLivePacket(eLiveSourceType source, long ch, BYTE* header, int headerLength, BYTE* payload,
                                int payloadLength, BOOL isAudio, RECORDING_STATUS status) {
  GetLiveSource(source)->PutPacket(ch, header, headerLength, payload, payloadLength, isAudio, status);
}

PacketBytes CQVSPServer::PutSharedLivePacket(long ch, BYTE* header, int headerLength, BYTE* payload, int payloadLength,
                                             BOOL isAudio, RECORDING_STATUS status) {
  PacketBytes bytes;
  GetLiveSource(kLiveSourceOriginal)
      ->PutPacket(ch, header, headerLength, payload, payloadLength, isAudio, status, &bytes);
  return bytes;
}
