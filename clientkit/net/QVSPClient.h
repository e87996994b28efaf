// The viewer's client for the recorder's QVSP control requests. Every
// request opens its own connection to the live streaming port, sends one
// request, reads one reply and closes; only the login connection may live
// on, handed to the recorder's text-session client as its push channel.
//
// Not locked: one request of a client at a time (they share the CSeq
// counter and the stored URL).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "clientkit/net/LoginScramble.h"
#include "clientkit/net/PTZSettings.h"
#include "clientkit/net/PosSetting.h"
#include "clientkit/platform/SocketHelper.h"
#include "clientkit/net/TextSessionLink.h"

namespace clientkit {

// Waits and limits of the client; tests shorten the waits.
struct SQvspClientSettings {
  DWORD controlWaitMs = 30000;  // per reply byte of a control request
  DWORD loginWaitMs = 60000;    // per reply byte of login and logout
  DWORD bodyWaitMs = 5000;      // per read of a body
  DWORD connectWaitMs = 7000;   // the login's connect
  DWORD pauseMs = 100;          // between a request's head and its body blocks
  std::string scrambleKey = kDefaultLoginScrambleKey;
};

// Announced bodies above this are refused, counts above kMaxQvspCount fail.
constexpr int kMaxQvspBody = 8192000;
constexpr int kMaxQvspCount = 1024;
constexpr int kTimeZoneInfoSize = 172;
constexpr int kMaxTimeZoneAnnounced = 64 * 1024;

// One stream profile of one camera.
struct SProfileInfo {
  DWORD dwDeviceID = 0;
  std::string strProfileName;
  std::string strVideoFormat;
  int nFrameRate = 0;
  std::string strFrameRate;
  std::string strResolution;
  std::string strQuality;
  int nBitRate = 0;
  bool bHasBitRate = false;
  bool bFlag1 = false;  // left at false by the parser; carried for its users
  bool bFlag2 = false;
  DWORD dwValue1 = 0;
  DWORD dwValue2 = 0;
  void Reset() { *this = SProfileInfo(); }
};
typedef std::vector<std::vector<SProfileInfo>> ProfileList;

// What a login reads of the reply.
struct SQvspLoginInfo {
  // 1.0 form: whole lines, one entry per camera separated by ",".
  QvString szChannelNumbers, szCameraNames, szCameraModels, szCameraPTZs, szCameraIDs, szFisheyePositions;
  DWORD dwUserSession = 0;
  int nAllowChannels = 0;
  int nIOControl = 1;
  int nEMap = 0;
  BOOL bEditEMap = 0;
  QvString szVersion;
  QvString szServerType;
  // 2.0 form: one entry per camera in each, appended to.
  std::vector<int> vChannelNumbers;
  std::vector<DWORD> vCameraIDs;
  std::vector<int> vCameraTypes;
  std::vector<QvString> vCameraNames;
  std::vector<QvString> vCameraModels;
  std::vector<bool> vCameraPTZs;
  std::vector<QvString> vFisheyePositions;
  uint8_t timeZone[kTimeZoneInfoSize] = {};  // the Windows time-zone record
};

class CQVSPClient {
 public:
  CQVSPClient() = default;
  virtual ~CQVSPClient() = default;
  // A whole copy, settings included (a login's own client).
  CQVSPClient(const CQVSPClient&) = default;
  // Copies port, CSeq counter, host, URL and the server's code-page
  // capability of its last login.
  CQVSPClient& operator=(const CQVSPClient& o);

  void SetPort(int port) { m_nPort = port; }
  void SetSettings(const SQvspClientSettings& s) { m_settings = s; }
  int CSeq() const { return m_nCSeq; }
  DWORD ServerCodePageCap() const { return m_dwServerCodePageCap; }
  const QvString& Host() const { return m_szHost; }

  // 0 when logged in; the server's status when it refused; 601 when it
  // answered 200 without a valid user; 602 for a password it could not
  // take (over 255 bytes, not sent); 606 when no answer could be had.
  int UserLogin(const char* url, const char* user, const char* password, SQvspLoginInfo& info,
                ITextSessionLink* textSession = nullptr, DWORD clientCodePage = 0);
  bool UserLogout(const char* url, DWORD session, ITextSessionLink* textSession = nullptr);

