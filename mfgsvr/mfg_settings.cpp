#include "mfg_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/utils_text.h"

namespace {

MfgSettings g_settings;

constexpr size_t kMarkerLength = 6;

bool IsUsableMarker(const std::string& text) {
  if (text.size() != kMarkerLength) return false;
  for (unsigned char c : text) {
    if (!std::isgraph(c)) return false;
  }
  return true;
}

}  // namespace

void LoadMfgSettings() {
  g_settings = MfgSettings();
  if (const char* marker = std::getenv("MFGSVR_IMAGE_MARKER")) {
    if (IsUsableMarker(marker)) {
      g_settings.imageMarker = marker;
    } else {
      printf("MFGSVR_IMAGE_MARKER is not six printable characters: every image is refused\n");
    }
  } else {
    printf("MFGSVR_IMAGE_MARKER is not set: every image is refused\n");
  }
  if (const char* text = std::getenv("MFGSVR_TIME_DIVISOR")) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0' && value >= 1 && value <= 1000) {
      g_settings.timeDivisor = static_cast<int>(value);
    } else {
      printf("MFGSVR_TIME_DIVISOR <%s> ignored\n", text);
    }
  }
}

const MfgSettings& GetMfgSettings() { return g_settings; }

long MfgScaledMs(long ms) {
  const long scaled = ms / g_settings.timeDivisor;
  return scaled > 0 ? scaled : 1;
}

void MfgPause(long ms) { SleepMs(static_cast<DWORD>(MfgScaledMs(ms))); }
