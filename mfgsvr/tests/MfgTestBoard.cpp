#include "MfgTestBoard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace mfgtest {

namespace {

using Clock = std::chrono::steady_clock;

bool RunIp(const std::string& args, std::string* problem) {
  std::string out;
  const std::string cmd = "ip " + args + " 2>&1";
  if (vigiltest::RunCommand(cmd, &out) == 0) return true;
  *problem = cmd + ": " + out;
  return false;
}

void PutLe32(std::string& bytes, size_t at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

int32_t GetLe32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

std::string TextAt(const std::string& bytes, size_t at, size_t len) {
  const std::string field = bytes.substr(at, len);
  return field.substr(0, field.find('\0'));
}

sockaddr_in Address(const char* ip, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &addr.sin_addr);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

}  // namespace

std::string CommandBytes(int32_t command, int32_t value1, const std::string& data) {
  std::string bytes(64, '\0');
  std::memcpy(&bytes[0], "ORVEL-MFG-TEST", 14);
  PutLe32(bytes, 16, command);
  PutLe32(bytes, 20, value1);
  bytes.replace(32, data.size() < 32 ? data.size() : 32, data.substr(0, 32));
  return bytes;
}

CMfgBoard::CMfgBoard() {
  const std::string id = std::to_string(getpid());
  m_boardNs = "mfgb" + id;
  m_stationNs = "mfgs" + id;
  m_work = m_root.Dir() + "/work";
  m_logFile = m_root.Dir() + "/mfgsvr.log";
  m_statusFile = m_root.Dir() + "/mfgsvr.status";
  vigiltest::MakeDirs(m_work);
  vigiltest::MakeDirs(m_root.Path("/etc/rc.d"));
  vigiltest::WriteFile(m_root.Path("/etc/rc.d/rc.init.sh"), "#!/bin/sh\nudhcpc -i egiga0\n");
  // The route table is the board's own: its namespace's /proc.
  std::error_code ec;
  std::filesystem::remove(m_root.Path("/proc"), ec);
  std::filesystem::create_directory_symlink("/proc", m_root.Path("/proc"), ec);

  const std::string b = "-n " + m_boardNs + " ";
  const std::string s = "-n " + m_stationNs + " ";
  vigiltest::RunCommand("ip netns del " + m_boardNs + " 2>/dev/null; ip netns del " + m_stationNs + " 2>/dev/null");
  m_ok = RunIp("netns add " + m_boardNs, &m_problem) && RunIp("netns add " + m_stationNs, &m_problem) &&
         RunIp("link add egiga0 netns " + m_boardNs + " type veth peer name st0 netns " + m_stationNs, &m_problem) &&
         RunIp(b + "link set lo up", &m_problem) && RunIp(b + "link set egiga0 up", &m_problem) &&
         RunIp(s + "link set lo up", &m_problem) && RunIp(s + "link set st0 up", &m_problem) &&
         RunIp(b + "addr add " + kBoardIp + "/24 dev egiga0", &m_problem) &&
         RunIp(s + "addr add " + kStationIp + "/24 dev st0", &m_problem) &&
         RunIp(s + "addr add " + kNeighbourIp + "/24 dev st0", &m_problem) &&
         RunIp(s + "addr add " + kOffSubnetIp + "/24 dev st0", &m_problem) &&
         RunIp(b + "route add default via " + kStationIp, &m_problem);
}

CMfgBoard::~CMfgBoard() {
  Stop();
  vigiltest::RunCommand("ip netns del " + m_boardNs + " 2>/dev/null; ip netns del " + m_stationNs + " 2>/dev/null");
}

bool CMfgBoard::Start(int timeDivisor, const std::string& marker, const std::vector<std::string>& before) {
  return Launch(timeDivisor, marker, before) && WaitLog("mfg_svr: init socket OK\n", 15000);
}

bool CMfgBoard::Launch(int timeDivisor, const std::string& marker, const std::vector<std::string>& before) {
  setenv("MFGSVR_TIME_DIVISOR", std::to_string(timeDivisor).c_str(), 1);
  if (marker.empty()) {
    unsetenv("MFGSVR_IMAGE_MARKER");
  } else {
    setenv("MFGSVR_IMAGE_MARKER", marker.c_str(), 1);
  }
  std::vector<std::string> args = {MFG_NS_INIT, m_boardNs, m_statusFile};
  for (const std::string& p : before) {
    args.push_back("--before");
    args.push_back(p);
  }
  args.push_back("--");
  args.push_back(MFGSVR_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, m_work.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv("MFGSVR_TIME_DIVISOR");
  unsetenv("MFGSVR_IMAGE_MARKER");
  if (rc != 0) return false;
  m_outer = pid;
  return true;
}

void CMfgBoard::Stop() {
  if (m_outer <= 0) return;
  kill(m_outer, SIGKILL);
  int st = 0;
  waitpid(m_outer, &st, 0);
  m_outer = -1;
}

std::string CMfgBoard::Log() const { return vigiltest::ReadFile(m_logFile); }

bool CMfgBoard::WaitLog(const std::string& text, int ms) const {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (Log().find(text) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string CMfgBoard::Status() const { return vigiltest::ReadFile(m_statusFile); }

bool CMfgBoard::WaitStatus(const std::string& line, int ms) const {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (("\n" + Status()).find("\n" + line + "\n") != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string CMfgBoard::Ip(const std::string& args) const {
  std::string out;
  vigiltest::RunCommand("ip -n " + m_boardNs + " " + args, &out);
  return out;
}

CMfgStation::CMfgStation(const CMfgBoard& board) : m_ns(board.StationNs()) {
  CNetnsScope in(m_ns);
  if (!in.Ok()) return;
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return;
  sockaddr_in any = Address("0.0.0.0", 0);
  ip_mreq join{};
  inet_pton(AF_INET, "224.0.0.1", &join.imr_multiaddr);
  inet_pton(AF_INET, kStationIp, &join.imr_interface);
  const int on = 1;
  const unsigned char off = 0;
  if (bind(sock, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0 ||
      setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)) != 0 ||
      setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &join.imr_interface, sizeof(join.imr_interface)) != 0 ||
      setsockopt(sock, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof(off)) != 0 ||
      setsockopt(sock, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0) {
    close(sock);
    return;
  }
  m_sock = sock;
}

CMfgStation::~CMfgStation() {
  if (m_sock >= 0) close(m_sock);
}

bool CMfgStation::SendRaw(const std::string& bytes) {
  const sockaddr_in group = Address("224.0.0.1", 5901);
  return sendto(m_sock, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&group), sizeof(group)) ==
         static_cast<ssize_t>(bytes.size());
}

bool CMfgStation::Send(int32_t command, int32_t value1, const std::string& data) {
  return SendRaw(CommandBytes(command, value1, data));
}

bool CMfgStation::Receive(Reply* reply, int ms) {
  pollfd p{m_sock, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return false;
  char buf[256];
  char control[256];
  sockaddr_in from{};
  iovec iov{buf, sizeof(buf)};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof(from);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  const ssize_t n = recvmsg(m_sock, &msg, 0);
  if (n < 0) return false;
  *reply = Reply();
  reply->raw.assign(buf, static_cast<size_t>(n));
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
  reply->from = text;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof(info));
      inet_ntop(AF_INET, &info.ipi_addr, text, sizeof(text));
      reply->to = text;
    }
  }
  if (reply->raw.size() == 64) {
    reply->magic = TextAt(reply->raw, 0, 16);
    reply->command = GetLe32(reply->raw, 16);
    reply->value1 = GetLe32(reply->raw, 20);
    reply->value2 = GetLe32(reply->raw, 24);
    reply->reserved = GetLe32(reply->raw, 28);
    reply->data = TextAt(reply->raw, 32, 32);
  }
  return true;
}

bool CMfgStation::Quiet(int ms) {
  pollfd p{m_sock, POLLIN, 0};
  return poll(&p, 1, ms) == 0;
}

bool CMfgStation::SendFile(const std::string& from, const std::string& bytes, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int sock;
    {
      CNetnsScope in(m_ns);
      if (!in.Ok()) return false;
      sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    if (sock < 0) return false;
    sockaddr_in local = Address(from.c_str(), 0);
    sockaddr_in board = Address(kBoardIp, 5901);
    if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
        connect(sock, reinterpret_cast<sockaddr*>(&board), sizeof(board)) == 0) {
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = send(sock, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;  // a refused peer closes at once
        done += static_cast<size_t>(n);
      }
      close(sock);
      return true;
    }
    close(sock);
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace mfgtest
