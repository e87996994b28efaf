// Folders in places other local accounts can write ("/tmp" and what lies
// under it, and the recorder's own folders), reached without following a
// link that another account could have planted: after the root prefix, a
// link is followed only in the system part of the path, where the system
// made it (a link owned by the system's account in a folder that only it
// may change, as "/var/run" leading to "/run"); the folder itself is never
// a link, and once the walk has entered a folder that is not the system's
// (another account's, or one others may write), no later part is one,
// however the folders below it are owned. Entries are then named relative
// to the opened folder.
//
// One object per thread; no shared state.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CQvNoFollowDir {
 public:
  CQvNoFollowDir() = default;
  ~CQvNoFollowDir();
  CQvNoFollowDir(const CQvNoFollowDir&) = delete;
  CQvNoFollowDir& operator=(const CQvNoFollowDir&) = delete;

  // Opens the folder at path (absolute, or relative to the current folder).
  // The root prefix (VIGIL_ROOT) is taken as it stands; every later part
  // must be a real folder or a link of the system's (above). false when
  // one is missing or not.
  bool Open(const std::string& path);
  // The same, making the last part with mode when it is missing; the folder
  // must then belong to this process's account and let no other account
  // write in it, else it is refused with an assert line.
  bool OpenOwn(const std::string& path, unsigned int mode);
  // Opens the folder at path taking its parent as it stands: only the
  // folder itself must not be a link (one made in a shared parent whose own
  // path may lead through links, as a mounted volume's may).
  bool OpenLast(const std::string& path);
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }

  // The names of the folder's entries but "." and "..", sorted.
  bool List(std::vector<std::string>& names) const;
  // true when name is a regular file of the folder (a link is not followed).
  bool IsRegularFile(const char* name) const;
  // Reads the regular file name (never a link or a FIFO) when it holds at
  // most maxBytes; false (out emptied) otherwise.
  bool ReadSmallFile(const char* name, size_t maxBytes, std::string& out) const;
  // Opens the regular file name for reading ("rb"); null when it is
  // missing, a link or no regular file. The caller closes it.
  FILE* OpenRead(const char* name) const;
  // Creates name for writing, readable by the owner only (0600), only when
  // nothing stands there yet. The caller closes it.
  FILE* CreatePrivate(const char* name) const;
  // Removes name when it is a regular file; a folder, a link or anything
  // else stays. true when it was removed.
  bool RemoveFile(const char* name) const;

 private:
  void Close();
  int m_fd = -1;
};

// Splits path at its last '/' into the folder ("." for a bare name) and the
// entry's name; false when the name is empty, "." or "..".
bool QvSplitFolderPath(const std::string& path, std::string& folder, std::string& name);
