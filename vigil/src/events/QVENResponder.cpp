// CQVENResponder: one QVEN/1.0 request and its reply, or a USERLOGIN whose
// connection becomes an event session.
#include <cstring>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/StoreFileIO_linux.h"
#include "base/fsusage.h"
#include "base/utils_text.h"
#include "POS/VideoTagger.h"
#include "POS/VideoTaggerContainer.h"
#include "core/CameraControl.h"
#include "core/UserAccount.h"
#include "events/EventActionManager.h"
#include "events/MailSettings.h"
#include "events/QVENServer.h"
#include "events/SettingsFile.h"
#include "formats/ReplyCodes.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVPPServer.h"
#include "servers/QVSPServer.h"

namespace {

const int kMaxPart = 2048;
const int kPasswordMax = 255;
const int kTimeZoneInfoSize = 172;
const char* const kAdministrator = "admin";

int BitCount(DWORD v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

}  // namespace

CQVENResponder::~CQVENResponder() { WaitComplete(); }

void CQVENResponder::ReturnOK() { SendStr("QVEN/1.0 200 OK\r\n\r\n"); }

void CQVENResponder::ReturnError(int errorCode) {
  QvString text;
  SendStr(text.Format("QVEN/1.0 %d\r\n\r\n", errorCode));
}

void CQVENResponder::Do() {
  QvString line;
  SetReadDeadline(m_pServer->GetSessionTimings().requestMs);
  ReadUntil(line, "\r\n", kMaxPart);
  ReadUntil(m_RequestHeader, "\r\n\r\n", kMaxPart);
  ClearReadDeadline();
  const std::vector<QvString> words = SplitPieces(line, " \r\n");
  if (words.size() < 2 || words[0].size() > 31 || words[1].size() > 9 || words[1] != "QVEN/1.0") {
    ReturnError(500);
    return;
  }
  m_Method = words[0];
  struct Route {
    const char* method;
    void (CQVENResponder::*handler)();
  };
  static const Route kRoutes[] = {
      {"USERLOGIN", &CQVENResponder::QVENUserLogin},
      {"GETCAMERALIST", &CQVENResponder::QVENGetCameraList},
      {"GETIODEV", &CQVENResponder::QVENGetIODev},
      {"GETSERVERINFO", &CQVENResponder::QVENGetServerInfo},
      {"GETNETSERVICESTATUS", &CQVENResponder::QVENGetNetworkSericeStatus},
      {"GETTIMEZONEINFO", &CQVENResponder::QVENGetTimeZoneInfo},
      {"FORCEOUTPUT", &CQVENResponder::QVENForceOutput},
      {"CHECKALIVE", &CQVENResponder::QVENUCheckAlive},
      {"GETFUNCTIONABILITY", &CQVENResponder::QVENGetServerAbility},
  };
  for (const Route& r : kRoutes) {
    if (m_Method == r.method) {
      (this->*r.handler)();
      return;
    }
  }
  if (m_pServer->HiddenRoute(m_Method) == kQvenHiddenGetPosList) {
    QVENGetPOSList();
    return;
  }
  ReturnError(500);
}

int CQVENResponder::CheckUser() {
  QvString user;
  GetOptionAsString(m_RequestHeader, "Username:", user);
  int length = 0;
  GetOptionAsInt(m_RequestHeader, "Password-Length:", length);
  // A length the buffer cannot hold is refused before any byte is read.
  if (length < 0 || length > kPasswordMax) return kReplyPasswordIncorrect;
  char buffer[kPasswordMax + 1] = {};
  if (length > 0) {
    SetReadDeadline(m_pServer->GetSessionTimings().requestMs);
    Recv(buffer, length);
    ClearReadDeadline();
    CUserAccount::Crypt(buffer, static_cast<DWORD>(length), nullptr, 0);
  }
  buffer[length] = '\0';
  if (user != kAdministrator) return kReplyInvalidUser;
  switch (CheckUserPassword(user.c_str(), buffer)) {
    case kPasswordMatches: return 0;
    case kPasswordStoreUnreadable: return 500;
    default: return kReplyPasswordIncorrect;
  }
}

void CQVENResponder::QVENUserLogin() {
  const int maxConn = m_pServer->GetMaxConn();
  if (m_pServer->GetClientCount() >= maxConn) {
    ReturnError(kReplyMaxUserReached);
    return;
  }
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  CEventSession* session = m_pServer->CreateSession(maxConn);
  if (session == nullptr) {
    ReturnError(kReplyMaxUserReached);
    return;
  }
  QvString reply;
  SendStr(reply.Format(
      "QVEN/1.0 200 OK\r\nServer-Type: %s\r\nServer-Version: %s\r\nOEM-Name: Tolmo_HSX-860-4\r\nUser-Valid: "
      "1\r\nUser-Session-No: %u\r\n\r\n",
      "Sentrio", "2.8.0", session->GetNo()));
  SOCKET s = INVALID_SOCKET;
  Delegate(s);
  session->Assign(s);
  session->Create();
}

void CQVENResponder::QVENGetCameraList() {
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  ICameraControl* monitor = CameraControl();
  int enabled[MAX_NUM_OF_IPCAM] = {};
  if (monitor) monitor->GetChannelEnabledStatus(enabled, MAX_NUM_OF_IPCAM);
  QvString lines, line;
  int k = 0;
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
    if (!enabled[c]) continue;
    lines += line.Format(
        "Camera%d-Name: %s\r\nCamera%d-ID: %d\r\nCamera%d-Model: %s\r\nCamera%d-PTZ: %d\r\nCamera%d-Index: "
        "%d\r\nCamera%d-IsSupportAudio: %d\r\n",
        k, g_CameraName.Get(c).c_str(), k, 10000 + c, k, g_CameraModel.Get(c).c_str(), k,
        static_cast<int>(monitor->GetPTZCapabilty(c) & 1), k, c, k, monitor->IsSupportAudio(c) ? 1 : 0);
    ++k;
  }
  QvString profile;
  if (CQVSPServer* live = g_pQvspServer) live->GetProfileString(profile);
  QvString reply;
  reply.Format("QVEN/1.0 200 OK\r\nCamera-Count: %d\r\n%s", k, lines.c_str());
  reply += line.Format("Content-Length: %d\r\n\r\n", static_cast<int>(profile.size()));
  reply += profile;
  SendStr(reply);
}

