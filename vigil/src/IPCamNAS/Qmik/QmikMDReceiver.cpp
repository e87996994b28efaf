#include "IPCamNAS/Qmik/QmikMDReceiver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr DWORD kAttemptGapMs = 20000;
constexpr DWORD kRetryTickMs = 500;
constexpr int kBlockLimit = 2048;
const CamOptionRule kValueRule{false, " \r\n", '=', "", "\r\n"};

}  // namespace

BOOL QmikMDGetOptionsAsString(LPCTSTR header, LPCTSTR opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr) return FALSE;
  return CamOptionString(header, opt, ret, retSize, kValueRule);
}

BOOL QmikMDGetMultiOptionsAsString(LPCTSTR header, LPCTSTR opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || *opt == '\0' || ret == nullptr || retSize < 1) return FALSE;
  std::string joined;
  bool any = false;
  for (const char* at = strstr(header, opt); at != nullptr;) {
    const char* p = at + strlen(opt);
    p += strspn(p, " \r\n");
    if (*p != '=') {
      at = strstr(at + 1, opt);
      continue;
    }
    ++p;
    const size_t n = strcspn(p, "\r\n;");
    if (any) joined += ';';
    joined.append(p, n);
    any = true;
    at = strstr(p + n, opt);
  }
  if (!any || joined.size() >= static_cast<size_t>(retSize)) return FALSE;
  memcpy(ret, joined.c_str(), joined.size() + 1);
  return TRUE;
}

CQmikMDReceiver::CQmikMDReceiver() : m_socket(false), m_reader(m_socket) {
  m_HostIP[0] = m_Base64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CQmikMDReceiver::~CQmikMDReceiver() { Stop(); }

BOOL CQmikMDReceiver::Connect(int, const char* hostIP, const char* base64Auth, long port, long channel,
                              fnMotionCallback fn, long ID) {
  if (ThreadExists() || !IsSafeString(hostIP, 128, nullptr) || !IsSafeString(base64Auth, 128, nullptr)) return FALSE;
  strcpy(m_HostIP, hostIP);
  strcpy(m_Base64Auth, base64Auth);
  m_Port = port;
  m_Channel = channel;
  m_fn = fn;
  m_ID = ID;
  return Start();
}

BOOL CQmikMDReceiver::GetIsMotionRegion() {
  char reply[2048] = "";
  if (!CamHttpRead(CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}, "/cgi-bin/admin/param?action=list&group=Motion",
                   reply, sizeof(reply), CamTiming().recvMs)) {
    return FALSE;
  }
  for (int i = 0; i < 3; ++i) {
    m_bIsMotionRegion[i] = FALSE;
    m_iThreshold[i] = 1000;
    char key[32];
    char value[64] = "";
    snprintf(key, sizeof(key), "Motion.M%d.Enabled=", i);
    const char* at = strstr(reply, key);
    if (at == nullptr) continue;
    at += strlen(key);
    const size_t n = strcspn(at, "\r\n");
    if (n != 3 || strncmp(at, "yes", 3) != 0) continue;
    m_bIsMotionRegion[i] = TRUE;
    snprintf(key, sizeof(key), "Motion.M%d.Threshold=", i);
    at = strstr(reply, key);
    if (at != nullptr && sscanf(at + strlen(key), "%63[0-9-]", value) == 1) m_iThreshold[i] = atoi(value);
  }
  return TRUE;
}

void CQmikMDReceiver::Report(bool motion) {
  if (m_fn != nullptr && !StopPending()) m_fn(m_ID, motion ? TRUE : FALSE);
}

bool CQmikMDReceiver::WaitForAttempt(DWORD& prevTime) {
  for (;;) {
    if (StopPending()) return true;
    const DWORD now = GetMsCount();
    if (prevTime == 0 || now - prevTime > kAttemptGapMs) {
      prevTime = now;
      return false;
    }
    if (WaitStop(kRetryTickMs)) return true;
  }
}

