#include "IPCamNAS/Gemtek/GemtekReceivers.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr int kGpioSize = 512;
constexpr int kHeadLimit = 2048;

bool InSet(const char* set, char c) { return c != '\0' && strchr(set, c) != nullptr; }

// Bit 0 from a status value: '1' on, '0' off, anything else an assertion
// line and off.
DWORD Status(const char* reply, const char* key) {
  char value[64] = "";
  if (!CGemtekIOHandler::GetParameterAsString3(reply, key, value, sizeof(value))) return 0;
  if (value[0] != '0' && value[0] != '1') QV_ASSERT_FAILF("Gemtek %s %s", key, value);
  return value[0] == '1' ? 1u : 0u;
}
}  // namespace

CGemtekIOHandler::~CGemtekIOHandler() { Stop(); }

BOOL CGemtekIOHandler::GetParameterAsString3(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr || key[0] == '\0' || out == nullptr || outSize < 1) return FALSE;
  const char* p = strstr(text, key);
  if (p == nullptr) return FALSE;
  p += strlen(key);
  while (InSet(" \r\n\"", *p)) ++p;
  size_t n = 0;
  while (p[n] != '\0' && !InSet("\r\n\" <", p[n])) ++n;
  if (n > static_cast<size_t>(outSize - 1)) return FALSE;
  memcpy(out, p, n);
  out[n] = '\0';
  return TRUE;
}

DWORD CGemtekIOHandler::Poll() {
  char reply[kGpioSize] = "";
  if (!ReadPage("/cgi-bin/gpio.cgi?action=get", reply, sizeof(reply))) return CamTiming().ioBackoffMs;
  const DWORD inputs = Status(reply, "di1.status=");
  const DWORD outputs = Status(reply, "do1.status=");
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}

CGemtekMjpegReceiver::CGemtekMjpegReceiver() : CCamStreamReceiver(kCamCap8M) {}
CGemtekMjpegReceiver::~CGemtekMjpegReceiver() { Stop(); }

BOOL CGemtekMjpegReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long bufferSize,
                                   fnDataCallback every, fnDataCallback everyThird, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(-1, hostIP, base64Auth, port, 0, bufferSize)) return FALSE;
  m_SubStreamfn = every;
  m_SubStreamMinfn = everyThird;
  m_context = context;
  return Launch();
}

void CGemtekMjpegReceiver::RunStream() {
  try {
    if (!OpenStream(Request("/channel2"), "\r\n\r\n", kHeadLimit)) return;
    CCamMultipartReader parts(m_reader);
    unsigned count = 0;
    while (!StopPending()) {
      CamPartHead head;
      parts.ReadPartOfType("image/jpeg", kHeadLimit, &head);
      if (head.contentLength < 0) return;
      const int length = head.contentLength;
      if (!ReadPayload(static_cast<uint32_t>(length)) || length <= 0) continue;
      if (m_SubStreamfn == nullptr && m_SubStreamMinfn == nullptr) continue;
      BYTE* data = m_buffer.Data();
      if (m_SubStreamfn != nullptr) m_SubStreamfn(data, length, FALSE, GetMsCount(), m_context);
      if (m_SubStreamMinfn != nullptr) {
        if (count % 3 == 0) m_SubStreamMinfn(data, length, FALSE, GetMsCount(), m_context);
        ++count;
      }
    }
  } catch (int) {
    // A failed, closed or silent stream ends here.
  }
}