void CQVENResponder::QVENGetIODev() {
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  std::vector<IODevInfo> devices;
  if (CEventActionManager* engine = g_pEventManager) engine->Registry().GetIODevice(devices);
  QvString lines, line;
  for (size_t i = 0; i < devices.size(); ++i) {
    const IODevInfo& d = devices[i];
    const int n = static_cast<int>(i);
    const int s = d.cam_id;
    const bool slotOk = s >= 0 && s < NUM_OF_IO_SLOTS;
    const QvString name = d.bIsIOBOX ? d.sDeviceName4UI : g_CameraName.Get(s);
    const DWORD inputs = slotOk ? g_InputPinEnable[s].load() : 0;
    const DWORD outputs = slotOk ? g_OutputPinEnable[s].load() : 0;
    lines += line.Format("Device%d-Name: %s\r\nDevice%d-ID: %d\r\nDevice%d-InputCount: %d\r\n", n, name.c_str(), n,
                         d.bIsIOBOX ? static_cast<int>(d.dwIOBOXID) : 50000 + s, n, BitCount(inputs & 0xFFFF));
    for (int p = 0, k = 0; p < 16; ++p) {
      if (((inputs >> p) & 1) == 0) continue;
      lines += line.Format("Input%d-%d-Name: %s-%s\r\nInput%d-%d-ID: %d\r\n", n, k, name.c_str(),
                           d.DIs[p].szName4UI.c_str(), n, k, static_cast<int>(d.DIs[p].dwPinID));
      ++k;
    }
    lines += line.Format("Device%d-OutputCount: %d\r\n", n, BitCount(outputs & 0xFFFF));
    for (int p = 0, k = 0; p < 16; ++p) {
      if (((outputs >> p) & 1) == 0) continue;
      lines += line.Format("Output%d-%d-Name: %s-%s\r\nOutput%d-%d-ID: %d\r\n", n, k, name.c_str(),
                           d.DOs[p].szName4UI.c_str(), n, k, static_cast<int>(d.DOs[p].dwPinID));
      ++k;
    }
  }
  QvString reply;
  SendStr(
      reply.Format("QVEN/1.0 200 OK\r\nDevice-Count: %d\r\n%s\r\n", static_cast<int>(devices.size()), lines.c_str()));
}

