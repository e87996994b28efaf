// Lock files: advisory locks between the processes and threads that share a
// settings file.
//
// A lock is a plain file in the lock folder (PATH_LOCK_DIR under VIGIL_ROOT)
// whose content is the owner's process id and a line feed. It is made by
// hard-linking a private temporary file to the lock name, which is atomic
// even where O_EXCL is not. A lock whose recorded owner process has died is
// taken over; one whose owner lives is never taken over, whatever its age.
//
// Other local accounts must not be able to hold a settings file's lock (a
// planted lock naming a live process would block every read and save for
// good): the lock folder is made mode 0770, by root with the settings
// folder's group (the web server's, which writes settings too), and a lock
// file owned by an account that is neither root, this process's, nor the
// folder's owner or group counts as stale.
//
// Thread-safe: every call works on the file system only. Threads of one
// process use distinct temporary files, but a lock held by one thread is
// valid for every other thread of the process too (same owner id), so each
// of them waits for it like any other process would.
#pragma once

#include <string>

// Bits of the flags argument: which process id is written into the lock.
// LOCKFILE_FLAG_PID wins when both are set.
constexpr int LOCKFILE_FLAG_PID = 16;
constexpr int LOCKFILE_FLAG_PPID = 32;

// Results of lockfile_create.
constexpr int LOCKFILE_OK = 0;
constexpr int LOCKFILE_ERR_TMPCREATE = 2;  // the temporary file could not be made
constexpr int LOCKFILE_ERR_TMPWRITE = 3;   // the owner could not be written into it
constexpr int LOCKFILE_ERR_BUSY = 4;       // every attempt found a valid lock
constexpr int LOCKFILE_ERR_OTHER = 5;      // name too long, no host name, status unreadable

// The longest lock name accepted: name length + 32 must not exceed this.
constexpr int LOCKFILE_MAX_PATH = 128;

// A lock without a readable owner is taken over once it is this old.
constexpr int LOCKFILE_OWNERLESS_MAX_AGE_S = 300;

// Takes the lock: retries + 1 attempts, 10 ms apart. 0 when the caller now
// holds it, else one of the codes above with errno set.
int lockfile_create(const char* lockfile, int retries, int flags);

// 0 when the lock file exists and is still valid, -1 when absent or stale.
int lockfile_check(const char* lockfile, int flags);

// 0 when the lock file was removed or did not exist, else -1.
int lockfile_remove(const char* lockfile);

// Sets the lock's access and modification times to now; 0 or -1.
int lockfile_touch(const char* lockfile);

// The lock name for a file of the given base name ("schedule.ini" gives
// "<root>/var/run/nvr_lock/schedule.ini.lck"), for writers that edit a
// settings file without CIniFile. Makes the lock folder when missing.
std::string LockFileNameFor(const std::string& baseName);
