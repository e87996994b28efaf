// Test helpers shared by every test program.
//
// CTestRoot makes a private sandbox root for one test: a fresh folder with the
// appliance's fixed folders inside, exported as VIGIL_ROOT (and a private
// VIGIL_IPC_KEY_BASE) for the test's lifetime, removed afterwards. The
// sandbox stands for the system disk: run as root, its "/var/run" and
// "/var/lock" are the system's links to "/run" and "/run/lock", as Debian
// lays them out; its recording volume folder "/mnt/HD/HD_a2/VIDEODATA" is a
// link to a folder on another file system (/dev/shm), as a mounted
// recording disk is. VIGIL_SYSTEM_FS is unset for its lifetime, so "/" of
// the sandbox is the system's file system.
// Not thread-safe: create it in the test body or fixture before any thread.
#pragma once

#include <string>
#include <vector>

namespace vigiltest {

class CTestRoot {
 public:
  CTestRoot();
  ~CTestRoot();
  CTestRoot(const CTestRoot&) = delete;
  CTestRoot& operator=(const CTestRoot&) = delete;

  // The sandbox folder (no trailing slash).
  const std::string& Dir() const { return m_dir; }
  // Dir() + fixedPath; fixedPath starts with '/'.
  std::string Path(const std::string& fixedPath) const { return m_dir + fixedPath; }
  // The queue key base exported for this test.
  int IpcKeyBase() const { return m_ipcBase; }

  // The folder on the other file system that the volume folder links to
  // ("" when /dev/shm was not usable and the volume is a plain folder).
  const std::string& VolumeDir() const { return m_volume; }
  // Makes another folder on the other file system (removed with the root).
  std::string MakeVolume();
  // Points a volume folder of the sandbox at target: a link to another
  // file system mounts it; an empty target makes it a plain folder of the
  // sandbox, an unmounted volume.
  void SetVolume(const std::string& fixedPath, const std::string& target);

 private:
  std::string m_dir;
  std::string m_oldRoot;
  bool m_hadRoot = false;
  std::string m_oldIpc;
  bool m_hadIpc = false;
  std::string m_oldSystemFs;
  bool m_hadSystemFs = false;
  int m_ipcBase = 0;
  std::string m_volume;
  std::vector<std::string> m_volumes;  // every folder made on /dev/shm
};

// Whole-file helpers; ReadFile gives "" for a missing file.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);

// Runs a shell command line (test tooling only: ffmpeg, openssl, curl, ...).
// Returns its exit status (-1 when it could not run); output gets stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);

// The appliance's administrator (who holds every right) with password in
// the sandbox's "/etc/shadow", and an empty "/etc/nvr/access"; false when
// the password could not be hashed.
bool WriteAdminAccount(const CTestRoot& root, const std::string& password);

// The line of user in the sandbox's "/etc/shadow" given these fields after
// its hash (e.g. "1:0:1:7:0::", a password expired whose inactive period has
// passed); false when the file holds no such line.
bool SetShadowAging(const CTestRoot& root, const std::string& user, const std::string& fields);

// The account ("nobody") that tests run as root hand planted files to, as
// another local account would have made them.
constexpr unsigned kAnotherAccount = 65534;

// A link at path to target as another account would plant it (handed to
// kAnotherAccount when the test runs as root); false when not made.
bool PlantLinkOfAnotherAccount(const std::string& target, const std::string& path);

// True when the program is on PATH.
bool HaveTool(const std::string& program);

// The time_t of a local wall-clock time; isdst -1 lets the C library choose,
// 0 or 1 picks one side of a repeated hour.
long long LocalTimeOf(int y, int mo, int d, int h, int mi, int s, int isdst = -1);

// A TCP port held for as long as the object lives: bound on every address
// with SO_REUSEADDR and not listening, so a connect to it is refused, no
// bind to port 0 and no connect elsewhere on the machine is given it, and a
// server that binds it with SO_REUSEADDR (as every server of the tests
// does) gets it. port 0: a free one. Port() is -1 when it could not be held.
class CHeldPort {
 public:
  explicit CHeldPort(int port = 0);
  ~CHeldPort();
  CHeldPort(const CHeldPort&) = delete;
  CHeldPort& operator=(const CHeldPort&) = delete;
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = -1;
};

// A free TCP port, held (as CHeldPort holds it) from the choice until the
// test's server binds it and on: the newest 64 stay held for the rest of
// the program.
int FreeTcpPort();

// A TCP port where nothing listens for as long as the object lives: held
// bound (every address) without listening, so a connect to it on any
// loopback address is refused, and no other test's server can be given it
// meanwhile, even by a server binding with SO_REUSEADDR.
class CRefusedPort {
 public:
  CRefusedPort();
  ~CRefusedPort();
  CRefusedPort(const CRefusedPort&) = delete;
  CRefusedPort& operator=(const CRefusedPort&) = delete;
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = -1;
};

}  // namespace vigiltest
