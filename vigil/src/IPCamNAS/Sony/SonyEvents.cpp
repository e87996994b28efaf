#include "IPCamNAS/Sony/SonyEvents.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "base/HeaderOptions.h"
#include "base/utils_text.h"

namespace {

constexpr int kRecordLimit = 2048;
constexpr DWORD kMotionHoldMs = 500;
const CamOptionRule kPairValue{false, "", '=', "", "&"};
const CamOptionRule kLineNumber{false, " \r\n", '=', "", " \r\n;"};
const CamOptionRule kLineText{false, " \r\n", '=', "", "\r\n;"};

bool IsAlarmDataModel(const char* name) { return strcmp(name, "SNT-EP154") == 0 || strcmp(name, "SNT-EP104") == 0; }

}  // namespace

BOOL SonyGetOptionsAsInt2(const char* text, const char* key, int& ret) {
  return CamOptionInt(text, key, ret, kPairValue);
}

BOOL SonyGetOptionsAsInt1(const char* text, const char* key, int& ret) {
  return CamOptionInt(text, key, ret, kLineNumber);
}

BOOL SonyMDGetOptionsAsString(const char* text, const char* key, char* ret, int retSize) {
  return CamOptionString(text, key, ret, retSize, kLineText);
}

// ---- Motion ---------------------------------------------------------------------

CSonyMDReceiver::CSonyMDReceiver()
    : CCamStreamReceiver(0), m_iGeneration(-1), m_bLastMotionStatus(FALSE), m_dMotionStartTime(0) {
  m_name[0] = '\0';
}

CSonyMDReceiver::~CSonyMDReceiver() { Stop(); }

BOOL CSonyMDReceiver::Connect(int generation, const char* hostIP, const char* base64Auth, long port, long channel,
                              fnMotionCallback fn, long id, const char* name) {
  if (name == nullptr || !IsSafeString(name, sizeof(m_name), nullptr)) return FALSE;
  if (!TakeSettings(-1, hostIP, base64Auth, port, channel, 0)) return FALSE;
  m_iGeneration = generation;
  strcpy(m_name, name);
  m_fn = fn;
  m_ID = id;
  return Launch();
}

bool CSonyMDReceiver::AlarmDataModel() const { return m_iGeneration == 5 && IsAlarmDataModel(m_name); }

QvString CSonyMDReceiver::MotionRequest(int generation, const char* name, const char* host, const char* base64Auth) {
  QvString auth;
  if (base64Auth[0] != '\0') auth.Format("Authorization: Basic %s\r\n", base64Auth);
  QvString request;
  if (generation == 2 || (generation == 5 && IsAlarmDataModel(name))) {
    request = "GET /command/alarmdata.cgi?interval=1 HTTP/1.0\r\n" + auth + "\r\n";
  } else if (generation == 3 || generation == 4) {
    request = "GET /command/mddata.cgi HTTP/1.1\r\n" + auth + "\r\n";
  } else if (generation == 5) {
    request.Format("GET /command/mddata.cgi HTTP/1.1\r\nHost: %s\r\n", host);
    request += auth + "\r\n";
  }
  return request;
}

bool CSonyMDReceiver::RecordHasMotion(const char* record, bool alarmKeys) {
  for (int i = 1; i <= 4; ++i) {
    char key[16];
    snprintf(key, sizeof(key), alarmKeys ? "MdWin%d=" : "Window%d=", i);
    int value = 0;
    if (GetOptionAsInt(record, key, value) && value > 0) return true;
  }
  return false;
}

void CSonyMDReceiver::Judge(const char* record) {
  BOOL state = m_bLastMotionStatus;
  const DWORD now = GetMsCount();
  if (RecordHasMotion(record, m_iGeneration == 2 || AlarmDataModel())) {
    state = TRUE;
    m_dMotionStartTime = now;
  } else if (m_bLastMotionStatus && now - m_dMotionStartTime > kMotionHoldMs) {
    state = FALSE;
    m_dMotionStartTime = now;
  }
  fnMotionCallback fn = m_fn;
  if (fn != nullptr && state != m_bLastMotionStatus) {
    fn(m_ID, state);
    m_bLastMotionStatus = state;
  }
}

