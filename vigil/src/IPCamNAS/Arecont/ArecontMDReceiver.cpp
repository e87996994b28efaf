#include "IPCamNAS/Arecont/ArecontMDReceiver.h"

#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "base/Globals.h"
#include "base/utils_text.h"
#include "core/IPCamStatus.h"

namespace {

constexpr DWORD kPollMs = 800;
constexpr DWORD kFailedPollMs = 10000;
constexpr int kReplySize = 512;
const CamOptionRule kMotionReplyRule{false, " \r\n", '=', "", "\r\n&"};

bool MotionWanted(long id) {
  if (id < 0 || id >= MAX_NUM_OF_IPCAM) return false;
  return g_statInfo.g_bMotionOnEdgeStartedForEvent[id] || g_statInfo.g_bMotionOnEdgeStartedForSchd[id];
}

}  // namespace

CArecontMDReceiver::CArecontMDReceiver() : m_socket(false) {
  m_HostIP[0] = m_Base64Auth[0] = '\0';
  GuardSocket(&m_socket);
}

CArecontMDReceiver::~CArecontMDReceiver() { Stop(); }

BOOL CArecontMDReceiver::Connect(int, const char* hostIP, const char* base64Auth, long port, long camNum, long channel,
                                 fnMotionCallback fn, long ID) {
  if (ThreadExists() || !IsSafeString(hostIP, 128, nullptr) || !IsSafeString(base64Auth, 128, nullptr)) return FALSE;
  strcpy(m_HostIP, hostIP);
  strcpy(m_Base64Auth, base64Auth);
  m_Port = port;
  m_nCam = camNum;
  m_Channel = channel;
  m_fn = fn;
  m_ID = ID;
  m_switchedOn = false;
  m_lastMotion = false;
  m_interval = kPollMs;
  SetFirstPoll(0, 0);
  return Start();
}

int CArecontMDReceiver::MotionOf(const char* reply) {
  char value[kReplySize] = "";
  if (!CamOptionString(reply, "mdresult", value, sizeof(value), kMotionReplyRule)) return -1;
  std::string quiet;
  for (int i = 0; i < 64; ++i) quiet += " 00";
  return strcmp(value, "no motion") == 0 || value == quiet ? 0 : 1;
}

DWORD CArecontMDReceiver::Poll() {
  const std::string sensor = m_nCam > 1 ? std::to_string(m_Channel) : "";
  char reply[kReplySize] = "";
  if (!m_switchedOn) {
    m_switchedOn = true;
    ReadGuardedPage(m_HostIP, m_Port, m_Base64Auth, ("/set" + sensor + "?motiondetect=on").c_str(), reply,
                    sizeof(reply));
    if (StopPending()) return m_interval;
  }
  if (!MotionWanted(m_ID)) return m_interval;
  bool motion = false;
  if (ReadGuardedPage(m_HostIP, m_Port, m_Base64Auth, ("/get" + sensor + "?mdresult").c_str(), reply, sizeof(reply))) {
    m_interval = kPollMs;
    const int now = MotionOf(reply);
    if (now >= 0) {
      motion = now == 1 || m_lastMotion;
      m_lastMotion = now == 1;
    }
  } else {
    m_interval = kFailedPollMs;
  }
  if (StopPending()) return m_interval;
  if (m_fn != nullptr) m_fn(m_ID, motion ? TRUE : FALSE);
  return m_interval;
}
