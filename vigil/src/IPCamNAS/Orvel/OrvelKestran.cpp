#include "IPCamNAS/Orvel/OrvelKestran.h"

#include <cstdio>
#include <cstring>
#include <random>

const int kOrvelLoginOffsets[6] = {-9, 7, -3, 11, 5, -6};

BOOL OrvelScrambleLogin(const char* text, char* out, size_t outSize) {
  if (outSize == 0) return FALSE;
  const size_t n = strlen(text);
  if (n >= outSize) {
    out[0] = '\0';
    return FALSE;
  }
  int counter = 0;
  for (size_t i = 0; i < n; ++i) {
    counter = (counter + 1) % 6;
    out[i] = static_cast<char>((static_cast<BYTE>(text[i]) + kOrvelLoginOffsets[counter] + 256) % 256);
  }
  out[n] = '\0';
  return TRUE;
}

QvString OrvelLoginMessage(const char* scrambled, size_t length) {
  char head[32];
  snprintf(head, sizeof(head), "KESTRAN_INIT#%zu#", length);
  return QvString(std::string(head) + std::string(scrambled, length));
}

QvString OrvelSessionCookie() {
  // A cookie per session that a peer cannot foresee; seeding from the clock
  // gave two sessions of the same second the same one.
  thread_local std::mt19937 gen{std::random_device{}()};
  char text[32];
  snprintf(text, sizeof(text), "%03u%03u%03u%03u%03u", static_cast<unsigned>(gen() % 1000),
           static_cast<unsigned>(gen() % 1000), static_cast<unsigned>(gen() % 1000),
           static_cast<unsigned>(gen() % 1000), static_cast<unsigned>(gen() % 1000));
  return QvString(text);
}

OrvelVideoHeader OrvelParseVideoHeader(const BYTE* header) {
  OrvelVideoHeader h;
  h.cellvision = strncmp(reinterpret_cast<const char*>(header), "Cellvision", 11) == 0;
  h.mdMask = header[19];
  h.frameLen = static_cast<uint32_t>(header[24]) | static_cast<uint32_t>(header[25]) << 8 |
               static_cast<uint32_t>(header[26]) << 16 | static_cast<uint32_t>(header[27]) << 24;
  h.frameType = header[28];
  return h;
}