  bool PTZControl(const char* url, const char* command, DWORD session);
  bool PTZControl2(const char* url, const char* command, DWORD session);
  bool JoystickPTZControl(const char* url, DWORD session, int x, int y, int z);
  bool JoystickPTZControl2(const char* url, DWORD session, int x, int y, int z);
  bool QueryIODev(const char* url, DWORD session, int& deviceCount, QvString& deviceName, QvString& pinNumber,
                  QvString& pinName, QvString& pinDOAccess, QvString& deviceId, QvString& moduleId);
  // The whole reply header is handed back.
  bool QueryIODev2(const char* url, DWORD session, QvString& reply);
  bool QueryPinState(const char* url, DWORD session, const char* deviceName, DWORD& inputStatus, DWORD& outputStatus,
                     DWORD& inputEnable, DWORD& outputEnable, DWORD moduleId);
  bool ForceOutput(const char* url, DWORD session, const char* deviceName, int outputPin, bool on, DWORD moduleId);
  bool GetEMapVersion(const char* url, DWORD session, int& version);
  bool SetManualRecord(const char* url, DWORD session, int channel, int enable);
  bool SetPatrolSetting(const char* url, DWORD session, DWORD cameraId, const CPTZSettings::PatrolOpt& patrol);
  bool GetProfiles(const char* url, DWORD session, QvString& profiles);
  bool PTZGetPreset(const char* url, DWORD session, CPTZSettings& settings, CPTZSettingsExt& ext);
  bool PTZGetPreset2(const char* url, DWORD session, CPTZSettings& settings, CPTZSettingsExt& ext);
  // Writes the body to folder + the name's final component.
  bool GetEMapFile(const char* url, DWORD session, const char* folder, const char* fileName);
  // mode 1 uploads the local file path; any other mode deletes path.
  bool SetEMapFile(const char* url, DWORD session, const char* path, int mode);
  // Writes the body to the received name's final component, in the
  // current folder or (intoResources == 1) in the resource folder
  // <app data folder>VORNres/, made when missing.
  bool GetTolmoEMap(const char* url, DWORD session, QvString& fileName, BOOL intoResources);
  bool SetPosSetting(const char* url, DWORD session, const std::vector<EPOS_Setting>& settings);
  bool QueryPosSetting(const char* url, DWORD session, std::vector<EPOS_Setting>& settings, DWORD& nextPosId,
                       BOOL wantDeleted);

  // Fills an empty profile list from a GETPROFILES body or a PROFILEINFO
  // push; false when its counts are past the limit.
  static bool ParseProfileInfo(const char* text, ProfileList& profiles);

 private:
  // Stores the URL and host and connects (connectMs 0: without a bound).
  bool Connect(CNetHelper& sock, const char* url, DWORD connectMs = 0);
  // "METHOD url QVSP/x.0\r\nCSeq: n\r\n" and the headers, the counter
  // moved on.
  std::string RequestLine(const char* method, const char* url, bool v2, const std::string& headers);
  // Reads the reply head; its status after the version's text (0: none).
  int ReadStatus(CNetHelper& sock, QvString& reply, bool v2, DWORD waitMs);
  // A head-only request: true on 200; the reply head in reply.
  bool Simple(const char* url, const char* method, bool v2, const QvString& headers, QvString* reply = nullptr);
  bool ReadBody(CNetHelper& sock, int length, std::string& body);
  bool GetPreset(const char* url, DWORD session, CPTZSettings& settings, CPTZSettingsExt& ext, bool v2);
  void Pause();

  int m_nCSeq = 0;
  QvString m_szHost;
  QvString m_szURL;
  int m_nPort = 5150;
  DWORD m_dwServerCodePageCap = 65001;
  SQvspClientSettings m_settings;
};

// The final component of a file name (after the last "/" or "\"); false
// for an empty one, "." or "..".
bool SafeFileName(const char* name, std::string& out);

}  // namespace clientkit
