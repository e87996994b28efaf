#include "clientkit/net/QVSPClient.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "base/AtomicFile.h"
#include "clientkit/net/HeaderOptions.h"
#include "clientkit/platform/UserFolders.h"
#include "formats/ReplyCodes.h"

namespace clientkit {

namespace {

QvString Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
QvString Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&s[0], s.size() + 1, fmt, ap2);
  va_end(ap2);
  return QvString(s);
}

const char* Version(bool v2) { return v2 ? "QVSP/2.0" : "QVSP/1.0"; }

bool NamesModel(const QvString& text) {
  return std::strstr(text.c_str(), "HSX-860") != nullptr || std::strstr(text.c_str(), "HSX-868") != nullptr;
}

// A count read from a reply; false when it is past the limit.
bool CountOk(int n) { return n <= kMaxQvspCount; }

}  // namespace

bool SafeFileName(const char* name, std::string& out) {
  std::string s = name ? name : "";
  const size_t cut = s.find_last_of("/\\");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  if (s.empty() || s == "." || s == "..") return false;
  out = s;
  return true;
}

CQVSPClient& CQVSPClient::operator=(const CQVSPClient& o) {
  if (this != &o) {
    m_nPort = o.m_nPort;
    m_nCSeq = o.m_nCSeq;
    m_szHost = o.m_szHost;
    m_szURL = o.m_szURL;
    m_dwServerCodePageCap = o.m_dwServerCodePageCap;
  }
  return *this;
}

bool CQVSPClient::Connect(CNetHelper& sock, const char* url, DWORD connectMs) {
  m_szURL = url ? url : "";
  ParseUrlHost(m_szURL, m_szHost);
  if (connectMs > 0) sock.Open(m_szHost, m_nPort, connectMs, true);
  else sock.Open(m_szHost, m_nPort);
  return sock.GetSocket() != 0;
}

std::string CQVSPClient::RequestLine(const char* method, const char* url, bool v2, const std::string& headers) {
  std::string s = Format("%s %s %s\r\nCSeq: %d\r\n", method, url, Version(v2), m_nCSeq++);
  return s + headers;
}

int CQVSPClient::ReadStatus(CNetHelper& sock, QvString& reply, bool v2, DWORD waitMs) {
  reply.clear();
  sock.ReadUntil(reply, "\r\n\r\n", waitMs);
  int status = 0;
  if (!GetOptionAsInt(reply, Version(v2), status)) return 0;
  return status;
}

void CQVSPClient::Pause() {
  if (m_settings.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.pauseMs));
}

bool CQVSPClient::ReadBody(CNetHelper& sock, int length, std::string& body) {
  if (length < 0 || length > kMaxQvspBody) return false;
  body.assign(static_cast<size_t>(length), '\0');
  if (length > 0) sock.Recv(&body[0], length, m_settings.bodyWaitMs);
  return true;
}

bool CQVSPClient::Simple(const char* url, const char* method, bool v2, const QvString& headers, QvString* reply) {
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(RequestLine(method, url, v2, headers));
    QvString r;
    const int status = ReadStatus(sock, r, v2, m_settings.controlWaitMs);
    if (reply) *reply = r;
    return status == 200;
  } catch (int) {
    return false;
  }
}

