#include "support/TestRoot.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>
#include <sstream>

namespace vigiltest {

namespace {

const char* const kFixedDirs[] = {"/etc/nvr",   "/tmp", "/run/lock", "/var/zylo", "/mnt/HD/HD_a2/VIDEODATA",
                                  "/mnt/HD_a2", "/proc"};

}  // namespace

CTestRoot::CTestRoot() {
  char templ[] = "/tmp/vigil-test-XXXXXX";
  char* made = mkdtemp(templ);
  if (made == nullptr) {
    perror("mkdtemp");
    abort();
  }
  m_dir = made;
  for (const char* dir : kFixedDirs) MakeDirs(m_dir + dir);
  // As the system lays them out (Debian 12 and most others): links of the
  // system's account, which only it makes. Another account's sandbox
  // cannot stand for the system's part, so its folders are plain.
  for (const auto& link : {std::make_pair("/var/run", "../run"), std::make_pair("/var/lock", "../run/lock")}) {
    std::error_code ec;
    if (geteuid() == 0) std::filesystem::create_directory_symlink(link.second, m_dir + link.first, ec);
    else MakeDirs(m_dir + link.first);
  }
  m_volume = MakeVolume();
  if (!m_volume.empty()) SetVolume("/mnt/HD/HD_a2/VIDEODATA", m_volume);

  if (const char* old = getenv("VIGIL_ROOT")) {
    m_hadRoot = true;
    m_oldRoot = old;
  }
  if (const char* old = getenv("VIGIL_IPC_KEY_BASE")) {
    m_hadIpc = true;
    m_oldIpc = old;
  }
  if (const char* old = getenv("VIGIL_SYSTEM_FS")) {
    m_hadSystemFs = true;
    m_oldSystemFs = old;
  }
  setenv("VIGIL_ROOT", m_dir.c_str(), 1);
  // A sandbox's setting would let an unmounted volume pass as a disk.
  unsetenv("VIGIL_SYSTEM_FS");
  // Keys spread by process id so parallel test processes never share a queue.
  static std::atomic<int> sequence{0};
  m_ipcBase = 0x56000000 + (static_cast<int>(getpid()) % 0x100000) * 16 + (sequence++ % 4) * 4;
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(m_ipcBase).c_str(), 1);
}

CTestRoot::~CTestRoot() {
  if (m_hadRoot) setenv("VIGIL_ROOT", m_oldRoot.c_str(), 1);
  else unsetenv("VIGIL_ROOT");
  if (m_hadIpc) setenv("VIGIL_IPC_KEY_BASE", m_oldIpc.c_str(), 1);
  else unsetenv("VIGIL_IPC_KEY_BASE");
  if (m_hadSystemFs) setenv("VIGIL_SYSTEM_FS", m_oldSystemFs.c_str(), 1);
  else unsetenv("VIGIL_SYSTEM_FS");
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
  for (const std::string& v : m_volumes) std::filesystem::remove_all(v, ec);
}

std::string CTestRoot::MakeVolume() {
  char templ[] = "/dev/shm/vigil-volume-XXXXXX";
  char* made = mkdtemp(templ);
  if (made == nullptr) return std::string();
  m_volumes.push_back(made);
  return made;
}

void CTestRoot::SetVolume(const std::string& fixedPath, const std::string& target) {
  const std::string path = m_dir + fixedPath;
  std::error_code ec;
  std::filesystem::remove(path, ec);  // a link, or an empty folder
  if (target.empty()) {
    MakeDirs(path);
  } else {
    MakeDirs(std::filesystem::path(path).parent_path().string());
    std::filesystem::create_directory_symlink(target, path, ec);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WriteAdminAccount(const CTestRoot& root, const std::string& password) {
  std::string hash;
  if (RunCommand("openssl passwd -6 -salt vigilsalt '" + password + "'", &hash) != 0) return false;
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  return WriteFile(root.Path("/etc/shadow"), "admin:" + hash + ":19000:0:99999:7:::\n") &&
         WriteFile(root.Path("/etc/nvr/access"), "");
}

bool SetShadowAging(const CTestRoot& root, const std::string& user, const std::string& fields) {
  const std::string path = root.Path("/etc/shadow");
  std::string text = ReadFile(path);
  // The first line of the account, as the recorder reads it.
  const size_t line = ("\n" + text).find("\n" + user + ":");
  if (line == std::string::npos) return false;
  const size_t hashEnd = text.find(':', line + user.size() + 1);
  const size_t end = text.find('\n', line);
  if (hashEnd == std::string::npos || hashEnd > end) return false;
  text.replace(hashEnd + 1, end == std::string::npos ? std::string::npos : end - hashEnd - 1, fields);
  return WriteFile(path, text);
}

bool PlantLinkOfAnotherAccount(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) != 0) return false;
  return geteuid() != 0 || lchown(path.c_str(), kAnotherAccount, kAnotherAccount) == 0;
}

bool HaveTool(const std::string& program) { return RunCommand("command -v '" + program + "' >/dev/null 2>&1") == 0; }

long long LocalTimeOf(int y, int mo, int d, int h, int mi, int s, int isdst) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = isdst;
  return static_cast<long long>(mktime(&t));
}

namespace {

// A TCP socket bound on every address to port (0: a free one), not
// listening; the port bound, or -1 (fd then -1 too).
int BindUnlistened(int port, bool reuse, int* fd) {
  *fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (*fd < 0) return -1;
  int on = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof(addr);
  if ((!reuse || setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0) &&
      bind(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(*fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    return ntohs(addr.sin_port);
  }
  close(*fd);
  *fd = -1;
  return -1;
}

}  // namespace

CHeldPort::CHeldPort(int port) { m_port = BindUnlistened(port, true, &m_fd); }

CHeldPort::~CHeldPort() {
  if (m_fd >= 0) close(m_fd);
}

int FreeTcpPort() {
  // The newest ports stay held: a test's server binds its port within
  // moments of the choice, long before this many more are chosen.
  constexpr size_t kHeld = 64;
  static std::mutex s_mutex;
  static std::deque<std::unique_ptr<CHeldPort>> s_held;
  std::unique_ptr<CHeldPort> held(new CHeldPort);
  const int port = held->Port();
  if (port < 0) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  s_held.push_back(std::move(held));
  if (s_held.size() > kHeld) s_held.pop_front();
  return port;
}

CRefusedPort::CRefusedPort() { m_port = BindUnlistened(0, false, &m_fd); }

CRefusedPort::~CRefusedPort() {
  if (m_fd >= 0) close(m_fd);
}

}  // namespace vigiltest
