#include "IPCamNAS/Hunt/HuntStream.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

uint32_t Le32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

HuntMagic MagicOf(const char* magic) {
  if (strcmp(magic, "HUNT") == 0) return HUNT_MAGIC_VIDEO;
  if (strcmp(magic, "HTAD") == 0) return HUNT_MAGIC_AUDIO;
  if (strcmp(magic, "3297") == 0) return HUNT_MAGIC_DATA;
  return HUNT_MAGIC_NONE;
}

}  // namespace

HuntMagic HuntFindMagic(const BYTE* bytes, const char* first, const char* second) {
  char text[21];
  memcpy(text, bytes, 20);
  text[20] = '\0';
  if (strstr(text, first) != nullptr) return MagicOf(first);
  if (strstr(text, second) != nullptr) return MagicOf(second);
  return HUNT_MAGIC_NONE;
}

HuntFrameHead HuntParseHead(HuntMagic magic, const BYTE* bytes) {
  HuntFrameHead head;
  head.magic = magic;
  switch (magic) {
    case HUNT_MAGIC_VIDEO: head.length = Le32(bytes + offsetof(HuntVideoHeader, data_length)); break;
    case HUNT_MAGIC_AUDIO: head.length = Le32(bytes + offsetof(HuntAudioHeader, data_length)); break;
    case HUNT_MAGIC_DATA:
      head.length = (Le32(bytes + offsetof(HuntDataHeader, lengthWord)) >> 1) & 0xFFFFFF;
      head.type = bytes[offsetof(HuntDataHeader, ucType)];
      break;
    case HUNT_MAGIC_NONE: break;
  }
  return head;
}

BOOL HuntEventWord(const BYTE* payload, uint32_t length, DWORD* word) {
  if (payload == nullptr || length < sizeof(HuntEventHeader)) return FALSE;
  const unsigned num = Le16(payload + offsetof(HuntEventHeader, usNum));
  const unsigned state = Le16(payload + offsetof(HuntEventHeader, usState));
  // An input is either active or idle: any state but 0 counts as active.
  *word = num < 32 && state != 0 ? (1u << num) : 0;
  return TRUE;
}

QvString CHuntStreamReceiver::StreamRequest(const char* kind, long index) const {
  QvString request;
  request.Format("GET /GetStream.cgi?%s=%ld HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n", kind, index, m_Base64Auth);
  return request;
}

HuntFrameHead CHuntStreamReceiver::ReadHead(const char* first, const char* second) {
  BYTE bytes[sizeof(HuntVideoHeader)];
  m_reader.ReadExact(bytes, 20);
  const HuntMagic magic = HuntFindMagic(bytes, first, second);
  if (magic == HUNT_MAGIC_VIDEO) m_reader.ReadExact(bytes + 20, sizeof(bytes) - 20);
  return HuntParseHead(magic, bytes);
}