int CQVSPClient::UserLogin(const char* url, const char* user, const char* password, SQvspLoginInfo& info,
                           ITextSessionLink* textSession, DWORD clientCodePage) {
  char scrambled[256] = {};
  const size_t len = password ? std::strlen(password) : 0;
  // What the recorder answers for a password it cannot take.
  if (len > 255) return kReplyPasswordIncorrect;
  if (len > 0) std::memcpy(scrambled, password, len);
  ScrambleLogin(scrambled, len, m_settings.scrambleKey);
  try {
    CNetHelper sock;
    if (!Connect(sock, url, m_settings.connectWaitMs)) return kReplyNoAnswer;
    sock.SendStr(
        Format("USERLOGIN %s QVSP/1.0\r\nCSeq: %d\r\nUsername: %s\r\nPassword-Length: %d\r\n"
               "HasTextSession:1\r\nQVSP-Version: 2.0\r\nClientCodepageCap: %u\r\n\r\n",
               url, m_nCSeq++, user ? user : "", static_cast<int>(len), clientCodePage));
    sock._Send(scrambled, static_cast<int>(len));
    QvString reply;
    sock.ReadUntil(reply, "\r\n\r\n", m_settings.loginWaitMs);

    bool v2 = false;
    int status = 0;
    if (std::strstr(reply.c_str(), "QVSP/1.0")) {
      GetOptionAsInt(reply, "QVSP/1.0", status);
    } else if (std::strstr(reply.c_str(), "QVSP/2.0")) {
      GetOptionAsInt(reply, "QVSP/2.0", status);
      v2 = true;
    } else {
      return kReplyNoAnswer;
    }
    if (status != 200) return status;

    QvString oem;
    GetOptionAsStringLine(reply, "Server-Type:", info.szServerType);
    GetOptionAsString(reply, "OEM-Name:", oem);
    if (!NamesModel(info.szServerType) && !NamesModel(oem)) return kReplyNoAnswer;
    info.szServerType = "Sentrio";

    int valid = 0;
    GetOptionAsInt(reply, "User-Valid:", valid);
    const int result = valid == 1 ? 0 : kReplyInvalidUser;
    GetOptionAsDWORD(reply, "User-Session-No:", info.dwUserSession);
    DWORD cap = 65001;
    if (!GetOptionAsDWORD(reply, "ServerCodePageCap:", cap)) cap = 65001;
    m_dwServerCodePageCap = cap;

    if (v2) {
      int count = 0;
      GetOptionAsInt(reply, "Camera-Count:", count);
      if (!CountOk(count)) return kReplyNoAnswer;
      for (int i = 0; i < count; ++i) {
        // A key the reply lacks gives 0 or empty text: the vectors stay aligned.
        int ch = 0, type = 0;
        DWORD id = 0, ptz = 0;
        QvString name, model, pos;
        GetOptionAsInt(reply, Format("Channel-Numbers_%d:", i), ch);
        GetOptionAsDWORD(reply, Format("Camera-ID_%d:", i), id);
        GetOptionAsInt(reply, Format("Camera-Type_%d:", i), type);
        GetOptionAsStringLine(reply, Format("Camera-Names_%d:", i), name);
        GetOptionAsStringLine(reply, Format("Camera-Models_%d:", i), model);
        GetOptionAsDWORD(reply, Format("Camera-PTZs_%d:", i), ptz);
        GetOptionAsStringLine(reply, Format("Camera-ImmerVisionCameraPosition_%d:", i), pos);
        info.vChannelNumbers.push_back(ch);
        info.vCameraIDs.push_back(id);
        info.vCameraTypes.push_back(type);
        info.vCameraNames.push_back(name);
        info.vCameraModels.push_back(model);
        info.vCameraPTZs.push_back(ptz != 0);
        info.vFisheyePositions.push_back(pos);
      }
      int tzSize = 0;
      GetOptionAsInt(reply, "TimeZoneInfoSize:", tzSize);
      if (tzSize < 0 || tzSize > kMaxTimeZoneAnnounced) return kReplyNoAnswer;
      if (tzSize > 0) {
        std::string tz(static_cast<size_t>(tzSize), '\0');
        sock.Recv(&tz[0], tzSize, m_settings.bodyWaitMs);
        std::memcpy(info.timeZone, tz.data(), std::min<size_t>(tz.size(), sizeof info.timeZone));
      }
    } else {
      GetOptionAsStringLine(reply, "Channel-Numbers:", info.szChannelNumbers);
      GetOptionAsStringLine(reply, "Camera-Names:", info.szCameraNames);
      GetOptionAsStringLine(reply, "Camera-Models:", info.szCameraModels);
      GetOptionAsStringLine(reply, "Camera-PTZs:", info.szCameraPTZs);
      GetOptionAsStringLine(reply, "Camera-ID:", info.szCameraIDs);
      GetOptionAsStringLine(reply, "ImmerVision-CameraPosition:", info.szFisheyePositions);
    }

    int hasText = 0;
    GetOptionAsBOOL(reply, "HasTextSession:", hasText);
    GetOptionAsInt(reply, "Allow-Channels:", info.nAllowChannels);
    GetOptionAsInt(reply, "EMap:", info.nEMap);
    GetOptionAsBOOL(reply, "Edit-EMap:", info.bEditEMap);
    GetOptionAsStringLine(reply, "Version:", info.szVersion);
    QvString io;
    GetOptionAsString(reply, "IO-Control:", io);
    info.nIOControl = io.empty() ? 1 : io.AsInt();

    if (hasText == 1 && textSession != nullptr && !textSession->IsRunning()) {
      if (textSession->IsEnded()) textSession->Close();
      SOCKET s = 0;
      sock.Delegate(s);
      textSession->Assign(s);
      textSession->SetHasTextSession(1);
      textSession->Create();
    }
    return result;
  } catch (int) {
    return kReplyNoAnswer;
  }
}