void CSonyMDReceiver::RunStream() {
  if (AlarmDataModel()) {
    char reply[4096] = "";
    char alarm[16] = "";
    if (ReadGuardedPage(m_HostIP, m_Port, m_Base64Auth, "/command/inquiry.cgi?inq=system", reply, sizeof(reply)) &&
        SonyGetOptionsAsString2(reply, "AlarmData", alarm, sizeof(alarm)) && strcmp(alarm, "off") == 0) {
      ReadGuardedPage(m_HostIP, m_Port, m_Base64Auth, "/command/system.cgi?AlarmData=on", reply, sizeof(reply));
    }
  }
  const QvString request = MotionRequest(m_iGeneration, m_name, m_HostIP, m_Base64Auth);
  if (request.empty()) return;
  RunReconnecting(request, CamTiming().retryPauseMs);
}

void CSonyMDReceiver::ReadSession() {
  // The answer head was the first record: it shows no motion.
  Judge("");
  QvString record;
  while (!StopPending()) {
    // A silent connection is held; only a record begun and not finished
    // within the receive wait fails it.
    if (m_reader.Buffered() == 0 && !m_socket.ReadSelect(CamTiming().eventWaitMs)) continue;
    record.clear();
    m_reader.ReadUntil("\r\n\r\n", kRecordLimit, &record);
    Judge(record.c_str());
    if (WaitStop(CamTiming().pictureGapMs)) return;
  }
}

// ---- Audio ----------------------------------------------------------------------

CSonyAudioReceiver::CSonyAudioReceiver() : CCamStreamReceiver(kBlock) {}

CSonyAudioReceiver::~CSonyAudioReceiver() { Stop(); }

BOOL CSonyAudioReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                                 long bufferSize, fnDataCallback fn, void* context) {
  if (bufferSize <= 0) return FALSE;
  // The buffer holds one block; a larger one is not needed.
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize < kBlock ? bufferSize : kBlock)) {
    return FALSE;
  }
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CSonyAudioReceiver::RunStream() { RunReconnecting(Request("/audio"), CamTiming().retryPauseMs); }

void CSonyAudioReceiver::ReadSession() {
  while (!StopPending()) {
    if (!ReadPayload(kBlock)) return;
    fnDataCallback fn = m_fn;
    if (fn != nullptr) fn(m_buffer.Data(), kBlock, TRUE, GetMsCount(), m_context);
  }
}

// ---- Inputs and outputs ------------------------------------------------------------

CSonyIOHandler::CSonyIOHandler() : m_bOutputEnable(FALSE), m_bMjpegOnly(FALSE), m_ModelGeneration(-1) {}

CSonyIOHandler::~CSonyIOHandler() { Stop(); }

BOOL CSonyIOHandler::Create(int inputNum, int outputNum, int generation) {
  if (ThreadExists()) return FALSE;
  m_ModelGeneration = generation;
  return StartPolling(inputNum, outputNum);
}

DWORD CSonyIOHandler::Poll() {
  char body[2048] = "";
  if (!ReadPage("/command/inquiry.cgi?inq=sensor", body, sizeof(body))) {
    return CamTiming().ioPollMs;
  }
  DWORD inputs = 0;
  // One-input cameras of the older dialects name their only sensor without
  // a number.
  const bool plain =
      m_InputNum == 1 && !m_bMjpegOnly && m_ModelGeneration != 3 && m_ModelGeneration != 4 && m_ModelGeneration != 5;
  for (int i = 1; i <= m_InputNum && i <= 32; ++i) {
    char key[16];
    snprintf(key, sizeof(key), plain ? "Sensor" : "Sensor%d", i);
    int value = 0;
    if (SonyGetOptionsAsInt2(body, key, value) && value != 0) inputs |= 1u << (i - 1);
  }
  DWORD outputs = 0;
  if (m_OutputNum > 0 && m_bOutputEnable) {
    body[0] = '\0';
    if (!ReadPage("/command/inquiry.cgi?inq=alarmoutstatus", body, sizeof(body))) {
      return CamTiming().ioBackoffMs;
    }
    for (int i = 1; i <= m_OutputNum && i <= 32; ++i) {
      char key[16];
      snprintf(key, sizeof(key), "Ao%dStatus", i);
      int value = 0;
      if (SonyGetOptionsAsInt2(body, key, value) && value != 0) outputs |= 1u << (i - 1);
    }
  }
  if (m_bOutputEnable) {
    Report(inputs, outputs, UPDATE_DI_DO);
  } else {
    Report(inputs, 0, UPDATE_DI);
  }
  return CamTiming().ioPollMs;
}