void CQVENResponder::QVENGetServerInfo() {
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  int recording = 0;
  if (Scheduler* scheduler = g_pScheduler) {
    const auto mode = scheduler->GetCurrRecordingMode();
    recording = mode == kRECORDING_MODE_ALWAYS || mode == kRECORDING_MODE_SCHEDULE ? 1 : 0;
  }
  const int recycle = g_pRecordFileManager ? static_cast<int>(g_pRecordFileManager->GetRecycleEnabled()) : 0;
  int t[6] = {0, 0, 0, 0, 0, 0};
  std::string lastDate;
  if (std::unique_ptr<CIniFile> stat = OpenSettingsFile("cmsstat")) {
    const char* keys[6] = {"Year", "Mon", "Day", "Hour", "Min", "Sec"};
    for (int i = 0; i < 6; ++i) t[i] = stat->GetIntValue(keys[i], "LastAutoRecycleTime", 0);
    lastDate = stat->GetValue("LastDate", "LastAutoRecycleTime");
  }
  QvString last = "N/A";
  if (lastDate.size() >= 8)
    last = lastDate.substr(0, 4) + "/" + lastDate.substr(4, 2) + "/" + lastDate.substr(6, 2) + " 23:59:59";

  int freeMb = -1, totalMb = -1;
  unsigned long long rootDevice = 0;
  if (QvFileDevice(QvSystemFsPath().c_str(), &rootDevice)) {
    freeMb = totalMb = 0;
    for (int i = 0; i < VOLUMES_COUNT; ++i) {
      const std::string volume = QvRootPath(VIDEODATA_PATH[i]);
      unsigned long long device = 0;
      if (!QvFileDevice(volume.c_str(), &device) || device == rootDevice) continue;
      const unsigned int full = GetFullDiskSpace(volume.c_str());
      const unsigned int avail = GetFreeDiskSpace(volume.c_str());
      if (full > 0) totalMb += static_cast<int>(full);
      if (avail != 0) freeMb += static_cast<int>(avail);
    }
  }
  QvString reply;
  SendStr(reply.Format(
      "QVEN/1.0 200 OK\r\nLoginUser: %s\r\nEnableRecording: %d\r\nEnableRecycle: %d\r\nKeepDays: %d\r\nRecycleExe: "
      "%d\r\nLastRecycle-Year: %d\r\nLastRecycle-Month: %d\r\nLastRecycle-Day: %d\r\nLastRecycle-Hour: "
      "%d\r\nLastRecycle-Minute: %d\r\nLastRecycle-Second: %d\r\nLastRecycle: %s\r\nFreeMBytes: %d\r\nTotalMBytes: "
      "%d\r\nCPUTemperature: %d\r\nFanSpeed: %d\r\n\r\n",
      "Tolmo VRB-640", recording, recycle, 2, lastDate.empty() ? 0 : 1, t[0], t[1], t[2], t[3], t[4], t[5],
      last.c_str(), freeMb, totalMb, 0, 0));
}

