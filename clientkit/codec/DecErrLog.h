// The decoder error log "decerr.log" in the clients' data folder
// (GetAppDataFolder, beside the playback control's "dberr.log"), never in
// whatever folder the program was started from: one text line per problem,
// stamped with the local time, then (when data is given) its first 64 bytes
// in hex. File errors are swallowed.
#pragma once

#include "base/Types.h"

namespace clientkit {

void WriteDecErrLog(const BYTE* data, int length, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace clientkit
