#include "BenchProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

CBenchProcess::~CBenchProcess() {
  if (m_pid > 0) {
    Signal(SIGKILL);
    Wait(5000);
  }
  if (m_stdin >= 0) close(m_stdin);
  if (m_stdout >= 0) close(m_stdout);
}

bool CBenchProcess::Start(const std::vector<std::string>& argv, bool keepStdin, const std::string& stdoutFile,
                          const std::string& stderrFile) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (keepStdin && pipe2(in, O_CLOEXEC) != 0) return false;
  if (stdoutFile.empty() && pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (std::string& a : args) cargv.push_back(&a[0]);
  cargv.push_back(nullptr);
  m_pid = fork();
  if (m_pid < 0) return false;
  if (m_pid == 0) {
    int stdinFd = keepStdin ? in[0] : open("/dev/null", O_RDONLY);
    dup2(stdinFd, 0);
    int stdoutFd = stdoutFile.empty() ? out[1] : open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(stdoutFd, 1);
    if (!stderrFile.empty()) dup2(open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (keepStdin) {
    close(in[0]);
    m_stdin = in[1];
  }
  if (stdoutFile.empty()) {
    close(out[1]);
    m_stdout = out[0];
  }
  return true;
}

bool CBenchProcess::ReadLineStartingWith(const std::string& prefix, int timeoutMs, std::string* whole) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl;
    while ((nl = m_out.find('\n')) != std::string::npos) {
      std::string line = m_out.substr(0, nl);
      m_out.erase(0, nl + 1);
      if (line.compare(0, prefix.size(), prefix) == 0) {
        if (whole != nullptr) *whole = line;
        return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || m_stdout < 0) return false;
    pollfd p{m_stdout, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[1024];
    ssize_t n = read(m_stdout, buf, sizeof buf);
    if (n <= 0) return false;
    m_out.append(buf, static_cast<size_t>(n));
  }
}

bool CBenchProcess::WriteInput(const std::string& text) {
  size_t done = 0;
  while (m_stdin >= 0 && done < text.size()) {
    ssize_t n = write(m_stdin, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return done == text.size();
}

void CBenchProcess::CloseInput() {
  if (m_stdin >= 0) close(m_stdin);
  m_stdin = -1;
}

void CBenchProcess::Signal(int sig) {
  if (m_pid > 0) kill(m_pid, sig);
}

bool CBenchProcess::Wait(int timeoutMs) {
  if (m_pid <= 0) return true;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    rusage usage{};
    pid_t r = wait4(m_pid, &status, WNOHANG, &usage);
    if (r == m_pid) {
      m_cpu =
          usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
      m_pid = -1;
      if (m_stdin >= 0) close(m_stdin);
      m_stdin = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {
double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}
}  // namespace

double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

long long WallNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

CpuTimes SelfCpuTimes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuTimes{u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6, u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6};
}

namespace {
// utime and stime of a /proc stat line: fields 14 and 15, counted after the
// command name, which may hold spaces but ends at the last ')'.
CpuTimes StatFile(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return CpuTimes{};
  size_t close = line.rfind(')');
  if (close == std::string::npos) return CpuTimes{};
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  return CpuTimes{utime / hz, stime / hz};
}
}  // namespace

CpuTimes ProcessCpuTimes(int pid) { return StatFile("/proc/" + std::to_string(pid) + "/stat"); }
CpuTimes OwnThreadCpuTimes(int tid) { return StatFile("/proc/self/task/" + std::to_string(tid) + "/stat"); }

namespace {
long long WaitsOf(const std::string& statusFile) {
  std::ifstream in(statusFile);
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::atoll(line.c_str() + key.size());
  }
  return 0;
}

std::vector<int> TasksOf(const std::string& dir) {
  std::vector<int> ids;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ids.push_back(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return ids;
}
}  // namespace

long long ProcessStatusKb(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atoll(line.c_str() + key.size() + 1);
  }
  return 0;
}

long long ProcessWaits(int pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  long long n = 0;
  for (int tid : TasksOf(dir)) n += WaitsOf(dir + "/" + std::to_string(tid) + "/status");
  return n;
}

long long OwnThreadWaits(const std::vector<int>& tids) {
  long long n = 0;
  for (int tid : tids) n += WaitsOf("/proc/self/task/" + std::to_string(tid) + "/status");
  return n;
}

long long UdpDropsOf(int pid) {
  std::string fdDir = pid == 0 ? "/proc/self/fd" : "/proc/" + std::to_string(pid) + "/fd";
  std::vector<std::string> inodes;
  if (DIR* d = opendir(fdDir.c_str())) {
    while (dirent* e = readdir(d)) {
      char target[64];
      ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      std::string t(target);
      if (t.compare(0, 8, "socket:[") == 0) inodes.push_back(t.substr(8, t.size() - 9));
    }
    closedir(d);
  }
  // Lines of /proc/net/udp: ... inode ref pointer drops; the inode is the
  // 10th field and the drops the last.
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);
  long long drops = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    if (f.size() < 13) continue;
    for (const std::string& inode : inodes) {
      if (f[9] == inode) drops += std::atoll(f.back().c_str());
    }
  }
  return drops;
}

int CurrentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

std::vector<int> OwnThreadIds() { return TasksOf("/proc/self/task"); }

bool CSyscallCounter::Start(const std::vector<int>& ids, bool threads, int seconds, const std::string& outFile) {
  if (ids.empty()) return false;
  std::string list;
  for (int id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  m_out = outFile;
  std::remove(m_out.c_str());
  return m_perf.Start({"/usr/bin/perf", "stat", "-x,", "-o", m_out, "-e", "raw_syscalls:sys_enter",
                       threads ? "-t" : "-p", list, "--", "/bin/sleep", std::to_string(seconds)},
                      false, "/dev/null", "/dev/null");
}

long long CSyscallCounter::Finish() {
  if (!m_perf.Wait(30000)) return -1;
  std::ifstream in(m_out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("raw_syscalls:sys_enter") == std::string::npos) continue;
    return std::atoll(line.c_str());
  }
  return -1;
}
