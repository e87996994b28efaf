#include "IPCamNAS/ACTi/ACTiIOHandler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

constexpr DWORD kPollMs = 3000;
constexpr int kReplySize = 256;

}  // namespace

BOOL ACTiGetOptionsAsHex(const char* text, const char* key, DWORD& value) {
  if (text == nullptr || key == nullptr || *key == '\0') return FALSE;
  const char* p = strstr(text, key);
  if (p == nullptr) return FALSE;
  p += strlen(key);
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  if (*p != '=') return FALSE;
  ++p;
  if (*p == '\'') ++p;
  const size_t length = strcspn(p, " \r\n;'");
  char number[128];
  snprintf(number, sizeof(number), "%.*s", static_cast<int>(length < 127 ? length : 127), p);
  unsigned int parsed = 0;
  if (sscanf(number, "0x%x", &parsed) == 1 || sscanf(number, "0X%x", &parsed) == 1) value = parsed;
  return TRUE;
}

CACTiIOHandler::~CACTiIOHandler() { Stop(); }

void CACTiIOHandler::Bits(DWORD value, int inputs, BOOL workaround, DWORD* in, DWORD* out) {
  *in = value & (inputs == 1 ? 1u : 3u);
  *out = (workaround ? value >> 3 : value >> 4) & 3u;
}

DWORD CACTiIOHandler::Poll() {
  if (m_InputNum <= 0 && m_OutputNum <= 0) return kPollMs;
  char path[64];
  snprintf(path, sizeof(path), "/cgi-bin/cmd/mpeg4?CHANNEL=%d&DIO_STATUS", m_channelIdx);
  char reply[kReplySize] = "";
  if (!ReadPage(path, reply, sizeof(reply))) return CamTiming().ioBackoffMs;
  DWORD value = 0;
  ACTiGetOptionsAsHex(reply, "DIO_STATUS", value);
  DWORD in = 0;
  DWORD out = 0;
  Bits(value, m_InputNum, m_bWorkaround, &in, &out);
  Report(in, out, UPDATE_DI_DO);
  return kPollMs;
}
