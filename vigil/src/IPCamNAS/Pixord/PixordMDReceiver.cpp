#include "IPCamNAS/Pixord/PixordMDReceiver.h"

#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

constexpr int kPartLimit = 2048;
const char kPartEnd[] = "\r\n--motinfo\r\n";
const CamOptionRule kMotionRule{false, " \r\n", '=', " \r\n", " \r\n;&"};

}  // namespace

BOOL PixordMDGetOptionsAsInt(const char* text, const char* key, int& value) {
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionInt(text, key, value, kMotionRule);
}

CPixordMDReceiver::CPixordMDReceiver() : CCamStreamReceiver(0) {}

CPixordMDReceiver::~CPixordMDReceiver() { Disconnect(); }

BOOL CPixordMDReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                fnMotionCallback fn, long ID) {
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, 0)) return FALSE;
  m_fn = fn;
  m_ID = ID;
  return Launch();
}

BOOL CPixordMDReceiver::MotionOf(const char* part) {
  int group = 0, level = -1, sensitivity = -1;
  if (!PixordMDGetOptionsAsInt(part, "group", group)) return FALSE;
  PixordMDGetOptionsAsInt(part, "level", level);
  PixordMDGetOptionsAsInt(part, "sensitivity", sensitivity);
  return level >= 0 && sensitivity >= 0 && level >= 100 - sensitivity ? TRUE : FALSE;
}

void CPixordMDReceiver::ReadSession() {
  while (!StopPending()) {
    QvString part;
    m_reader.ReadUntil(kPartEnd, kPartLimit, &part);
    const BOOL on = MotionOf(part.c_str());
    if (m_fn != nullptr && !StopPending()) m_fn(m_ID, on);
  }
}

void CPixordMDReceiver::RunStream() {
  // A camera that is not there at the start is left alone until the next
  // Connect.
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
    while (!WaitStop(CamTiming().idleCheckMs)) {
    }
    return;
  }
  CloseGuarded();
  RunReconnecting(Request("/cgi-bin/admin/motioninfo"), CamTiming().retryPauseMs);
}