void CQVENResponder::QVENGetNetworkSericeStatus() {
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  CQVSPServer* live = g_pQvspServer;
  CQVPPServer* playback = g_pQvppServer;
  QvString reply;
  SendStr(reply.Format(
      "QVEN/1.0 200 OK\r\nQVSP-Port: %d\r\nQVSP-ServiceStarted: %d\r\nQVPP-Port: %d\r\nQVPP-ServiceStarted: "
      "%d\r\nRemoteDesktop-Port: %d\r\nRemoteDesktop-ServiceStarted: %d\r\n\r\n",
      live ? live->GetPort() : 0, live ? static_cast<int>(live->ServiceStarted()) : 0,
      playback ? playback->GetPort() : 0, playback ? static_cast<int>(playback->ServiceStarted()) : 0, 0, 0));
}

void CQVENResponder::QVENGetTimeZoneInfo() {
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  BYTE zone[kTimeZoneInfoSize] = {};
  const tm now = QvLocalNow();
  const int32_t bias = static_cast<int32_t>(-(now.tm_gmtoff / 60));
  memcpy(zone, &bias, sizeof(bias));  // little-endian, as the client reads it
  QvString head;
  head.Format("QVEN/1.0 200 OK\r\nContent-Length: %d\r\n\r\n", kTimeZoneInfoSize);
  SendPiece pieces[2] = {{head.data(), static_cast<int>(head.size())}, {zone, kTimeZoneInfoSize}};
  SendV(pieces, 2);
}

void CQVENResponder::QVENForceOutput() {
  int device = 0, status = 0;
  GetOptionAsInt(m_RequestHeader, "DeviceID:", device);
  GetOptionAsInt(m_RequestHeader, "Status:", status);
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  if (CEventActionManager* engine = g_pEventManager) engine->PostOutput(static_cast<DWORD>(device), status == 1);
  ReturnOK();
}

void CQVENResponder::QVENUCheckAlive() { ReturnOK(); }

void CQVENResponder::QVENGetServerAbility() {
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  QvString reply;
  SendStr(reply.Format(
      "QVEN/1.0 200 OK\r\nOneMinPlayback: 0\r\nAllowTalk: 0\r\nAllowPOS: 1\r\nIOAssociatedCam: 0\r\n%s %d\r\n\r\n",
      "ServerCodePageCap:", 65001));
}

void CQVENResponder::QVENGetPOSList() {
  if (int error = CheckUser()) {
    ReturnError(error);
    return;
  }
  QvString lines, line;
  int k = 0;
  if (CVideoTaggerContainer* list = g_pVideoTaggerContainer) {
    for (int i = 0; i < list->GetVideoTaggerCount(); ++i) {
      IVideoTagger* tagger = list->GetIVideoTagger(i);
      if (tagger == nullptr || !tagger->m_Setting.bActive) continue;
      const EPOS_Setting& s = tagger->m_Setting;
      const int cameras = static_cast<int>(s.vAssociation.size());
      lines += line.Format("POS%d-Name: %s\r\nPOS%d-ID: %d\r\nPOS%d-Index: %d\r\nPOS%d-AssociateCamCount:%d\r\n", k,
                           s.Name.c_str(), k, static_cast<int>(s.PosId), k, i, k, cameras);
      for (int j = 0; j < cameras; ++j)
        lines += line.Format("POS%d-AssociateCam%d:%d\r\n", k, j, static_cast<int>(s.vAssociation[j].CameraId));
      ++k;
    }
  }
  // The server lines close the header block, whose empty line ends the reply.
  lines += line.Format("Server-Type: Sentrio\r\nVersion: %s\r\n", "2.8.0");
  QvString reply;
  SendStr(reply.Format("QVEN/1.0 200 OK\r\nPOS-Count: %d\r\n%s\r\n", k, lines.c_str()));
}
