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

// The same replacement in two steps, for a writer that checks the new file
// or takes the target's lock in between: Prepare writes and flushes the
// temporary file, Commit renames it over the target. A replacement dropped
// without Commit removes its temporary file.
//
// One object per replacement, used by one thread.
class CQvFileReplacement {
 public:
  CQvFileReplacement() = default;
  ~CQvFileReplacement() { Discard(); }
  CQvFileReplacement(const CQvFileReplacement&) = delete;
  CQvFileReplacement& operator=(const CQvFileReplacement&) = delete;

  // false, with nothing left behind, when the temporary file cannot be made
  // or written. With followLink false a link standing at path is replaced
  // itself (the new file gets the default mode), never what it names.
  bool Prepare(const std::string& path, const std::string& content, bool followLink = true);
  // The prepared temporary file ("" when none), for reading it back.
  const std::string& TempPath() const { return m_tmp; }
  // REQUIRES: Prepare succeeded. false: target untouched, temporary removed.
  bool Commit();
  // Removes the temporary file, if any.
  void Discard();

 private:
  std::string m_target;  // the real file (a link's target)
  std::string m_tmp;
};
