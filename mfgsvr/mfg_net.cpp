#include "mfg_net.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/PathConst.h"
#include "mfg_exec.h"
#include "mfg_settings.h"

namespace {

// Where the board's own address stands in when the interface has none.
constexpr const char* kFallbackAddress = "192.168.1.253";

bool ToAddress(const std::string& text, in_addr* out) { return inet_pton(AF_INET, text.c_str(), out) == 1; }

// The text of line from at up to the next space (or the line's end).
std::string WordAfter(const std::string& line, size_t at) {
  if (at >= line.size()) return std::string();
  const size_t end = line.find(' ', at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
  return text;
}

// One line of ifconfig output: 1 when it holds an address line and both
// parts read, -1 when it holds one that does not read, 0 when it holds none.
int ParseInetLine(const std::string& line, in_addr* ip, in_addr* mask) {
  size_t at = line.find("inet addr:");
  if (at != std::string::npos) {
    const std::string addr = WordAfter(line, at + std::strlen("inet addr:"));
    const size_t m = line.find("Mask:", at);
    if (m == std::string::npos) return -1;
    const std::string netmask = TrimRight(line.substr(m + std::strlen("Mask:")));
    return ToAddress(addr, ip) && ToAddress(netmask, mask) ? 1 : -1;
  }
  at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, 5, "inet ") != 0) return 0;
  const std::string addr = WordAfter(line, line.find_first_not_of(' ', at + 5));
  const size_t m = line.find(" netmask ", at);
  if (m == std::string::npos) return -1;
  const std::string netmask = TrimRight(WordAfter(line, line.find_first_not_of(' ', m + 9)));
  return ToAddress(addr, ip) && ToAddress(netmask, mask) ? 1 : -1;
}

}  // namespace

int ParseIfconfigInet(const std::string& output, in_addr* ip, in_addr* mask) {
  ip->s_addr = 0;
  mask->s_addr = 0;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const int found = ParseInetLine(line, ip, mask);
    if (found == 0) continue;
    if (found < 0) {
      ip->s_addr = 0;
      mask->s_addr = 0;
      return -1;
    }
    return 0;
  }
  return -1;
}

int get_local_ip(const char* ifname, in_addr* ip, in_addr* mask) {
  std::string output;
  MfgRunProgram({"ifconfig", ifname}, &output);
  return ParseIfconfigInet(output, ip, mask);
}

std::string DottedOf(in_addr addr) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &addr, text, sizeof(text));
  return text;
}

void PrintLocalAddress(in_addr ip, in_addr mask) {
  printf("local ip %x (%s)\n", ntohl(ip.s_addr), DottedOf(ip).c_str());
  printf("netmask  %x (%s)\n", ntohl(mask.s_addr), DottedOf(mask).c_str());
}

bool ParseMfgAddress(const char* text, size_t maxLen, int parts[4]) {
  if (text == nullptr || std::memchr(text, '\0', maxLen) == nullptr) return false;
  const char* p = text;
  for (int k = 0; k < 4; ++k) {
    if (k > 0 && *p++ != '.') return false;
    // ifconfig reads a number with a leading zero as octal.
    if (p[0] == '0' && p[1] >= '0' && p[1] <= '9') return false;
    int value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 3) {
      value = value * 10 + (*p++ - '0');
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
    parts[k] = value;
  }
  return *p == '\0';
}

std::string MfgMacFor(const int parts[4]) {
  char digits[32];
  snprintf(digits, sizeof(digits), "00%03d%03d%02d%02d", parts[0], parts[1], parts[2], parts[3]);
  char mac[18];
  snprintf(mac, sizeof(mac), "%c%c:%c%c:%c%c:%c%c:%c%c:%c%c", digits[0], digits[1], digits[2], digits[3], digits[4],
           digits[5], digits[6], digits[7], digits[8], digits[9], digits[10], digits[11]);
  return mac;
}

int new_mac(const char* ifname, const char* text, size_t maxLen) {
  int parts[4];
  if (!ParseMfgAddress(text, maxLen, parts)) return -1;
  const std::string mac = MfgMacFor(parts);
  printf("new_mac: <%s>\n", mac.c_str());
  const std::vector<std::string> argv = {"ifconfig", ifname, text, "hw", "ether", mac};
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  printf("%s\n", line.c_str());
  const int status = MfgRunProgram(argv);
  if (status == 0) return 0;
  printf("%s => fail= %d (errno= %d)\n", line.c_str(), status, errno);
  return -1;
}

int ParseDefaultGW(const std::string& routes, char* gw, size_t len) {
  if (len > 0) gw[0] = '\0';
  std::istringstream in(routes);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    char iface[64];
    unsigned long dest = 0, gateway = 0, mask = 0;
    unsigned flags = 0;
    int refcnt = 0, use = 0, metric = 0, mtu = 0, window = 0, irtt = 0;
    const int n = sscanf(line.c_str(), "%63s%lx%lx%X%d%d%d%lx%d%d%d", iface, &dest, &gateway, &flags, &refcnt, &use,
                         &metric, &mask, &mtu, &window, &irtt);
    if (n != 11 || dest != 0) continue;
    // The kernel writes the address as it lies in memory: lowest byte first.
    snprintf(gw, len, "%d.%d.%d.%d", static_cast<int>(gateway & 0xFF), static_cast<int>(gateway >> 8 & 0xFF),
             static_cast<int>(gateway >> 16 & 0xFF), static_cast<int>(gateway >> 24 & 0xFF));
  }
  return len > 0 && gw[0] != '\0' ? 0 : -1;
}

int getDefaultGW(char* gw, size_t len) {
  printf("getDefaultGW\n");
  std::ifstream in(QvRootPath("/proc/net/route"));
  std::ostringstream text;
  if (in) text << in.rdbuf();
  const int r = in ? ParseDefaultGW(text.str(), gw, len) : -1;
  if (!in && len > 0) gw[0] = '\0';
  printf("getDefaultGW <%s> done %d\n", len > 0 ? gw : "", r);
  return r;
}

void setDefaultGW() {
  printf("setDefaultGW\n");
  char gw[32];
  if (getDefaultGW(gw, sizeof(gw)) == 0) return;
  printf("route del default 2> /dev/null\n");
  MfgRunProgram({"route", "del", "default"}, nullptr, true);
  in_addr ip, mask;
  int r = get_local_ip(MFG_IFNAME, &ip, &mask);
  for (int retry = 0; r != 0 && retry < 10; ++retry) {
    MfgPause(100);
    r = get_local_ip(MFG_IFNAME, &ip, &mask);
  }
  if (r != 0) {
    printf("get_local_ip of %s failed!\n", MFG_IFNAME);
    printf("set ip to %s\n", kFallbackAddress);
    new_mac(MFG_IFNAME, kFallbackAddress, std::strlen(kFallbackAddress) + 1);
    printf("setDefaultGW done\n");
    return;
  }
  const std::string own = DottedOf(ip);
  printf("route add default gw %s\n", own.c_str());
  MfgRunProgram({"route", "add", "default", "gw", own});
  printf("setDefaultGW done\n");
}
