// Media of a 3000-series camera for the tests: media headers and pictures
// with the short header the camera writes.
#pragma once

#include <ctime>

#include "base/Types.h"
#include "support/camkit/MediaBuilders.h"

namespace vivotest {

using camkittest::Bytes;

struct Time {
  int year = 2009, month = 3, day = 14, hour = 15, minute = 9, second = 26, ms = 530;
};

// The seconds since 1970 of a time (checked against the parser's result).
inline DWORD Epoch(const Time& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<DWORD>(timegm(&tm));
}

inline Bytes MediaHeader(WORD seq, const Time& t = Time()) {
  return {static_cast<uint8_t>(t.ms / 10),
          static_cast<uint8_t>(t.second),
          static_cast<uint8_t>(t.year >> 4),
          static_cast<uint8_t>((t.year & 0xF) << 4 | t.month),
          static_cast<uint8_t>(t.day << 3 | t.hour >> 2),
          static_cast<uint8_t>((t.hour & 3) << 6 | t.minute),
          static_cast<uint8_t>(seq & 0xFF),
          static_cast<uint8_t>(seq >> 8)};
}

// A picture: short header bits as the camera writes them, then payload
// bytes that hold no start code.
inline Bytes Picture(bool intra, int tr, size_t payload, const Time& t = Time(), int io = 0) {
  std::vector<int> bits;
  auto put = [&](unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(static_cast<int>(v >> i & 1));
  };
  put(32, 22);
  put(static_cast<unsigned>(t.year), 12);
  put(static_cast<unsigned>(t.month), 4);
  put(static_cast<unsigned>(t.day), 5);
  put(static_cast<unsigned>(t.hour), 5);
  put(static_cast<unsigned>(t.minute + 1), 6);
  put(static_cast<unsigned>(t.second + 1), 6);
  put(static_cast<unsigned>(tr), 8);
  put(0, 3);
  put(static_cast<unsigned>(io), 5);  // DO, three alert bits, DI
  put(intra ? 0x0001 : 0x0011, 13);
  while (bits.size() < 141) bits.push_back(1);
  put(static_cast<unsigned>(t.ms), 10);
  while (bits.size() < 24 * 8) bits.push_back(1);
  Bytes out(bits.size() / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
  for (size_t i = 0; i < payload; ++i) out.push_back(static_cast<uint8_t>(0x40 + i % 0x30));
  return out;
}

}  // namespace vivotest
