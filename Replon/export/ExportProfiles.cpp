#include "Replon/export/ExportProfiles.h"

#include <cstdio>
#include <cstring>

namespace replon {

namespace {

// Rates rise with the index. Audio rates are per channel, never above
// what the sample rate gets anyway.
const ExportProfile kProfiles[kExportProfileCount] = {
    {{0x00, 0x55, 0xC7, 0xBB, 0xD2, 0x33, 0x66, 0x44, 0xB8, 0x6B, 0x12, 0x2B, 0x20, 0x1C, 0xC9, 0xAE},
     "Video for dial-up modems (28.8 Kbps)",
     22000,
     32000},
    {{0x2B, 0x0C, 0xB0, 0x29, 0xA9, 0x09, 0xBD, 0x48, 0xAD, 0x09, 0xCD, 0xAE, 0x11, 0x7D, 0x1D, 0xA7},
     "Video for dial-up modems or LAN (56 Kbps)",
     40000,
     32000},
    {{0x02, 0x11, 0xD0, 0x74, 0x1A, 0xE7, 0x20, 0x48, 0x8F, 0x0D, 0x13, 0xD2, 0xEC, 0x1E, 0x48, 0x72},
     "Video for broadband (100 Kbps)",
     80000,
     32000},
    {{0x62, 0xA8, 0x10, 0x35, 0x50, 0x58, 0x86, 0x48, 0x83, 0x5F, 0xD7, 0x8E, 0xC6, 0xA6, 0x40, 0x42},
     "Video for broadband (300 Kbps)",
     256000,
     48000},
    {{0xD3, 0xD9, 0x10, 0x0F, 0x04, 0x3B, 0xB0, 0x4F, 0xA3, 0xD3, 0x88, 0xD4, 0xAC, 0x85, 0x4A, 0xCC},
     "Video for broadband (512 Kbps), high quality",
     448000,
     64000},
    {{0xBA, 0x39, 0x84, 0x04, 0x9C, 0x30, 0x0E, 0x44, 0x9C, 0xB4, 0x3D, 0xCC, 0xA3, 0x75, 0x64, 0x23},
     "Video for LAN (768 Kbps), high quality",
     704000,
     64000},
};

}  // namespace

const ExportProfile& GetExportProfile(int index) {
  return kProfiles[index >= 0 && index < kExportProfileCount ? index : kDefaultExportProfile];
}

const ExportProfile* FindExportProfile(const std::string& codecData) {
  if (codecData.size() != sizeof(kProfiles[0].id)) return nullptr;
  for (const ExportProfile& p : kProfiles) {
    if (memcmp(p.id, codecData.data(), sizeof(p.id)) == 0) return &p;
  }
  return nullptr;
}

std::string ExportProfileText(const ExportProfile& p) {
  const BYTE* b = p.id;
  char text[40];
  snprintf(text, sizeof(text), "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
           b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace replon
