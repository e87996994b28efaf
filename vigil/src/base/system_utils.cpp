#include "base/system_utils.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"

namespace {

// The appliance's volume states, as its volume status command prints them.
const char kVolumeStatusText[] = "/VOLUME1 1/1 60% RAID0\n/VOLUME2 0/1 unknown RAID0\n";
constexpr int kUptimeMaxChars = 40;
constexpr int kVolumeSlots = 4;

void CopyCut(char* dst, size_t size, const std::string& src) {
  if (size == 0) return;
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

int GetComputerName(char* buf, int len) {
  if (buf == nullptr || len <= 0) return -1;
  return NetHostName(buf, static_cast<unsigned>(len)) ? 0 : -1;
}

int GetIPAddress(char* buf, int len) {
  if (buf == nullptr || len <= 0) return -1;
  memset(buf, 0, static_cast<size_t>(len));
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ifreq ifr;
  memset(&ifr, 0, sizeof(ifr));
  strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
  ifr.ifr_addr.sa_family = AF_INET;
  int rc = ioctl(fd, SIOCGIFADDR, &ifr);
  close(fd);
  if (rc != 0 || ifr.ifr_addr.sa_family != AF_INET) return -1;
  sockaddr_in addr;
  memcpy(&addr, &ifr.ifr_addr, sizeof(addr));
  char text[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text)) == nullptr) return -1;
  CopyCut(buf, static_cast<size_t>(len), text);
  return 0;
}

extern "C" int GetIPAddr(char* myip, int myip_len) { return GetIPAddress(myip, myip_len); }

int GetMACAddr(char* mymac, int mymac_len) {
  if (mymac == nullptr || mymac_len <= 12) return -1;
  memset(mymac, 0, static_cast<size_t>(mymac_len));
  std::string path = QvRootPath(PATH_PROC_DIR) + "/net/dev";
  FILE* fp = fopen(path.c_str(), "re");
  if (fp == nullptr) return -1;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int result = -1;
  char line[4096];
  bool first = true;
  while (fd >= 0 && result != 0 && fgets(line, sizeof(line), fp) != nullptr) {
    if (first) {  // the column titles
      first = false;
      continue;
    }
    char* colon = strchr(line, ':');
    if (colon == nullptr) continue;
    *colon = '\0';
    char* name = line + strspn(line, " \t");
    if (*name == '\0' || strcasecmp(name, "lo") == 0) continue;
    ifreq ifr;
    memset(&ifr, 0, sizeof(ifr));
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFHWADDR, &ifr) != 0) continue;
    const unsigned char* hw = reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data);
    snprintf(mymac, static_cast<size_t>(mymac_len), "%02X%02X%02X%02X%02X%02X", hw[0], hw[1], hw[2], hw[3], hw[4],
             hw[5]);
    result = 0;
  }
  if (fd >= 0) close(fd);
  fclose(fp);
  return result;
}

void FormatUptime(long long seconds, char* buf, int len) {
  if (buf == nullptr || len <= 0) return;
  long long t = seconds, m = 0, h = 0, d = 0;
  if (t > 60) {
    m = t / 60;
    t %= 60;
  }
  if (m > 60) {
    h = m / 60;
    m %= 60;
  }
  if (h > 24) {
    d = h / 24;
    h %= 24;
  }
  char text[128];
  if (d >= 1) {
    snprintf(text, sizeof(text), "%lld days, %lld hours and %lld minutes", d, h, m);
  } else if (h >= 1) {
    snprintf(text, sizeof(text), "%lld hours and %lld minutes", h, m);
  } else if (m >= 1) {
    snprintf(text, sizeof(text), "%lld minutes", m);
  } else {
    snprintf(text, sizeof(text), "%lld seconds", t);
  }
  size_t room = static_cast<size_t>(len < kUptimeMaxChars + 1 ? len : kUptimeMaxChars + 1);
  CopyCut(buf, room, text);
}

int GetUptime(char* buf, int len) {
  if (buf == nullptr || len <= 0) return -1;
  std::string path = QvRootPath(PATH_PROC_DIR) + "/uptime";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[256];
  ssize_t n = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  if (!isdigit(static_cast<unsigned char>(text[0]))) return -1;
  long long seconds = 0;
  for (const char* p = text; isdigit(static_cast<unsigned char>(*p)); p++) {
    if (seconds > (0x7FFFFFFFFFFFFFFFLL - 9) / 10) return -1;  // no machine runs that long
    seconds = seconds * 10 + (*p - '0');
  }
  FormatUptime(seconds, buf, len);
  return 0;
}

int ParseVolumeStatus(const char* text, DiskInfo* info, int volume_count) {
  if (text == nullptr || info == nullptr) return 0;
  const char* line = text;
  const char* end;
  while ((end = strchr(line, '\n')) != nullptr) {
    std::string tokens[4];
    int count = 0;
    for (const char* p = line; p < end && count < 4;) {
      while (p < end && *p == ' ') p++;
      const char* start = p;
      while (p < end && *p != ' ') p++;
      if (p > start) tokens[count++] = std::string(start, p);
    }
    line = end + 1;
    if (count == 0) break;
    int v = 0;
    char tail;
    if (sscanf(tokens[0].c_str(), "/VOLUME%d%c", &v, &tail) != 1) continue;
    if (v < 1 || v > kVolumeSlots) QV_ASSERT_FAILF("volume number %d", v);
    if (v < 1 || v > volume_count) continue;
    DiskInfo& entry = info[v - 1];
    CopyCut(entry.volume_name, sizeof(entry.volume_name), tokens[0].substr(1));
    if (count >= 2) entry.volume_status = tokens[1].find("1/1") != std::string::npos;
    if (count >= 4) CopyCut(entry.raid_level, sizeof(entry.raid_level), tokens[3]);
    if (count < 4) entry.volume_name[0] = '\0';
  }
  return 0;
}

int GetDiskInfo(DiskInfo* info, int volume_count) {
  if (info == nullptr || volume_count <= 0) return -1;
  memset(info, 0, sizeof(DiskInfo) * static_cast<size_t>(volume_count));
  return ParseVolumeStatus(kVolumeStatusText, info, volume_count);
}

extern "C" int GetSystemInfoReport(SystemInfo* report) {
  if (report == nullptr) return -1;
  memset(report, 0, sizeof(*report));
  if (GetComputerName(report->computer_name, sizeof(report->computer_name)) != 0) return -1;
  if (GetIPAddress(report->ipaddr, sizeof(report->ipaddr)) != 0) return -1;
  if (GetUptime(report->uptime, sizeof(report->uptime)) != 0) return -1;
  report->restart_count = 0;
  GetDiskInfo(report->diskInfo, kVolumeSlots);
  return 0;
}
