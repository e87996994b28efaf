// The six profiles an ASF export can be made with. The platform profile
// manager that named them elsewhere is not here, so the table is fixed:
// each keeps its 16-byte identifier (what the export dialog hands the
// engine as codec data) with a name and wmv2/wmav2 settings of our own.
#pragma once

#include <string>

#include "base/Types.h"

namespace replon {

struct ExportProfile {
  BYTE id[16];  // the identifier's bytes, in the platform's GUID layout
  const char* name;
  int videoBitRate;  // bits per second
  int audioBitRate;  // per channel
};

constexpr int kExportProfileCount = 6;
// Entry 4 is what the export dialog starts with.
constexpr int kDefaultExportProfile = 4;

const ExportProfile& GetExportProfile(int index);
// The profile whose identifier is these 16 bytes; null for anything else.
const ExportProfile* FindExportProfile(const std::string& codecData);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string ExportProfileText(const ExportProfile& profile);

}  // namespace replon
