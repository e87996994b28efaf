#include "RTSPClient/liveMedia/RTSPHttpTunnel.h"

#include <atomic>
#include <cstdint>

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "base/md5.h"

namespace {
std::atomic<unsigned> g_cookieCounter{0};
}  // namespace

std::string makeTunnelSessionCookie() {
  TimeVal now = TaskScheduler::wallTime();
  unsigned counter = ++g_cookieCounter;
  // Seed bytes in a fixed order, so no padding goes into the digest.
  md5_byte_t seed[20];
  for (int i = 0; i < 8; ++i) seed[i] = static_cast<md5_byte_t>(static_cast<uint64_t>(now.tv_sec) >> (8 * i));
  for (int i = 0; i < 8; ++i) seed[8 + i] = static_cast<md5_byte_t>(static_cast<uint64_t>(now.tv_usec) >> (8 * i));
  for (int i = 0; i < 4; ++i) seed[16 + i] = static_cast<md5_byte_t>(counter >> (8 * i));
  md5_state_t state;
  md5_init(&state);
  md5_append(&state, seed, sizeof(seed));
  char hex[33];
  md5_finish_32_Hex(&state, hex);
  // Some servers take no longer cookie than this.
  return std::string(hex, 23);
}

std::string tunnelGetText(char const* urlSuffix, std::string const& authLine, std::string const& userAgentLine,
                          std::string const& cookie) {
  return std::string("GET ") + urlSuffix + " HTTP/1.0\r\n" + authLine + userAgentLine + "x-sessioncookie: " + cookie +
         "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
}

std::string tunnelPostText(char const* urlSuffix, std::string const& authLine, std::string const& userAgentLine,
                           std::string const& cookie) {
  return std::string("POST ") + urlSuffix + " HTTP/1.0\r\n" + authLine + userAgentLine + "x-sessioncookie: " + cookie +
         "\r\nContent-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
         "Content-Length: 32767\r\nExpires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
}
