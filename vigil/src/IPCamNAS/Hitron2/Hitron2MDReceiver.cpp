#include "IPCamNAS/Hitron2/Hitron2MDReceiver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr DWORD kPartWaitMs = 3000;
constexpr int kInputBits = 32;

const CamKvSyntax kEventSyntax = {" \r\n", 0, "\r\n;"};

bool Value(const char* body, const char* key, char (&out)[128]) {
  return CamKvText(body, key, out, sizeof(out), kEventSyntax) != FALSE;
}

}  // namespace

CHitron2MDReceiver::CHitron2MDReceiver() : CCamStreamReceiver(0) {}

CHitron2MDReceiver::~CHitron2MDReceiver() { Disconnect(); }

void CHitron2MDReceiver::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context) {
  m_fnIO = fn;
  m_IOStatusContext = context;
}

void CHitron2MDReceiver::RegisterMotionDetectCallBack(fnMotionCallback fn, long ID) {
  m_fnMotion = fn;
  m_ID = ID;
}

BOOL CHitron2MDReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long channel, long stream,
                                 int inputNum, int outputNum) {
  if (!TakeSettings(-1, hostIP, base64Auth, port, channel, 0)) return FALSE;
  m_Stream = stream;
  m_iInputNum = inputNum;
  m_iOutputNum = outputNum;
  return Launch();
}

void CHitron2MDReceiver::Judge(const char* body) {
  char value[128];
  DWORD mask = 0;
  bool inputs = false;
  if (Value(body, "alarm=", value) && strcmp(value, "0") == 0) inputs = true;
  for (int i = 0; i < m_iInputNum && i < kInputBits; ++i) {
    char key[32];
    snprintf(key, sizeof(key), "alarm%d=", i + 1);
    if (!Value(body, key, value)) continue;
    mask |= static_cast<DWORD>(strtoul(value, nullptr, 10)) << i;
    inputs = true;
  }
  if (m_fnIO != nullptr && m_iInputNum > 0 && inputs) m_fnIO(mask, 0, m_IOStatusContext, UPDATE_DI_DO);

  BOOL state = m_bLastMotionStatus;
  bool motion = false;
  if (Value(body, "motion=", value)) {
    if (strcmp(value, "0") == 0) {
      state = FALSE;
      motion = true;
    } else {
      char key[64];
      snprintf(key, sizeof(key), "ch1_strm%ld_motion=", m_Stream);
      if (Value(body, key, value)) {
        motion = true;
        state = strcmp(value, "1") == 0 ? TRUE : FALSE;
      }
    }
  }
  if (m_fnMotion != nullptr && motion && state != m_bLastMotionStatus) {
    m_fnMotion(m_ID, state);
    m_bLastMotionStatus = state;
  }
}

void CHitron2MDReceiver::RunStream() {
  RunReconnecting(Request("/stream/event_stream.php?ch=1"), CamTiming().retryPauseMs);
}

void CHitron2MDReceiver::ReadSession() {
  m_socket.SetRecvTimeout(CamTiming().longRecvMs);
  // The parts follow the block that names the multipart answer; the status
  // line is not judged.
  QvString head = m_head;
  for (;;) {
    QvString type;
    if (GetOptionAsString(head.c_str(), "Content-Type:", type) && type == "multipart/mixed") break;
    if (StopPending()) return;
    m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &head);
  }
  std::vector<char> body(kMaxPart + 1);
  while (!StopPending()) {
    int length = 0;
    if (m_reader.Buffered() > 0 || m_socket.ReadSelect(kPartWaitMs)) {
      QvString partHead;
      m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &partHead);
      if (!GetOptionAsInt(partHead.c_str(), "Content-Length:", length)) length = 0;
    }
    if (length < 1) continue;
    if (length > kMaxPart) {
      m_reader.Skip(length);
      continue;
    }
    m_reader.ReadExact(reinterpret_cast<BYTE*>(body.data()), length);
    body[static_cast<size_t>(length)] = '\0';
    Judge(body.data());
    if (WaitStop(CamTiming().pictureGapMs)) return;
  }
}
