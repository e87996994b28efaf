// The recorder's fixed system paths and message-queue keys.
//
// Every fixed path ("/etc/nvr", "/tmp", ...) is turned into a real one by
// QvRootPath, which puts the value of the environment variable VIGIL_ROOT in
// front. Production leaves VIGIL_ROOT unset or empty, so the paths stay as
// written; tests and a first run point it at a sandbox folder and never touch
// the real system. Likewise the queue keys come from VIGIL_IPC_KEY_BASE.
//
// Thread-safe as long as nobody changes those variables while threads run
// (tests set them before starting any).
#pragma once

#include <string>

// Fixed folders and files, as the appliance names them.
constexpr const char* PATH_SETTINGS_DIR = "/etc/nvr";
constexpr const char* PATH_TMP_DIR = "/tmp";
constexpr const char* PATH_VAR_RUN_DIR = "/var/run";
constexpr const char* PATH_VAR_ZYLO_DIR = "/var/zylo";
constexpr const char* PATH_HD_DIR = "/mnt/HD/HD_a2";
constexpr const char* PATH_ASSERT_DIR = "/mnt/HD_a2";
constexpr const char* PATH_SHADOW_FILE = "/etc/shadow";
constexpr const char* PATH_PROC_DIR = "/proc";
constexpr const char* PATH_ETC_DIR = "/etc";

// Where lock files of settings files live: a folder of its own, which only
// root and the web server's group may write (made on first use).
constexpr const char* PATH_LOCK_DIR = "/var/run/nvr_lock";
// The flag file that asks the appliance to back its settings up to flash.
constexpr const char* PATH_BACKUP_CONF_FLAG = "/tmp/nvr_backup_conf";

// Recording volumes.
constexpr int VOLUMES_COUNT = 1;
extern const char* const VIDEODATA_PATH[VOLUMES_COUNT];
// The share name of each recording volume ("disk1").
extern const char* const SMB_VIDEODATA_FOLDER_NAME[VOLUMES_COUNT];

// Folders searched, in order, for the e-map picture, and its file names.
constexpr int EMAP_COUNT = 2;
extern const char* const EMAP_PATH[EMAP_COUNT];
constexpr int EMAP_FILENAME_COUNT = 1;
extern const char* const EMAP_FILENAME[EMAP_FILENAME_COUNT];

// Folders relative to the process's current folder (never changed by the
// program), kept on the recording disk.
constexpr const char* EMAP_DISK_DIR = "./EMap";
constexpr const char* POS_DISK_DIR = "./pos/";

// The lens settings file in the settings folder.
constexpr const char* LENS_SETTING_INI = "lenssetting.ini";

// The real path of a fixed one: VIGIL_ROOT followed by fixedPath.
// REQUIRES: fixedPath is an absolute path (starts with '/').
std::string QvRootPath(const char* fixedPath);
inline std::string QvRootPath(const std::string& fixedPath) { return QvRootPath(fixedPath.c_str()); }

// The root prefix itself ("" in production), without a trailing slash.
std::string QvRootPrefix();

// A path on the system's own file system: a recording volume whose folder
// lies on it is no disk of its own (an unmounted disk) and takes no
// recording. The environment variable VIGIL_SYSTEM_FS (a path taken as it
// stands, not under the root prefix) when set and not empty, else "/" under
// the root prefix. Only a sandbox sets it: its volume folder lies on the
// same disk as its root, and it names a file system that none of its
// folders lie on.
std::string QvSystemFsPath();

// System V message-queue keys. The daemon's command queue is the base key
// (4040 by default), the archive process's queue base + 2 (4042).
constexpr int IPC_KEY_DEFAULT_BASE = 4040;
constexpr int IPC_KEY_DAEMON_OFFSET = 0;
constexpr int IPC_KEY_ARCHIVE_OFFSET = 2;

// VIGIL_IPC_KEY_BASE (when it holds a positive decimal number) or 4040, plus offset.
int QvIpcKey(int offset);
