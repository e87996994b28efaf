// Small file operations on paths that other local accounts can reach: the
// daemon's notes in "/tmp" and the folders it makes for its logs.
//
// Thread-safe: no state.
#pragma once

#include <cstdio>
#include <string>

#include "base/Types.h"

// Writes all size bytes to fd, resuming after signals and short writes.
// false when a write fails or makes no progress.
bool QvWriteAll(int fd, const void* data, size_t size);

// Reads at most maxBytes of a regular file without following a symbolic link
// in its last component and without blocking on a FIFO. FALSE (out emptied)
// when the path is missing, a link, not a regular file, or longer than
// maxBytes (*tooLong, when given, then tells the last case apart).
BOOL QvReadSmallFileNoFollow(const char* path, size_t maxBytes, std::string& out, BOOL* tooLong = nullptr);

// Opens a regular file for reading ("rb") without following a symbolic link
// in its last component or blocking on a FIFO; null when the path is
// missing, a link or not a regular file. The caller closes it.
FILE* QvOpenReadNoFollow(const char* path);
// Creates path afresh for writing ("wb", mode 0644): whatever stands there
// (a link too, never its target) is removed first and the file is made with
// O_EXCL | O_NOFOLLOW, so a link planted in between makes it fail. Null on
// failure. The caller closes it.
FILE* QvCreateWriteNoFollow(const char* path);
// Creates a file no other account may read (mode 0600) for writing, only
// when nothing stands at path yet (O_EXCL | O_NOFOLLOW). Null otherwise.
FILE* QvCreatePrivateNoFollow(const char* path);
// Copies the regular file from into a fresh to (as QvCreateWriteNoFollow);
// a missing from leaves to empty. FALSE when from is a link or not a regular
// file, or a step fails.
BOOL QvCopyFileNoFollow(const char* from, const char* to);

// The same three, path taken relative to the open folder dirFd (AT_FDCWD
// for the current one): see CQvNoFollowDir.
BOOL QvReadSmallFileAt(int dirFd, const char* path, size_t maxBytes, std::string& out, BOOL* tooLong = nullptr);
FILE* QvOpenReadAt(int dirFd, const char* path);
FILE* QvCreatePrivateAt(int dirFd, const char* path);

// Creates one folder with the mode (less the process's umask). TRUE when it
// was made or a folder already stands there; its parents must exist.
BOOL QvMakeDir(const char* path, unsigned int mode);

// Creates one folder with the mode only when nothing stands at path yet: an
// existing folder, file or link makes it fail. TRUE when this call made it.
BOOL QvMakeNewDir(const char* path, unsigned int mode);
// TRUE when path names a symbolic link (not followed).
BOOL QvIsSymlink(const char* path);

// Removes a file or a link (never what a link points at). TRUE when it was
// removed or was not there.
BOOL QvRemoveFile(const char* path);

// Writes content to path without following a symbolic link in its last
// component. With bExclusive the file must not exist yet (an old one is
// removed first, and a link planted in between makes the write fail);
// otherwise an existing regular file is emptied and rewritten. Mode 0644.
// TRUE only when every byte was written and the file closed cleanly.
BOOL QvWriteFileNoFollow(const char* path, const std::string& content, BOOL bExclusive);

// Appends content to path, creating it (mode 0644) when missing, without
// following a symbolic link in its last component or blocking on a FIFO.
// TRUE only when every byte was written and the file closed cleanly.
BOOL QvAppendFileNoFollow(const char* path, const std::string& content);
// The same for a file no other account may read: created with mode 0640,
// and an existing file loses its bits for others first.
BOOL QvAppendPrivateFileNoFollow(const char* path, const std::string& content);

// Replaces path with a file holding content so that no reader sees half of
// it: written to path + "__" as QvWriteFileNoFollow with bExclusive does,
// then renamed over path (a link standing at path is replaced, not
// followed). TRUE when the rename succeeded; after a failed write path is
// left as it was.
BOOL QvReplaceFileNoFollow(const char* path, const std::string& content);

// Takes a flag file another process dropped: TRUE when path names something
// (stat succeeds), which is then removed (a link itself, never its target),
// so each drop is handled once.
BOOL QvTakeFlagFile(const char* path);

// Creates an empty file at path only when no entry of any kind stands there
// (O_CREAT | O_EXCL | O_NOFOLLOW): a planted link or file makes it fail, and
// nothing is ever created through a link. TRUE when this call created it.
BOOL QvCreateNewFile(const char* path);

// Creates path holding content under the same rule, readable by the owner
// only (mode 0600): a note another process takes. TRUE only when this call
// created it and every byte was written; a partly written file is removed.
BOOL QvWriteNewPrivateFile(const char* path, const std::string& content);

// Creates path holding content (mode 0644) only when nothing stands there
// (O_CREAT | O_EXCL | O_NOFOLLOW), and has it on disk (fsync) before it
// returns. TRUE only when every step succeeded; a partly written file stays.
BOOL QvWriteNewFileSynced(const char* path, const std::string& content);

// A descriptor for reading and writing path, created with mode 0600 when
// missing, never opened through a link in its last component; -1 on
// failure. The caller closes it.
int QvOpenPrivateNoFollow(const char* path);

// A read-only descriptor of the folder at path (to lock it or sync it); -1
// when it cannot be opened or is no folder. The caller closes it.
int QvOpenFolder(const char* path);