bool CQVSPClient::UserLogout(const char* url, DWORD session, ITextSessionLink* textSession) {
  bool ok = false;
  try {
    CNetHelper sock;
    if (Connect(sock, url)) {
      sock.SendStr(
          Format("USERLOGOUT %s QVSP/1.0\r\nCSeq: %d\r\nUser-Session-No: %u\r\n\r\n", url, m_nCSeq++, session));
      QvString reply;
      ok = ReadStatus(sock, reply, false, m_settings.loginWaitMs) == 200;
    }
  } catch (int) {
    ok = false;
  }
  if (textSession) textSession->LogoutAndClose();
  return ok;
}

bool CQVSPClient::PTZControl(const char* url, const char* command, DWORD session) {
  return Simple(url, "PTZCONTROL", false, Format("User-Session-No: %u\r\nControl: %s\r\n\r\n", session, command));
}

bool CQVSPClient::PTZControl2(const char* url, const char* command, DWORD session) {
  return Simple(url, "PTZCONTROL", true, Format("User-Session-No: %u\r\nControl: %s\r\n\r\n", session, command));
}

bool CQVSPClient::JoystickPTZControl(const char* url, DWORD session, int x, int y, int z) {
  return Simple(url, "JOYSTICKPTZCONTROL", false,
                Format("User-Session-No: %u\r\nx: %d\r\ny: %d\r\nz: %d\r\n\r\n", session, x, y, z));
}

bool CQVSPClient::JoystickPTZControl2(const char* url, DWORD session, int x, int y, int z) {
  return Simple(url, "JOYSTICKPTZCONTROL", true,
                Format("User-Session-No: %u\r\nx: %d\r\ny: %d\r\nz: %d\r\n\r\n", session, x, y, z));
}

bool CQVSPClient::QueryIODev(const char* url, DWORD session, int& deviceCount, QvString& deviceName,
                             QvString& pinNumber, QvString& pinName, QvString& pinDOAccess, QvString& deviceId,
                             QvString& moduleId) {
  QvString reply;
  if (!Simple(url, "QUERYIODEV", false, Format("User-Session-No: %u\r\n\r\n", session), &reply)) return false;
  deviceCount = 0;
  GetOptionAsInt(reply, "Device-Count:", deviceCount);
  GetOptionAsStringLine(reply, "Device-Name:", deviceName);
  GetOptionAsStringLine(reply, "Pin-Number:", pinNumber);
  GetOptionAsStringLine(reply, "Pin-Name:", pinName);
  GetOptionAsStringLine(reply, "Pin-DO-Access:", pinDOAccess);
  GetOptionAsStringLine(reply, "Device-ID:", deviceId);
  GetOptionAsStringLine(reply, "Module-ID:", moduleId);
  return deviceCount > 0 && CountOk(deviceCount);
}

bool CQVSPClient::QueryIODev2(const char* url, DWORD session, QvString& reply) {
  if (!Simple(url, "QUERYIODEV", true, Format("User-Session-No: %u\r\n\r\n", session), &reply)) return false;
  int count = 0;
  GetOptionAsInt(reply, "DeviceCount:", count);
  return count > 0 && CountOk(count);
}

bool CQVSPClient::QueryPinState(const char* url, DWORD session, const char* deviceName, DWORD& inputStatus,
                                DWORD& outputStatus, DWORD& inputEnable, DWORD& outputEnable, DWORD moduleId) {
  QvString reply;
  if (!Simple(url, "QUERYPINSTATE", false,
              Format("User-Session-No: %u\r\nDevice-Name: %s\r\nModule-ID: %u\r\n\r\n", session, deviceName, moduleId),
              &reply))
    return false;
  GetOptionAsDWORD(reply, "Input-Status:", inputStatus);
  GetOptionAsDWORD(reply, "Output-Status:", outputStatus);
  GetOptionAsDWORD(reply, "Input-Enable:", inputEnable);
  GetOptionAsDWORD(reply, "Output-Enable:", outputEnable);
  return true;
}

bool CQVSPClient::ForceOutput(const char* url, DWORD session, const char* deviceName, int outputPin, bool on,
                              DWORD moduleId) {
  return Simple(url, "FORCEOUTPUT", false,
                Format("User-Session-No: %u\r\nDevice-Name: %s\r\nOutput-Pin: %d\r\nOutput-Status: %d\r\n"
                       "Module-ID: %u\r\n\r\n",
                       session, deviceName, outputPin, on ? 1 : 0, moduleId));
}

