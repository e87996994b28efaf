#include "mfg_svr.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/PathConst.h"
#include "mfg_cmd.h"
#include "mfg_exec.h"
#include "mfg_net.h"
#include "mfg_settings.h"
#include "mfg_transfer.h"

namespace {

constexpr const char* kProgram = "mfg_svr";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 1;
constexpr const char* kVersionDate = "(2011-08-04)";
constexpr const char* kGroup = "224.0.0.1";
constexpr long kLimitMs = 90 * 1000;

// The alarm line, formatted when the alarm is armed: the handler may only
// write it.
char g_alarmLine[128];
size_t g_alarmLineLen = 0;

void ArmLimit() {
  const long limitMs = MfgScaledMs(kLimitMs);
  const time_t end = time(nullptr) + (limitMs + 999) / 1000;
  char when[64] = "";
  ctime_r(&end, when);
  const int n = snprintf(g_alarmLine, sizeof(g_alarmLine), "alarm_handler: mfg_svr exit (timeout) %s", when);
  g_alarmLineLen = n > 0 ? static_cast<size_t>(n) : 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = alarm_handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  itimerval timer{};
  timer.it_value.tv_sec = limitMs / 1000;
  timer.it_value.tv_usec = (limitMs % 1000) * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void PrintPeer(const char* what, const sockaddr_in& addr) {
  printf("%s ip   %x (%s)\n", what, ntohl(addr.sin_addr.s_addr), DottedOf(addr.sin_addr).c_str());
  printf("%s port %d\n", what, ntohs(addr.sin_port));
}

bool SendPacket(int sock, const sockaddr_in& to, const mfg_cmd& cmd) {
  unsigned char wire[MFG_PACKET_SIZE];
  EncodeMfgCmd(cmd, wire);
  return sendto(sock, wire, sizeof(wire), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
         static_cast<ssize_t>(sizeof(wire));
}

[[noreturn]] void StartupFailed() { exit(255); }

// Command 1: the OK went out before anything is done; failures show only in
// the log and in last_error. False when the address could not be set.
bool SetAddress(const mfg_cmd& cmd) {
  rename(QvRootPath("/etc/rc.d/rc.init.sh").c_str(), QvRootPath("/etc/rc.d/rc.init.sh.bak").c_str());
  MfgKillAllNamed("udhcpc");
  printf("set ip to %.*s\n", static_cast<int>(sizeof(cmd.data)), cmd.data);
  if (new_mac(MFG_IFNAME, cmd.data, sizeof(cmd.data)) != 0) {
    printf("set_ip of %s failed!\n", MFG_IFNAME);
    MfgPause(1000);
    return false;
  }
  in_addr ip, mask;
  if (get_local_ip(MFG_IFNAME, &ip, &mask) != 0) {
    printf("get_local_ip of %s failed!\n", MFG_IFNAME);
  } else {
    PrintLocalAddress(ip, mask);
  }
  // new_mac only passes a text that ends within the field.
  if (DottedOf(ip) != cmd.data) {
    printf("set ip failed\n");
    last_error = MFG_ERR_NET;
  }
  printf("route del default\n");
  MfgRunProgram({"route", "del", "default"});
  setDefaultGW();
  MfgPause(2000);
  return true;
}

[[noreturn]] void Serve(int sock) {
  for (;;) {
    unsigned char raw[MFG_PACKET_SIZE] = {};
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    const ssize_t n = recvfrom(sock, raw, sizeof(raw), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 1) {
      printf("rcv %d byte pkt(errno= %d)\n", static_cast<int>(n), n < 0 ? errno : 0);
      continue;
    }
    const mfg_cmd cmd = DecodeMfgCmd(raw, static_cast<size_t>(n));
    sockaddr_in reply = from;
    printf("----------------------------------------\n");
    PrintPeer("mfg_svr rcv", from);
    printf("pcmd->command %lX\n", static_cast<unsigned long>(static_cast<uint32_t>(cmd.command)));
    printf("pcmd->value1 %lX\n", static_cast<unsigned long>(static_cast<uint32_t>(cmd.value1)));
    printf("pcmd->data <%.*s>\n", static_cast<int>(sizeof(cmd.data)), cmd.data);

    if (!HasMfgMagic(cmd)) {
      last_error = MFG_ERR_MAGIC;
      send_status(sock, reply, cmd.command, -1);
      printf("Bad magic: <%.*s>\n", static_cast<int>(sizeof(cmd.magic)), cmd.magic);
      continue;
    }
    if (cmd.command == MFG_CMD_DEFAULT_GW) setDefaultGW();
    if (cmd.command == MFG_CMD_DEFAULT_GW || cmd.command == MFG_CMD_SET_IP) {
      inet_pton(AF_INET, kGroup, &reply.sin_addr);
      printf("mfg_svr new addr_cln ip   %x (%s)\n", ntohl(reply.sin_addr.s_addr), kGroup);
    }
    send_ack(sock, reply, cmd.command);
    MfgPause(100);

    switch (cmd.command) {
      case MFG_CMD_DEFAULT_GW: break;
      case MFG_CMD_SET_IP:
        send_status(sock, reply, cmd.command, 0);
        if (!SetAddress(cmd)) continue;
        break;
      case MFG_CMD_BOOT_IMAGE: {
        const std::string flag = QvRootPath(MFG_BOOT_FLAG);
        printf("rm -f %s\n", flag.c_str());
        unlink(flag.c_str());
        const int r = boot_mfg(from.sin_addr, cmd.value1);
        wait_mfg_boot();
        MfgPause(3000);
        send_status(sock, reply, cmd.command, r);
        break;
      }
      case MFG_CMD_LOAD_DRIVER: send_status(sock, reply, cmd.command, load_driver(from.sin_addr, cmd.value1)); break;
      default:
        printf("Unknown command %lX\n", static_cast<unsigned long>(static_cast<uint32_t>(cmd.command)));
        last_error = MFG_ERR_COMMAND;
        send_status(sock, reply, cmd.command, -1);
        break;
    }
    printf("mfg_svr Receive command...\n");
  }
}

}  // namespace

void alarm_handler(int) {
  ssize_t ignored = write(STDOUT_FILENO, g_alarmLine, g_alarmLineLen);
  (void)ignored;
  _exit(0);
}

void send_ack(int sock, const sockaddr_in& to, int32_t command) {
  PrintPeer("\tsend_ack", to);
  if (!SendPacket(sock, to, MakeMfgAck(command))) {
    const int err = errno;
    printf("send ack fail, errno= %d\n", err);
    errno = err;
    perror("sendto");
  }
}

void send_status(int sock, const sockaddr_in& to, int32_t command, int r) {
  PrintPeer("\tsend_status", to);
  if (!SendPacket(sock, to, MakeMfgStatus(command, r, last_error))) {
    printf("send status fail, errno= %d\n", errno);
  }
}

int init_socket() {
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    printf("Open socket fail(errno= %d)\n", errno);
    StartupFailed();
  }
  int on = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(MFG_PORT);
  if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int err = errno;
    printf("bind fail(errno= %d)\n", err);
    errno = err;
    perror("bind");
    StartupFailed();
  }
  in_addr local, mask;
  get_local_ip(MFG_IFNAME, &local, &mask);
  PrintLocalAddress(local, mask);
  ip_mreq join{};
  inet_pton(AF_INET, kGroup, &join.imr_multiaddr);
  join.imr_interface = local;
  if (setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)) != 0) {
    perror("Error JOIN multicast group");
    last_error = MFG_ERR_NET;
    StartupFailed();
  }
  return sock;
}

int mfg_svr() {
  // Every line reaches the log before a tool's output and before a fork.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  printf("\n%s version %d.%02d%s\n\n", kProgram, kVersionMajor, kVersionMinor, kVersionDate);
  fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return 255;
  if (pid > 0) return 0;

  printf("%s\n", kProgram);
  LoadMfgSettings();
  MfgKillAllNamed(MFG_IMAGE_NAME);
  const int sock = init_socket();
  printf("mfg_svr: init socket OK\n");
  ArmLimit();
  Serve(sock);
}
