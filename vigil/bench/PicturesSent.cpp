#include "PicturesSent.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One connection's bytes in order, with the end offset and time of each
// segment.
struct Stream {
  std::string bytes;
  std::vector<size_t> ends;
  std::vector<long long> times;
};

uint32_t Be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
}

// An interleaved RTP packet's header at: channel 0-3, then RTP version 2.
bool RtpAt(const std::string& s, size_t at) {
  return at + 16 <= s.size() && s[at] == '$' && static_cast<unsigned char>(s[at + 1]) < 4 &&
         (static_cast<unsigned char>(s[at + 4]) & 0xC0) == 0x80;
}

std::map<int, double> PicturesOf(const Stream& st, int fps) {
  std::map<int, double> sent;
  const std::string& s = st.bytes;
  const uint32_t step = static_cast<uint32_t>(90000 / fps);
  bool first = true;
  uint32_t ts0 = 0;
  size_t pos = 0, segment = 0;
  while (pos + 4 <= s.size()) {
    if (s[pos] == '$') {
      const size_t len =
          static_cast<size_t>(static_cast<unsigned char>(s[pos + 2]) << 8 | static_cast<unsigned char>(s[pos + 3]));
      const size_t end = pos + 4 + len;
      if (end > s.size()) break;
      const bool rtp = s[pos + 1] % 2 == 0 && len >= 12 && (static_cast<unsigned char>(s[pos + 4]) & 0xC0) == 0x80;
      if (rtp) {
        const uint32_t ts = Be32(s, pos + 8);
        if (first) ts0 = ts, first = false;
        const int32_t since = static_cast<int32_t>(ts - ts0);
        if (since >= 0) {
          while (segment + 1 < st.ends.size() && st.ends[segment] < end) ++segment;
          sent[static_cast<int>((static_cast<uint32_t>(since) + step / 2) / step)] = st.times[segment] / 1e6;
        }
      }
      pos = end;
    } else if (s.compare(pos, 5, "RTSP/") == 0) {
      const size_t head = s.find("\r\n\r\n", pos);
      if (head == std::string::npos) break;
      size_t body = 0;
      const size_t cl = s.find("Content-Length:", pos);
      if (cl != std::string::npos && cl < head) body = static_cast<size_t>(std::atol(s.c_str() + cl + 15));
      pos = head + 4 + body;
    } else {
      // Segments the tap missed: on at the next packet header.
      size_t next = s.find('$', pos + 1);
      while (next != std::string::npos && !RtpAt(s, next)) next = s.find('$', next + 1);
      if (next == std::string::npos) break;
      pos = next;
    }
  }
  return sent;
}

}  // namespace

std::map<int, double> PicturesSent(const CPacketTap& tap, int fps) {
  std::map<unsigned short, Stream> streams;
  for (size_t i = 0; i < tap.Packets(); ++i) {
    Stream& st = streams[tap.ToPortOf(i)];
    st.bytes.append(reinterpret_cast<const char*>(tap.DataOf(i)), tap.BytesOf(i));
    st.ends.push_back(st.bytes.size());
    st.times.push_back(tap.TimeOf(i));
  }
  std::map<int, double> best;
  for (const auto& c : streams) {
    if (c.second.bytes.compare(0, 9, "RTSP/1.0 ") != 0) continue;
    std::map<int, double> sent = PicturesOf(c.second, fps);
    if (sent.size() > best.size()) best.swap(sent);
  }
  return best;
}