bool CQVSPClient::GetEMapVersion(const char* url, DWORD session, int& version) {
  QvString reply;
  if (!Simple(url, "EMAPGETVERSION", false, Format("User-Session-No: %u\r\n\r\n", session), &reply)) return false;
  GetOptionAsInt(reply, "EMap-Version:", version);
  return true;
}

bool CQVSPClient::SetManualRecord(const char* url, DWORD session, int channel, int enable) {
  return Simple(url, "SETMRECORD", false,
                Format("User-Session-No: %u\r\nChannel: %d\r\nEnable: %d\r\n\r\n", session, channel, enable));
}

bool CQVSPClient::SetPatrolSetting(const char* url, DWORD session, DWORD cameraId,
                                   const CPTZSettings::PatrolOpt& patrol) {
  QvString body = Format("%s: %d\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n", "bEnable", patrol.bEnable,
                         "ActiveGroupIndex", patrol.ActiveGroupIndex, "EventTriggerGroupIndex",
                         patrol.EventTriggerGroupIndex, "MaxPatrolGroup", 4, "MaxPatrolPoint", 32);
  for (int g = 0; g < 4; ++g) {
    const CPTZSettings::PatrolGroup& grp = patrol.Group[g];
    const QvString name = Format("%s%03d", "Group", g);
    for (int p = 0; p < 32; ++p) body += Format("%s_%s%03d: %d\r\n", name.c_str(), "PstPt", p, grp.PresetPoint[p]);
    char groupName[33] = {};
    std::memcpy(groupName, grp.Name, sizeof grp.Name);
    body += Format("%s_%s: %d\r\n%s_%s: %d\r\n%s_%s: %d\r\n%s_%s: %d\r\n%s_%s: %s\r\n", name.c_str(), "PointCount",
                   grp.PointCount, name.c_str(), "Period", grp.Period, name.c_str(), "PreTime", grp.PreTime,
                   name.c_str(), "NextPoint", grp.NextPoint, name.c_str(), "Name", groupName);
  }
  body += "\r\n";
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(RequestLine("SETPATROLSETTING", url, true,
                             Format("User-Session-No: %u\r\nCamera-ID: %u\r\nContent-Length:%d\r\n\r\n", session,
                                    cameraId, static_cast<int>(body.size()))));
    Pause();
    sock.SendStr(body);
    QvString reply;
    return ReadStatus(sock, reply, true, m_settings.controlWaitMs) == 200;
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::GetProfiles(const char* url, DWORD session, QvString& profiles) {
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(RequestLine("GETPROFILES", url, true, Format("User-Session-No: %u\r\n\r\n", session)));
    QvString reply;
    if (ReadStatus(sock, reply, true, m_settings.controlWaitMs) != 200) return false;
    int length = 0;
    GetOptionAsInt(reply, "Content-Length:", length);
    std::string body;
    if (!ReadBody(sock, length, body)) return false;
    profiles = body;
    return true;
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::GetPreset(const char* url, DWORD session, CPTZSettings& settings, CPTZSettingsExt& ext, bool v2) {
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(RequestLine("PTZGETPRESET", url, v2, Format("User-Session-No: %u\r\n\r\n", session)));
    QvString reply;
    if (ReadStatus(sock, reply, v2, m_settings.controlWaitMs) != 200) return false;
    int length = 0;
    GetOptionAsInt(reply, "Content-Length:", length);
    if (length <= 0) return false;
    std::string body;
    if (!ReadBody(sock, length, body)) return false;
    int utf8 = 0;
    DWORD rule = 0;
    GetOptionAsBOOL(reply, "UsingUTF8PresetName:", utf8);
    GetOptionAsDWORD(reply, "PresetNameRule:", rule);
    settings.m_bUTF8PresetName = utf8;
    ext.m_bUsingUTF8PresetName = utf8;
    ext.m_dwPresetNameRule = rule;
    ::CMemInStream in;
    in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
    settings.SerializeFrom(in);
    QvString text;
    if (GetOptionAsStringLine(reply, "Camera-ContinusPatrol:", text)) {
      if (text == "enable") ext.m_bAllowContinuePatrol = 1;
      if (text == "disable") ext.m_bAllowContinuePatrol = 0;
    }
    text.clear();
    if (GetOptionAsStringLine(reply, "Preset-ClearAllSuooprt:", text)) {
      if (text == "enable") ext.m_bAllowPresetClearAll = 1;
      if (text == "disable") ext.m_bAllowPresetClearAll = 0;
    }
    DWORD cap = 0;
    if (GetOptionAsDWORD(reply, "PTZCapability:", cap)) ext.m_nPTZCapability = static_cast<int32_t>(cap);
    return true;
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::PTZGetPreset(const char* url, DWORD session, CPTZSettings& settings, CPTZSettingsExt& ext) {
  return GetPreset(url, session, settings, ext, false);
}

bool CQVSPClient::PTZGetPreset2(const char* url, DWORD session, CPTZSettings& settings, CPTZSettingsExt& ext) {
  return GetPreset(url, session, settings, ext, true);
}

bool CQVSPClient::GetEMapFile(const char* url, DWORD session, const char* folder, const char* fileName) {
  std::string name;
  if (!SafeFileName(fileName, name)) return false;
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(RequestLine("EMAPGETFILE", url, false,
                             Format("User-Session-No: %u\r\nEMap-FileName: %s\r\n\r\n", session, fileName)));
    QvString reply;
    if (ReadStatus(sock, reply, false, m_settings.controlWaitMs) != 200) return false;
    int length = 0;
    GetOptionAsInt(reply, "Content-Length:", length);
    if (length <= 0) return false;
    std::string body;
    if (!ReadBody(sock, length, body)) return false;
    std::ofstream out(std::string(folder ? folder : "") + name, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    return !out.fail();  // a file not written is no download
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::SetEMapFile(const char* url, DWORD session, const char* path, int mode) {
  try {
    if (mode != 1) {
      return Simple(
          url, "EMAPSETFILE", false,
          Format("User-Session-No: %u\r\nDeleteFile: 1\r\nFile-Name: %s\r\nContent-Length: 0\r\n\r\n", session, path));
    }
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) return false;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = path;
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(
        RequestLine("EMAPSETFILE", url, false,
                    Format("User-Session-No: %u\r\nDeleteFile: 0\r\nFile-Name: %s\r\nContent-Length: %u\r\n\r\n",
                           session, name.c_str(), static_cast<unsigned>(data.size()))));
    sock.SendStr(data);
    QvString reply;
    return ReadStatus(sock, reply, false, m_settings.controlWaitMs) == 200;
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::GetTolmoEMap(const char* url, DWORD session, QvString& fileName, BOOL intoResources) {
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(RequestLine("GETTOLMOEMAP", url, false, Format("User-Session-No: %u\r\n\r\n", session)));
    QvString reply;
    if (ReadStatus(sock, reply, false, m_settings.controlWaitMs) != 200) return false;
    DWORD length = 0;
    GetOptionAsDWORD(reply, "Content-Length:", length);
    GetOptionAsString(reply, "EMap-FileName:", fileName);
    if (length > static_cast<DWORD>(kMaxQvspBody)) return false;
    std::string body;
    if (!ReadBody(sock, static_cast<int>(length), body)) return false;
    std::string name;
    if (!SafeFileName(fileName, name)) return false;
    std::string target = name;
    if (intoResources == 1) {
      char folder[300] = {};
      if (GetAppDataFolder(folder) != 1) return false;
      const std::string resources = std::string(folder) + "VORNres";
      if (!MakeFolders(resources, 0700)) return false;
      target = resources + "/" + name;
    }
    // Through a temporary file: a failed write keeps the older picture.
    return QvWriteFileAtomic(target, body);
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::SetPosSetting(const char* url, DWORD session, const std::vector<EPOS_Setting>& settings) {
  if (settings.empty()) return false;
  std::vector<QvString> blocks;
  for (const EPOS_Setting& s : settings) {
    blocks.push_back(
        Format("%s: %u\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %u\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n"
               "%s: %d\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n%s: %s\r\n"
               "Association-Count: %d\r\n",
               "PosId", s.PosId, "Status", s.Status.c_str(), "Name", s.Name.c_str(), "IP", s.IP.c_str(), "Port",
               static_cast<unsigned>(s.Port), "bActive", s.bActive, "bShowOSD", s.bShowOSD, "DisplayTimeout",
               s.DisplayTimeout, "bDisplayTimeout", s.bDisplayTimeout, "bRecord", s.bRecord, "ScrollDelayTime",
               s.ScrollDelayTime, "TagFilterName", s.TagFilterName.c_str(), "SerialBoxType", s.SerialBoxType.c_str(),
               "Baudrate", s.Baudrate.c_str(), "DataBits", s.DataBits.c_str(), "Parity", s.Parity.c_str(), "StopBits",
               s.StopBits.c_str(), "DataSourceType", s.DataSourceType.c_str(), "FlowControl", s.FlowControl.c_str(),
               "FIFOStatus", s.FIFOStatus.c_str(), static_cast<int>(s.vAssociation.size())));
    for (const ECamera_Association& a : s.vAssociation)
      blocks.push_back(Format("%s: %u\r\n%s: %d\r\n%s: %u\r\n%s: %u\r\n%s: %u\r\n%s: %u\r\n", "CameraId", a.CameraId,
                              "bUseDefault", a.bUseDefault, "Top", a.top, "Bottom", a.bottom, "Left", a.left, "Right",
                              a.right));
  }
  blocks.back() += "Content-Length: 0\r\n\r\n";
  for (size_t i = blocks.size() - 1; i-- > 0;)
    blocks[i] += Format("Content-Length: %d\r\n\r\n", static_cast<int>(blocks[i + 1].size()));
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(RequestLine("SETPOSSETTING", url, true,
                             Format("User-Session-No: %u\r\nPos-Count: %d\r\nContent-Length:%d\r\n\r\n", session,
                                    static_cast<int>(settings.size()), static_cast<int>(blocks.front().size()))));
    for (const QvString& b : blocks) {
      Pause();
      sock.SendStr(b);
    }
    QvString reply;
    return ReadStatus(sock, reply, true, m_settings.controlWaitMs) == 200;
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::QueryPosSetting(const char* url, DWORD session, std::vector<EPOS_Setting>& settings, DWORD& nextPosId,
                                  BOOL wantDeleted) {
  try {
    CNetHelper sock;
    if (!Connect(sock, url)) return false;
    sock.SendStr(
        RequestLine("QUERYPOSSETTING", url, true,
                    Format("User-Session-No: %u\r\n\r\nWant-DeletedPos: %d\r\n\r\n", session, wantDeleted ? 1 : 0)));
    QvString reply;
    if (ReadStatus(sock, reply, true, m_settings.controlWaitMs) != 200) return false;
    GetOptionAsDWORD(reply, "Next-PosID:", nextPosId);
    int count = 0, length = 0;
    GetOptionAsInt(reply, "Pos-Count:", count);
    GetOptionAsInt(reply, "Content-Length:", length);
    settings.clear();
    const PosBlockReader read = [&](int n, std::string& block) { return ReadBody(sock, n, block); };
    if (!ReadPosSettingBlocks(count, length, EPOS_Setting(), kMaxQvspCount, read, settings)) return false;
    sock.SendStr(Format("QVSP/2.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nCSeq));
    return true;
  } catch (int) {
    return false;
  }
}

bool CQVSPClient::ParseProfileInfo(const char* text, ProfileList& profiles) {
  int devices = 0;
  GetOptionAsInt(text, "Device-Count:", devices);
  if (!CountOk(devices)) return false;
  for (int i = 0; i < devices; ++i) {
    int count = 0, id = 0;
    GetOptionAsInt(text, Format("Profile-Count_%d:", i), count);
    GetOptionAsInt(text, Format("Device-ID_%d:", i), id);
    if (!CountOk(count)) return false;
    profiles.emplace_back();
    for (int j = 0; j < count; ++j) {
      SProfileInfo p;
      p.Reset();
      p.dwDeviceID = static_cast<DWORD>(id);
      QvString v;
      if (GetOptionAsString(text, Format("Profile-Name_%d_%d:", i, j), v)) p.strProfileName = v;
      v.clear();
      if (GetOptionAsString(text, Format("Video-Format_%d_%d:", i, j), v)) p.strVideoFormat = v;
      v.clear();
      if (GetOptionAsString(text, Format("Quality_%d_%d:", i, j), v)) p.strQuality = v;
      v.clear();
      if (GetOptionAsString(text, Format("Resolution_%d_%d:", i, j), v)) p.strResolution = v;
      v.clear();
      GetOptionAsInt(text, Format("Frame-Rate_%d_%d:", i, j), p.nFrameRate);
      if (GetOptionAsString(text, Format("Frame-Rate_%d_%d:", i, j), v)) p.strFrameRate = v;
      GetOptionAsInt(text, Format("Bit-Rate_%d_%d:", i, j), p.nBitRate);
      p.bHasBitRate = p.nBitRate != 0;
      profiles.back().push_back(p);
    }
  }
  return true;
}

}  // namespace clientkit
