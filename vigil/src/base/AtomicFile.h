// Whole-file replacement that a crash cannot leave half done.
//
// The content goes to a temporary file in the target's folder (created 0600),
// is flushed to disk and renamed over the target; the folder is flushed too.
// An existing target keeps its permission bits (and owner, where the process
// may set it); a symbolic link keeps pointing at the file it named, whose
// content is replaced. Callers that share a file serialise their writes
// themselves (a lock file, a process-wide lock).
//
// Thread-safe: each call uses its own temporary file.
#pragma once

#include <string>

// true when path now holds content; on false the old file is untouched and
// no temporary file is left.
bool QvWriteFileAtomic(const std::string& path, const std::string& content);
