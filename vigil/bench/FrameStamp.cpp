#include "FrameStamp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char kMark[] = "vigil-live-stamp";  // 16 bytes, the unit's UUID
constexpr size_t kMarkLength = 16;
// "c" camera digit, 8 hex digits of the frame, 16 of the time.
constexpr size_t kTextLength = 2 + 8 + 16;
}  // namespace

std::string MakeStampUnit(const FrameStamp& stamp) {
  char text[kTextLength + 1];
  std::snprintf(text, sizeof text, "c%1u%08x%016llx", static_cast<unsigned>(stamp.camera) % 10u, stamp.frame,
                static_cast<unsigned long long>(stamp.fedNs));
  std::string unit("\x00\x00\x00\x01\x06\x05", 6);  // start code, SEI, user data unregistered
  unit += static_cast<char>(kMarkLength + kTextLength);
  unit.append(kMark, kMarkLength);
  unit.append(text, kTextLength);
  unit += '\x80';  // the stop bit
  return unit;
}

bool FindStamp(const uint8_t* data, size_t length, size_t within, FrameStamp* out) {
  const size_t span = within < length ? within : length;
  const void* at = memmem(data, span, kMark, kMarkLength);
  if (at == nullptr) return false;
  const uint8_t* text = static_cast<const uint8_t*>(at) + kMarkLength;
  if (text + kTextLength > data + length || text[0] != 'c') return false;
  char frame[9], ns[17];
  memcpy(frame, text + 2, 8);
  frame[8] = '\0';
  memcpy(ns, text + 10, 16);
  ns[16] = '\0';
  out->camera = text[1] - '0';
  out->frame = static_cast<uint32_t>(std::strtoul(frame, nullptr, 16));
  out->fedNs = static_cast<long long>(std::strtoull(ns, nullptr, 16));
  return true;
}
