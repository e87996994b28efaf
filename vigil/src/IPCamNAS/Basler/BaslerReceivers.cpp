#include "IPCamNAS/Basler/BaslerReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kIOReplySize = 512;
constexpr int kValueSize = 32;
constexpr int kHeadLimit = 2048;
constexpr int kAttempts = 5;
constexpr DWORD kRetryMs = 50;
const char kIOQuery[] =
    "/cgi-bin/param_if.cgi?NumActions=2&Action_0=IOPins.InputPin0.GetValue&Action_1=IOPins.OutputPin0.GetValue";

bool In(const char* set, char c) { return c != '\0' && strchr(set, c) != nullptr; }

// Bit 0 from a pin's result: "1" on, "0" off, anything else an assertion
// line and off; a missing result is off.
DWORD Pin(const char* reply, const char* key) {
  char value[kValueSize] = "";
  if (!CBaslerIOHandler::GetParameterAsString4(reply, key, value, sizeof(value))) return 0;
  if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) QV_ASSERT_FAILF("Basler %s%s", key, value);
  return strcmp(value, "1") == 0 ? 1u : 0u;
}

}  // namespace

CBaslerIOHandler::~CBaslerIOHandler() { Stop(); }

BOOL CBaslerIOHandler::GetParameterAsString4(const char* header, const char* opt, char* ret, int retSize) {
  if (ret == nullptr || retSize < 1) return FALSE;
  ret[0] = '\0';
  if (header == nullptr || opt == nullptr || opt[0] == '\0') return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  while (In(" \r\n\"", *p)) ++p;
  int n = 0;
  while (p[n] != '\0' && !In("\r\n\" <", p[n]) && n < retSize - 1) {
    ret[n] = p[n];
    ++n;
  }
  ret[n] = '\0';
  return TRUE;
}

DWORD CBaslerIOHandler::Poll() {
  if (m_InputNum <= 0 && m_OutputNum <= 0) return CamTiming().ioPollMs;
  char reply[kIOReplySize] = "";
  if (!ReadPage(kIOQuery, reply, sizeof(reply))) return CamTiming().ioBackoffMs;
  const DWORD inputs = Pin(reply, "Return_0=");
  const DWORD outputs = Pin(reply, "Return_1=");
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}

CBaslerMjpegReceiver::CBaslerMjpegReceiver() : CCamStreamReceiver(kCamCap8M) {}
CBaslerMjpegReceiver::~CBaslerMjpegReceiver() { Stop(); }

BOOL CBaslerMjpegReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
                                   fnDataCallback fn, LPVOID context, fnMotionCallback fnMotion, long ID,
                                   BOOL bEnableAudio) {
  if (bufferSize <= 0 || !TakeSettings(-1, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_fn = fn;
  m_context = context;
  m_fnMotion = fnMotion;
  m_ID = ID;
  m_bEnableAudio = bEnableAudio;
  return Launch();
}

void CBaslerMjpegReceiver::RunStream() {
  if (m_Channel <= 0) return;
  QvString request;
  request.Format("GET /cgi-bin/mjpeg? HTTP/1.1\r\nHost: %s\r\nUser-Agent: Mozilla/5.0\r\n", m_HostIP);
  request += AuthLine() + "\r\n";
  int failures = 0;
  while (!StopPending()) {
    if (OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
      try {
        m_socket.SetRecvTimeout(CamTiming().recvMs);
        m_reader.Reset();
        m_socket.SendStr(request);
        ReadPictures(failures);
        return;  // a stop is pending
      } catch (int) {
        // The stream broke; counted below.
      }
      CloseGuarded();
    }
    if (++failures >= kAttempts || WaitStop(kRetryMs)) return;
  }
}

void CBaslerMjpegReceiver::ReadPictures(int& failures) {
  // The answer's own head is passed over like any head that is no picture's.
  CCamMultipartReader parts(m_reader);
  while (!StopPending()) {
    CamPartHead head;
    parts.ReadPartOfType("image/jpeg", kHeadLimit, &head);
    // Without a length the next part cannot be found.
    if (head.contentLength < 0) throw SOCK_ERR_LIMIT;
    const int length = head.contentLength;
    if (!ReadPayload(static_cast<uint32_t>(length)) || length <= 0 || m_fn == nullptr) continue;
    failures = 0;
    m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
  }
}
