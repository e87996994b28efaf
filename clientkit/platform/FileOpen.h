// Opening files as descriptors with the flags the clients' file code needs:
// never through a link where the name could be planted, never blocking on
// a FIFO where only the kind of file is looked at. Close with close().
//
// Thread-safe: no state.
#pragma once

#include <string>

namespace clientkit {

// For reading, not through a link in the last component; -1 on failure.
int OpenReadNoFollow(const std::string& path);
// For reading without blocking (a FIFO opens at once); -1 on failure.
int OpenReadNoWait(const std::string& path);
// For writing, created with mode when missing and emptied when there, not
// through a link; -1 on failure.
int CreateTruncNoFollow(const std::string& path, unsigned mode);
// For writing, only when nothing stands at path yet (a link too); -1
// otherwise.
int CreateNewNoFollow(const std::string& path, unsigned mode);

}  // namespace clientkit
