#include "mfg_net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Dotted(in_addr a) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

TEST(MfgNet, MacFollowsTheAddressDigits) {
  struct Case {
    const char* address;
    const char* mac;
  };
  const std::vector<Case> cases = {
      {"192.168.1.253", "00:19:21:68:01:25"},   {"10.0.0.5", "00:01:00:00:00:05"},
      {"1.2.3.4", "00:00:10:02:03:04"},         {"0.0.0.0", "00:00:00:00:00:00"},
      {"255.255.255.255", "00:25:52:55:25:52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    int parts[4];
    ASSERT_TRUE(ParseMfgAddress(c.address, std::strlen(c.address) + 1, parts));
    EXPECT_EQ(MfgMacFor(parts), c.mac);
  }
}

TEST(MfgNet, OnlyFourDecimalNumbersAreAnAddress) {
  struct Case {
    std::string text;
    size_t bound;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"192.168.1.253", 32, true},
      {"0.0.0.0", 32, true},
      {"300.1.1.1", 32, false},
      {"256.0.0.1", 32, false},
      {"1.2.3", 32, false},
      {"1.2.3.4;reboot", 32, false},
      {"1.2.3.4 ", 32, false},
      {" 1.2.3.4", 32, false},
      {"1.2.3.4.", 32, false},
      {"1..3.4", 32, false},
      {"-1.2.3.4", 32, false},
      {"+1.2.3.4", 32, false},
      {"0001.2.3.4", 32, false},
      // ifconfig reads a leading zero as octal: 077 would be 63.
      {"192.168.077.010", 32, false},
      {"01.2.3.4", 32, false},
      {"1.2.3.00", 32, false},
      {"10.0.100.0", 32, true},
      {"1.2.3.0x4", 32, false},
      {"", 32, false},
      {"1.2.3.4", 7, false},  // its NUL lies past the field
      {"1.2.3.4", 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " within " + std::to_string(c.bound));
    char field[40] = {};
    std::memcpy(field, c.text.data(), c.text.size());
    int parts[4];
    EXPECT_EQ(ParseMfgAddress(field, c.bound, parts), c.ok);
  }
  char full[32];
  std::memset(full, '1', sizeof(full));  // 32 digits, no NUL
  int parts[4];
  EXPECT_FALSE(ParseMfgAddress(full, sizeof(full), parts));
}

TEST(MfgNet, IfconfigOutputOfBoardAndNetTools) {
  const char* board =
      "egiga0    Link encap:Ethernet  HWaddr 00:19:21:68:01:25\n"
      "          inet addr:192.168.1.253  Bcast:192.168.1.255  Mask:255.255.255.0\n"
      "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n";
  const char* netTools =
      "egiga0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
      "        inet6 fe80::811:f5ff:fec6:f8e0  prefixlen 64  scopeid 0x20<link>\n"
      "        inet 10.0.0.5  netmask 255.0.0.0  broadcast 10.255.255.255\n"
      "        ether 00:01:00:00:00:05  txqueuelen 1000  (Ethernet)\n";
  struct Case {
    const char* name;
    std::string output;
    int result;
    const char* ip;
    const char* mask;
  };
  const std::vector<Case> cases = {
      {"board", board, 0, "192.168.1.253", "255.255.255.0"},
      {"net-tools", netTools, 0, "10.0.0.5", "255.0.0.0"},
      {"board without mask", "          inet addr:192.168.1.253  Bcast:192.168.1.255\n", -1, "0.0.0.0", "0.0.0.0"},
      {"net-tools without netmask", "        inet 10.0.0.5\n", -1, "0.0.0.0", "0.0.0.0"},
      {"no IPv4 address", "egiga0: flags=4098<BROADCAST,MULTICAST>\n        inet6 fe80::1  prefixlen 64\n", -1,
       "0.0.0.0", "0.0.0.0"},
      {"no interface", "", -1, "0.0.0.0", "0.0.0.0"},
      {"first line decides", std::string(netTools) + board, 0, "10.0.0.5", "255.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    in_addr ip, mask;
    ip.s_addr = mask.s_addr = 0x01010101;
    EXPECT_EQ(ParseIfconfigInet(c.output, &ip, &mask), c.result);
    EXPECT_EQ(Dotted(ip), c.ip);
    EXPECT_EQ(Dotted(mask), c.mask);
  }
}

TEST(MfgNet, DefaultGatewayFromTheRouteTable) {
  const std::string heading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  const std::string subnet = "egiga0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  const std::string viaStation = "egiga0\t00000000\t1401A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string viaSelf = "egiga0\t00000000\tFD01A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  const std::string onLink = "egiga0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
  struct Case {
    const char* name;
    std::string table;
    int result;
    const char* gw;
  };
  const std::vector<Case> cases = {
      {"none", heading + subnet, -1, ""},
      {"one", heading + subnet + viaStation, 0, "192.168.1.20"},
      {"the last wins", heading + viaStation + subnet + viaSelf, 0, "192.168.1.253"},
      {"on-link default", heading + onLink, 0, "0.0.0.0"},
      {"heading only", heading, -1, ""},
      {"empty", "", -1, ""},
      {"a default line is never the heading", viaStation + subnet, -1, ""},
      {"cut lines are skipped", heading + "egiga0\t00000000\t1401A8C0\n", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char gw[32];
    std::memset(gw, 'x', sizeof(gw));
    EXPECT_EQ(ParseDefaultGW(c.table, gw, sizeof(gw)), c.result);
    EXPECT_STREQ(gw, c.gw);
  }
}

}  // namespace