void CQmikMDReceiver::RunStream() {
  if (m_ModelSeries == QMIK_SERIES_MEGA) RunMega();
  else RunVga();
}

void CQmikMDReceiver::RunVga() {
  DWORD prevTime = 0;
  for (;;) {
    if (StopPending()) return;
    // The settings are read before each attempt, so the 20 s rule is looked
    // at first.
    const DWORD now = GetMsCount();
    if (prevTime != 0 && now - prevTime <= kAttemptGapMs) {
      if (WaitStop(kRetryTickMs)) return;
      continue;
    }
    if (!GetIsMotionRegion()) return;  // idle until Disconnect
    prevTime = now;
    if (!OpenGuarded(m_HostIP, kEventPort, CamTiming().connectMs)) {
      if (WaitStop(kRetryTickMs)) return;
      continue;
    }
    try {
      m_socket.SetRecvTimeout(CamTiming().recvMs);
      m_reader.Reset();
      while (!StopPending()) {
        QvString block;
        m_reader.ReadUntil("\r\n\r\n", kBlockLimit, &block);
        bool motion = false;
        for (int i = 0; i < 3 && !motion; ++i) {
          if (!m_bIsMotionRegion[i]) continue;
          char key[16], value[32] = "";
          snprintf(key, sizeof(key), "R%d", i + 1);
          const int level = QmikMDGetOptionsAsString(block.c_str(), key, value, sizeof(value)) ? atoi(value) : 0;
          motion = level >= m_iThreshold[i];
        }
        Report(motion);
      }
    } catch (int) {
      // The event connection failed: the next one waits for the 20 s rule.
    }
    CloseGuarded();
    if (WaitStop(kRetryTickMs)) return;
  }
}

void CQmikMDReceiver::RunMega() {
  if (m_ModelSeries != QMIK_SERIES_MEGA) QV_ASSERT_FAILF("Qmik series %d on the MEGA loop", m_ModelSeries);
  QvString request = "GET /cgi-bin/admin/detection?type=motion&group=0,1,2 HTTP/1.0\r\n";
  if (m_Base64Auth[0] != '\0') request += QvString().Format("Authorization: Basic %s\r\n", m_Base64Auth);
  request += "\r\n";
  DWORD prevTime = 0;
  for (;;) {
    if (WaitForAttempt(prevTime)) return;
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
      if (WaitStop(kRetryTickMs)) return;
      continue;
    }
    try {
      m_socket.SetRecvTimeout(CamTiming().recvMs);
      m_reader.Reset();
      m_socket.SendStr(request);
      m_reader.ReadUntil("\r\n\r\n", kBlockLimit, nullptr);
      while (!StopPending()) {
        QvString block;
        for (int k = 0; k < 3; ++k) {
          block.clear();
          m_reader.ReadUntil("\r\n\r\n", kBlockLimit, &block);
        }
        bool motion = false;
        char levels[32] = "", thresholds[32] = "";
        int level[3] = {};
        if (QmikMDGetMultiOptionsAsString(block.c_str(), "level", levels, sizeof(levels)) &&
            QmikMDGetMultiOptionsAsString(block.c_str(), "threshold", thresholds, sizeof(thresholds))) {
          const int nLevels = sscanf(levels, "%d;%d;%d", &level[0], &level[1], &level[2]);
          const int nThresholds = sscanf(thresholds, "%d;%d;%d", &m_iThreshold[0], &m_iThreshold[1], &m_iThreshold[2]);
          for (int i = 0; i < 3 && nLevels == 3 && nThresholds == 3 && !motion; ++i)
            motion = level[i] > m_iThreshold[i];
        }
        Report(motion);
      }
    } catch (int) {
      // The event connection failed: the next one waits for the 20 s rule.
    }
    CloseGuarded();
    if (WaitStop(kRetryTickMs)) return;
  }
}
