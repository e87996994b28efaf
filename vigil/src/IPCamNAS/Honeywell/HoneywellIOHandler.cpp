#include "IPCamNAS/Honeywell/HoneywellIOHandler.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Honeywell/HoneywellIPCamInfo.h"
#include "base/utils_text.h"

namespace {

constexpr DWORD kAlarmWaitMs = 3000;
constexpr int kChunk = 4096;

}  // namespace

CHoneywellIOHandler::CHoneywellIOHandler() { GuardSocket(&m_socket); }

CHoneywellIOHandler::~CHoneywellIOHandler() { Release(); }

BOOL CHoneywellIOHandler::Create(int inputNum, int outputNum, int motionJudge) {
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  m_motionjudge = motionJudge;
  Start();
  return TRUE;
}

void CHoneywellIOHandler::Report() {
  if (m_IOStatusFunc != nullptr) m_IOStatusFunc(m_input, m_output, m_IOStatusContext, UPDATE_DI_DO);
}

void CHoneywellIOHandler::Judge(const char* text) {
  static const struct {
    const char* words;
    bool input;
    DWORD value;
  } kStates[] = {{"INPUT ALARM ON", true, 1},
                 {"INPUT ALARM OFF", true, 0},
                 {"ALARM OUTPUT STATE 1", false, 0},
                 {"ALARM OUTPUT STATE 0", false, 1}};
  for (const auto& s : kStates) {
    if (strstr(text, s.words) == nullptr) continue;
    (s.input ? m_input : m_output) = s.value;
    Report();
    break;
  }
  int motion = -1;
  for (int n = 1; n <= 5 && motion < 1; ++n) {
    char on[16], off[16];
    snprintf(on, sizeof(on), "MD<%d> ON", n);
    snprintf(off, sizeof(off), "MD<%d> OFF", n);
    if (strstr(text, on) != nullptr) motion = 1;
    if (motion < 0 && strstr(text, off) != nullptr) motion = 0;
  }
  // An "ON" of any number outweighs an "OFF" of another.
  if (motion >= 0 && m_fnMotion != nullptr) m_fnMotion(m_ID, motion);
}

void CHoneywellIOHandler::InitialRead() {
  CHoneywellSession session(m_sAddr.c_str(), static_cast<long>(m_Port), m_UserName.c_str(), m_Password.c_str(), false);
  std::string input, output;
  CXmlParser xml;
  if (session.Login() && session.Read("<AlarmSettings/>", "AlarmSettings", xml)) {
    input = HoneywellValue(xml, "AlarmInput");
    output = HoneywellValue(xml, "AlarmOutput");
  }
  // The camera reports its contacts inverted.
  m_input = atoi(input.c_str()) == 0 ? 1 : 0;
  m_output = atoi(output.c_str()) == 0 ? 1 : 0;
  Report();
}

bool CHoneywellIOHandler::ReadAlarms() {
  char chunk[kChunk + 1];
  for (;;) {
    if (StopPending()) return true;
    if (!m_socket.ReadSelect(kAlarmWaitMs)) continue;
    int n = 0;
    m_socket.Recv(chunk, kChunk, &n, true);
    chunk[n] = '\0';
    Judge(chunk);
  }
}

void CHoneywellIOHandler::RunStream() {
  m_input = 0;
  m_output = 0;
  if (m_ModelName == "HCD554IP") InitialRead();
  const bool mdip = HoneywellIsMDIP(m_ModelName.c_str()) != FALSE;
  const QvString request = mdip ? "POST /goform/alarmHTTPAction HTTP/1.1\r\nContent-Length: 6\r\n\r\nALARMS"
                                : "POST /cgi-bin/alarmHTTPAction HTTP/1.1\r\n\r\nContent-Length: 6\r\n\r\nALARMS";
  bool attempted = false, loggedIn = false;
  DWORD lastAttempt = 0, lastLogin = 0;
  for (;;) {
    if (StopPending()) return;
    if ((m_InputNum > 0 || m_OutputNum > 0 || m_motionjudge > 0) &&
        (!attempted || GetMsCount() - lastAttempt > CamTiming().ioPollMs)) {
      attempted = true;
      lastAttempt = GetMsCount();
      if (!OpenGuarded(m_sAddr.c_str(), m_Port, CamTiming().connectMs)) {
        if (WaitStop(CamTiming().retryPauseMs)) return;
        continue;
      }
      try {
        m_socket.SetRecvTimeout(CamTiming().recvMs);
        m_socket.SendStr(request);
        if (ReadAlarms()) return;
      } catch (int) {
        // The connection failed; the next attempt after the spacing.
      }
      CloseGuarded();
      if (WaitStop(CamTiming().retryPauseMs)) return;
      continue;
    }
    if (!loggedIn || GetMsCount() - lastLogin > kKeepAliveLoginMs) {
      loggedIn = true;
      lastLogin = GetMsCount();
      CHoneywellSession session(m_sAddr.c_str(), static_cast<long>(m_Port), m_UserName.c_str(), m_Password.c_str(),
                                mdip);
      session.Login();
    }
    if (WaitStop(CamTiming().retryPauseMs)) return;
  }
}
