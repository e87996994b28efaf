// Helpers of the Panasonic tests: the recorder's millisecond count set to a
// chosen value, and H.264 units as RTP payloads.
#pragma once

#include <string>

#include "support/camkit/FakeCamera.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/RecorderClock.h"

namespace panasonictest {

using camkittest::MonotonicForMsCount;

// A unit without its four-byte start code.
inline std::string Nal(const camkittest::Bytes& unit) { return camkittest::AsString(unit).substr(4); }

inline std::string Rtp(uint16_t seq, bool marker, const std::string& payload) {
  return camkittest::RtpPacket(96, seq, 9000u * seq, 0x1234, marker, payload);
}

// An IDR unit as FU-A fragments: start, middle and end (the end marked).
inline std::vector<std::string> FuAIdr(uint16_t seq, const std::string& idr) {
  const std::string body = idr.substr(1);
  const size_t third = body.size() / 3;
  const char indicator = static_cast<char>((idr[0] & 0xE0) | 28);
  return {Rtp(seq, false, std::string(1, indicator) + static_cast<char>(0x80 | 5) + body.substr(0, third)),
          Rtp(seq + 1, false, std::string(1, indicator) + static_cast<char>(5) + body.substr(third, third)),
          Rtp(seq + 2, true, std::string(1, indicator) + static_cast<char>(0x40 | 5) + body.substr(2 * third))};
}

}  // namespace panasonictest
