// The authenticity stamps of the player's exports (clientkit/res/ImageStamp.h
// holds the formats and the checker). Images: the block of saved snapshots
// with APP1 length 78. Clips: the 92-byte block written over the start of
// the header's reserved room, found by the path's ending (".avi", ".asf",
// letter case counting). A missing label gives the fixed default one.
//
// A file just closed may still be held by its writer: opening is tried 10
// times, 100 ms apart on the pause given (the clock seam by default).
//
// Threads: plain functions; the export thread calls them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/Types.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/res/DateTime.h"

namespace replon {

// The same 48 characters in every build: checkers look for them.
extern const char kDefaultStampLabel[];

typedef std::function<void(DWORD ms)> StampPause;

// extension "BMP" or "JPG" (any case) stamps; any other is left as it is
// and succeeds. False when the file cannot be read in 10 attempts or cannot
// be replaced, or a JPEG does not end in an end-of-image marker.
bool AppendImageDigest(const std::string& path, const std::string& extension, const clientkit::CDateTime& time,
                       const std::optional<std::string>& label, const StampPause& pause = clientkit::SleepOnClock);

// False, the file untouched, for another ending, no marker in the first
// 4096 bytes, a block that would not end before byte 4096 or run past the
// file's end, or a file that cannot be opened in 10 attempts.
bool AppendVideoDigest(const std::string& path, const clientkit::CDateTime& start, const clientkit::CDateTime& end,
                       const std::optional<std::string>& label, const StampPause& pause = clientkit::SleepOnClock);

}  // namespace replon
