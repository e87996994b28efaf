// The real server on a board of its own (see MfgTestBoard.h), driven by the
// test station over multicast UDP and TCP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "MfgTestBoard.h"

namespace mfgtest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kReplyMs = 10000;
constexpr const char* kGroup = "224.0.0.1";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MfgServerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the board's namespaces need root";
    board_ = std::make_unique<CMfgBoard>();
    ASSERT_TRUE(board_->Ok()) << board_->Problem();
  }
  void TearDown() override {
    if (board_ && HasFailure()) {
      std::cout << "---- server log\n" << board_->Log() << "---- process ends\n" << board_->Status();
    }
    board_.reset();
  }

  // Starts the server and the station.
  void StartServer(int divisor, const std::string& marker = MFG_TEST_MARKER,
                   const std::vector<std::string>& before = {}) {
    ASSERT_TRUE(board_->Start(divisor, marker, before)) << board_->Log();
    started_ = Clock::now();
    station_ = std::make_unique<CMfgStation>(*board_);
    ASSERT_TRUE(station_->Ok());
  }

  // A copy of the test image named name, outside the server's folder.
  std::string ImageCopy(const std::string& name) {
    const std::string dir = board_->Root().Dir() + "/before";
    vigiltest::MakeDirs(dir);
    const std::string path = dir + "/" + name;
    std::filesystem::copy_file(MFG_TEST_IMAGE, path, std::filesystem::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
    return path;
  }

  // The next reply, expected to answer command with value1, value2 and data,
  // sent to the address to.
  void ExpectReply(int32_t command, int32_t value1, int32_t value2, const std::string& data, const std::string& to,
                   const std::string& from = kBoardIp) {
    Reply r;
    ASSERT_TRUE(station_->Receive(&r, kReplyMs)) << "no reply to command " << command;
    EXPECT_EQ(r.raw.size(), 64u);
    EXPECT_EQ(r.raw.substr(0, 16), std::string("ORVEL-MFG-TEST\0\0", 16));
    EXPECT_EQ(r.command, command);
    EXPECT_EQ(r.value1, value1);
    EXPECT_EQ(r.value2, value2);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(r.raw.substr(32 + data.size()), std::string(32 - data.size(), '\0'));
    EXPECT_EQ(r.from, from);
    EXPECT_EQ(r.to, to);
  }
  void ExpectAck(int32_t command, const std::string& to = kStationIp) { ExpectReply(command, 0, 0, "ACK", to); }
  void ExpectOk(int32_t command, const std::string& to = kStationIp) { ExpectReply(command, 1, 0, "OK", to); }
  void ExpectErr(int32_t command, int32_t code) { ExpectReply(command, 2, code, "ERR", kStationIp); }

  std::unique_ptr<CMfgBoard> board_;
  std::unique_ptr<CMfgStation> station_;
  Clock::time_point started_;
};

TEST_F(MfgServerTest, StartsInTheBackgroundAndEndsALeftOverImage) {
  StartServer(10, MFG_TEST_MARKER, {ImageCopy("mfg_VRB_640")});
  EXPECT_TRUE(board_->WaitStatus("launched exit 0", 5000));
  EXPECT_TRUE(board_->WaitStatus("mfg_VRB_640 signal 9", 5000));
  const std::string log = board_->Log();
  const size_t banner = log.find("\nmfg_svr version 1.01(2011-08-04)\n\n");
  const size_t child = log.find("\nmfg_svr\n");
  const size_t local = log.find("local ip c0a8010a (192.168.1.10)\nnetmask  ffffff00 (255.255.255.0)\n");
  const size_t ok = log.find("mfg_svr: init socket OK\n");
  ASSERT_NE(banner, std::string::npos) << log;
  EXPECT_EQ(banner, 0u);
  ASSERT_NE(child, std::string::npos);
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(ok, std::string::npos);
  EXPECT_LT(banner, child);
  EXPECT_LT(child, local);
  EXPECT_LT(local, ok);
  // The server keeps serving after its parent ended.
  ASSERT_TRUE(station_->Send(9));
  ExpectAck(9);
}

TEST_F(MfgServerTest, BadPacketsGetTheirErrorAtTheSender) {
  StartServer(10);
  std::string command7 = CommandBytes(7, 0, "");
  std::string noNulMagic = command7;
  noNulMagic.replace(0, 16, std::string(16, 'A'));
  std::string longData = CommandBytes(7, 0, std::string(32, 'D')) + std::string(136, '\xEE');
  struct Case {
    const char* name;
    std::string datagram;
    bool acked;       // an acknowledgement comes first
    int32_t command;  // of the replies
    int32_t code;     // value2 of the "ERR" status; 0: no reply at all
    std::string logLine;
  };
  const std::vector<Case> cases = {
      {"wrong magic", std::string("ORVEL-MFG-TESX") + CommandBytes(0, 0, "").substr(14), false, 0, 1,
       "Bad magic: <ORVEL-MFG-TESX>\n"},
      {"magic without NUL", noNulMagic, false, 7, 1, "Bad magic: <AAAAAAAAAAAAAAAA>\n"},
      {"empty datagram", "", false, 0, 0, "rcv 0 byte pkt(errno= 0)\n"},
      {"one byte", "O", false, 0, 1, "Bad magic: <O>\n"},
      {"unknown command, 63 bytes", command7.substr(0, 63), true, 7, 2, "Unknown command 7\n"},
      {"unknown command, 200 bytes", longData, true, 7, 2, "pcmd->data <DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD>\n"},
      {"negative command", CommandBytes(-1, 0, ""), true, -1, 2, "Unknown command FFFFFFFF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Count(board_->Log(), c.logLine);
    ASSERT_TRUE(station_->SendRaw(c.datagram));
    if (c.acked) ExpectAck(c.command);
    if (c.code != 0) ExpectErr(c.command, c.code);
    EXPECT_TRUE(station_->Quiet(300)) << "an extra reply";
    EXPECT_TRUE(board_->WaitLog(c.logLine, 2000));
    EXPECT_EQ(Count(board_->Log(), c.logLine), before + 1);
  }
}

TEST_F(MfgServerTest, Command0AddsARouteOnlyWhenThereIsNone) {
  StartServer(10);
  ASSERT_TRUE(station_->Send(0));
  ExpectAck(0, kGroup);
  EXPECT_TRUE(station_->Quiet(300)) << "command 0 sends no status";
  EXPECT_TRUE(board_->WaitLog("getDefaultGW <192.168.1.20> done 0\n", 2000));
  EXPECT_EQ(board_->Ip("route show default"), "default via 192.168.1.20 dev egiga0 \n");
  EXPECT_EQ(board_->Log().find("route add default"), std::string::npos);

  ASSERT_EQ(board_->Ip("route del default"), "");
  ASSERT_TRUE(station_->Send(0));
  ExpectAck(0, kGroup);
  EXPECT_TRUE(board_->WaitLog("route add default gw 192.168.1.10\nsetDefaultGW done\n", 2000));
  EXPECT_EQ(board_->Ip("route show default").rfind("default via 192.168.1.10 dev egiga0 ", 0), 0u);
}

TEST_F(MfgServerTest, Command0WithoutAnAddressFallsBackToTheFactoryAddress) {
  StartServer(10);
  ASSERT_EQ(board_->Ip("addr flush dev egiga0"), "");
  ASSERT_TRUE(station_->Send(0));
  // The board now has 192.168.1.253 and no route to the group: the
  // acknowledgement cannot leave, and the server goes on.
  ASSERT_TRUE(board_->WaitLog("mfg_svr Receive command...\n", 5000));
  EXPECT_TRUE(station_->Quiet(300));
  const std::string log = board_->Log();
  EXPECT_NE(log.find("get_local_ip of egiga0 failed!\nset ip to 192.168.1.253\nnew_mac: <00:19:21:68:01:25>\n"),
            std::string::npos);
  EXPECT_NE(log.find("send ack fail, errno= 101\n"), std::string::npos);
  EXPECT_EQ(log.find("route add default"), std::string::npos);
  EXPECT_NE(board_->Ip("-o -4 addr show dev egiga0").find("inet 192.168.1.253/24 "), std::string::npos);
  EXPECT_NE(board_->Ip("link show egiga0").find("link/ether 00:19:21:68:01:25 "), std::string::npos);

  ASSERT_TRUE(station_->Send(7));
  ExpectReply(7, 0, 0, "ACK", kStationIp, "192.168.1.253");
  ExpectReply(7, 2, 2, "ERR", kStationIp, "192.168.1.253");
}

struct StartCase {
  const char* name;
  const char* logLine;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class MfgStartFailureTest : public MfgServerTest, public testing::WithParamInterface<StartCase> {};

TEST_P(MfgStartFailureTest, EndsWithStatus255) {
  const StartCase& c = GetParam();
  int taken = -1;
  if (std::string(c.name) == "PortTaken") {
    CNetnsScope in(board_->BoardNs());
    ASSERT_TRUE(in.Ok());
    taken = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(5901);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  } else {
    ASSERT_EQ(board_->Ip("addr flush dev egiga0"), "");
  }
  ASSERT_TRUE(board_->Launch(10, MFG_TEST_MARKER));
  EXPECT_TRUE(board_->WaitStatus("mfgsvr exit 255", 10000)) << board_->Status();
  EXPECT_TRUE(board_->WaitLog(c.logLine, 1000)) << c.logLine;
  EXPECT_EQ(board_->Log().find("init socket OK"), std::string::npos);
  if (taken >= 0) close(taken);
}

INSTANTIATE_TEST_SUITE_P(Start, MfgStartFailureTest,
                         testing::Values(StartCase{"PortTaken", "bind fail(errno= 98)\n"},
                                         StartCase{"NoAddress", "Error JOIN multicast group: "}),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

struct AddressCase {
  const char* name;
  const char* address;
  const char* mac;
  const char* cidr;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.address; }

class MfgSetAddressTest : public MfgServerTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(MfgSetAddressTest, Command1SetsAddressMacAndRoute) {
  const AddressCase& c = GetParam();
  StartServer(10, MFG_TEST_MARKER, {ImageCopy("udhcpc")});
  ASSERT_TRUE(station_->Send(1, 0, c.address));
  ExpectAck(1, kGroup);
  ExpectOk(1, kGroup);
  ASSERT_TRUE(board_->WaitLog("mfg_svr Receive command...\n", 5000));
  const std::string log = board_->Log();
  EXPECT_NE(log.find(std::string("new_mac: <") + c.mac + ">\n"), std::string::npos);
  EXPECT_EQ(log.find("set ip failed"), std::string::npos);
  EXPECT_NE(board_->Ip("-o -4 addr show dev egiga0").find(std::string("inet ") + c.cidr + " "), std::string::npos);
  EXPECT_NE(board_->Ip("link show egiga0").find(std::string("link/ether ") + c.mac + " "), std::string::npos);
  const std::string route = board_->Ip("route show default");
  EXPECT_EQ(route.rfind(std::string("default via ") + c.address + " dev egiga0 ", 0), 0u) << route;
  EXPECT_EQ(Count(route, "\n"), 1u) << route;
  EXPECT_TRUE(vigiltest::FileExists(board_->Root().Path("/etc/rc.d/rc.init.sh.bak")));
  EXPECT_FALSE(vigiltest::FileExists(board_->Root().Path("/etc/rc.d/rc.init.sh")));
  EXPECT_TRUE(board_->WaitStatus("udhcpc signal 9", 2000));
}

INSTANTIATE_TEST_SUITE_P(Addresses, MfgSetAddressTest,
                         testing::Values(AddressCase{"Segment", "192.168.1.253", "00:19:21:68:01:25",
                                                     "192.168.1.253/24"},
                                         AddressCase{"ClassA", "10.0.0.5", "00:01:00:00:00:05", "10.0.0.5/8"}),
                         [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST_F(MfgServerTest, Command1WithATextThatIsNoAddressRunsNothing) {
  StartServer(10);
  const std::string linkBefore = board_->Ip("link show egiga0");
  const std::vector<std::string> texts = {"300.1.1.1",          "1.2.3", "1.2.3.4;reboot",
                                          "1.2.3.4 hw ether 0", "",      std::string(32, '1')};
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    ASSERT_TRUE(station_->Send(1, 0, texts[i]));
    ExpectAck(1, kGroup);
    ExpectOk(1, kGroup);
    const auto end = Clock::now() + milliseconds(3000);
    while (Count(board_->Log(), "set_ip of egiga0 failed!\n") < i + 1 && Clock::now() < end) {
      std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_EQ(Count(board_->Log(), "set_ip of egiga0 failed!\n"), i + 1);
  }
  const std::string log = board_->Log();
  EXPECT_EQ(log.find("new_mac:"), std::string::npos);
  EXPECT_EQ(log.find("ifconfig egiga0 "), std::string::npos);
  EXPECT_NE(log.find("pcmd->data <11111111111111111111111111111111>\n"), std::string::npos);
  EXPECT_NE(board_->Ip("-o -4 addr show dev egiga0").find("inet 192.168.1.10/24 "), std::string::npos);
  EXPECT_EQ(board_->Ip("link show egiga0"), linkBefore);
  EXPECT_EQ(board_->Ip("route show default"), "default via 192.168.1.20 dev egiga0 \n");
}

// ifconfig would read "010" as octal and give the board .8: the text is
// refused before anything runs.
TEST_F(MfgServerTest, Command1RefusesAnAddressWithLeadingZeros) {
  StartServer(10);
  ASSERT_TRUE(station_->Send(1, 0, "192.168.1.010"));
  ExpectAck(1, kGroup);
  ExpectOk(1, kGroup);
  ASSERT_TRUE(board_->WaitLog("set_ip of egiga0 failed!\n", 3000));
  const std::string log = board_->Log();
  EXPECT_EQ(log.find("ifconfig egiga0 "), std::string::npos);
  EXPECT_EQ(log.find("192.168.1.8"), std::string::npos);
  EXPECT_NE(board_->Ip("-o -4 addr show dev egiga0").find("inet 192.168.1.10/24 "), std::string::npos);
}

std::string TestImage() { return vigiltest::ReadFile(MFG_TEST_IMAGE); }

TEST_F(MfgServerTest, Command2StartsTheImageAndLiftsTheLimit) {
  // A limit of 4.5 s, a boot wait of at most 1.5 s.
  StartServer(20);
  const std::string image = TestImage();
  ASSERT_GT(image.size(), 1000u);
  ASSERT_TRUE(station_->Send(2, static_cast<int32_t>(image.size())));
  ExpectAck(2);
  ASSERT_TRUE(station_->SendFile(kStationIp, image));
  ExpectOk(2);
  const std::string log = board_->Log();
  EXPECT_NE(log.find("kill -9 `pidof mfg_VRB_640` 2>/dev/null\nmv mfg_VRB_640_tmp mfg_VRB_640\n./mfg_VRB_640 &\n"),
            std::string::npos);
  EXPECT_NE(log.find("mfg boot done!\n"), std::string::npos);
  const std::string started = board_->WorkDir() + "/mfg_VRB_640";
  EXPECT_EQ(vigiltest::ReadFile(started), image);
  struct stat st {};
  ASSERT_EQ(stat(started.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_FALSE(vigiltest::FileExists(board_->WorkDir() + "/mfg_VRB_640_tmp"));
  // The image wrote the flag under the root prefix when it ran.
  EXPECT_NE(vigiltest::ReadFile(board_->Root().Path("/tmp/mfg_boot_finished")).find(MFG_TEST_MARKER),
            std::string::npos);

  std::this_thread::sleep_until(started_ + milliseconds(6500));
  ASSERT_TRUE(station_->Send(7));
  ExpectAck(7);
  ExpectErr(7, 2);
  EXPECT_EQ(board_->Status().find("mfgsvr "), std::string::npos) << board_->Status();
  EXPECT_EQ(board_->Status().find("mfg_VRB_640 "), std::string::npos) << "the image ended";
  EXPECT_EQ(board_->Log().find("alarm_handler"), std::string::npos);
}

struct ImageCase {
  const char* name;
  std::string bytes;
  int32_t delta;  // announced length minus the bytes sent
  bool markerSet;
  std::string logLine;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class MfgImageRefusedTest : public MfgServerTest, public testing::WithParamInterface<ImageCase> {};

TEST_P(MfgImageRefusedTest, Command2RefusesWithCode4) {
  const ImageCase& c = GetParam();
  StartServer(20, c.markerSet ? MFG_TEST_MARKER : "");
  const std::string bytes = c.bytes == "image" ? TestImage() : c.bytes;
  const int32_t announced = static_cast<int32_t>(bytes.size()) + c.delta;
  ASSERT_TRUE(station_->Send(2, announced));
  ExpectAck(2);
  ASSERT_TRUE(station_->SendFile(kStationIp, bytes));
  ExpectErr(2, 4);
  std::string line = c.logLine;
  if (line.find("%ld") != std::string::npos) {
    line.replace(line.find("%ld"), 3, std::to_string(announced));
    line.replace(line.find("%ld"), 3, std::to_string(bytes.size()));
  }
  const std::string log = board_->Log();
  EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("./mfg_VRB_640 &"), std::string::npos);
  EXPECT_FALSE(vigiltest::FileExists(board_->WorkDir() + "/mfg_VRB_640"));
  EXPECT_EQ(log.find(MFG_TEST_MARKER, log.find("mfg_svr: init socket OK")), std::string::npos)
      << "the marker is never logged";
}

INSTANTIATE_TEST_SUITE_P(Images, MfgImageRefusedTest,
                         testing::Values(ImageCase{"StreamEndsEarly", "image", 100, true, "Bad size %ld -> %ld\n"},
                                         ImageCase{"NegativeLength", "", -5, true, "Bad size -5 -> 0\n"},
                                         ImageCase{"WithoutMarker", "#!/bin/sh\n# mfg_VRB_640\n", 0, true,
                                                   "Can't find magic string\n"},
                                         ImageCase{"WithoutName", std::string("#!/bin/sh\n# ") + MFG_TEST_MARKER + "\n",
                                                   0, true, "Can't find \"mfg_VRB_640\" string\n"},
                                         ImageCase{"MarkerNotSet", "image", 0, false, "Can't find magic string\n"}),
                         [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST_F(MfgServerTest, Command3WritesTheDriverFile) {
  // The file's mode must not depend on the umask the server was started with.
  const mode_t oldMask = umask(077);
  // Six transfers on one server: its limit (30 s at this divisor) outlasts
  // them on a loaded machine, where the tenth of it did not.
  StartServer(3);
  umask(oldMask);
  const std::string driver = board_->WorkDir() + "/usb_driver";
  std::string content;
  for (int i = 0; i < 3000; ++i) content.push_back(static_cast<char>(i * 7));
  struct Case {
    const char* name;
    int32_t announced;
    std::string sent;
    int32_t code;      // 0: "OK"
    std::string file;  // usb_driver afterwards
    std::string logLine;
  };
  const std::vector<Case> cases = {
      {"whole file", 3000, content, 0, content, "load_driver done\n"},
      {"empty file", 0, "", 0, "", "load_driver done\n"},
      {"stream ends early", 5000, content.substr(0, 1000), 5, "", "Bad size 5000 -> 1000\n"},
      {"negative length", -1, "", 5, "", "Bad size -1 -> 0\n"},
      {"huge length", 0x7FFFFFFF, content.substr(0, 1000), 5, "", "Bad size 2147483647 -> 1000\n"},
      {"after failures", 10, content.substr(0, 10), 0, content.substr(0, 10), "load_driver done\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Count(board_->Log(), c.logLine);
    ASSERT_TRUE(station_->Send(3, c.announced));
    ExpectAck(3);
    ASSERT_TRUE(station_->SendFile(kStationIp, c.sent));
    if (c.code == 0) {
      ExpectOk(3);
    } else {
      ExpectErr(3, c.code);
    }
    EXPECT_EQ(Count(board_->Log(), c.logLine), before + 1);
    EXPECT_EQ(vigiltest::ReadFile(driver), c.file);
    if (c.code == 0) {
      struct stat st {};
      ASSERT_EQ(stat(driver.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
    // Failures leave the last good file alone; start each case from none.
    if (c.code == 0) std::filesystem::remove(driver);
  }
}

// A link planted under a file's name is replaced, never written through:
// the driver file and the image (which is written before its checks).
TEST_F(MfgServerTest, PlantedLinksAreReplacedNotFollowed) {
  const struct {
    const char* name;
    int command;
    std::string sent;
    int code;  // 0: "OK"
  } cases[] = {
      {"usb_driver", 3, "driver-bytes", 0},
      {"mfg_VRB_640_tmp", 2, "#!/bin/sh\n# mfg_VRB_640\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A board and server of its own for each transfer: the limit (9 s here)
    // counts from the start, and both transfers with the refused image's
    // wait for its boot flag (3.3 s) have outlasted it on a loaded machine.
    if (station_) {
      station_.reset();
      board_.reset();
      board_ = std::make_unique<CMfgBoard>();
      ASSERT_TRUE(board_->Ok()) << board_->Problem();
    }
    StartServer(10);
    const std::string victim = board_->Root().Path("/victim");
    vigiltest::WriteFile(victim, "precious");
    const std::string planted = board_->WorkDir() + "/" + c.name;
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(victim, planted);
    ASSERT_TRUE(station_->Send(c.command, static_cast<int32_t>(c.sent.size())));
    ExpectAck(c.command);
    ASSERT_TRUE(station_->SendFile(kStationIp, c.sent));
    if (c.code == 0) {
      ExpectOk(c.command);
      EXPECT_FALSE(std::filesystem::is_symlink(planted));
      EXPECT_EQ(vigiltest::ReadFile(planted), c.sent);
    } else {
      ExpectErr(c.command, c.code);
    }
    EXPECT_EQ(vigiltest::ReadFile(victim), "precious");
    // No temporary file stays behind.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(board_->WorkDir())) {
      const std::string name = e.path().filename().string();
      files += name.find("usb_driver.") == 0 || name.find("mfg_VRB_640_tmp.") == 0;
    }
    EXPECT_EQ(files, 0u);
  }
}

TEST_F(MfgServerTest, TransfersOnlyFromTheSenderInTheSubnet) {
  StartServer(10);
  struct Case {
    const char* from;
    const char* logLine;
  };
  const std::vector<Case> cases = {
      {kNeighbourIp, "bad subnet: \n  client ip c0a80115 (192.168.1.21)\n  local ip  c0a8010a (192.168.1.10)\n"},
      {kOffSubnetIp, "bad subnet: \n  client ip a090909 (10.9.9.9)\n  local ip  c0a8010a (192.168.1.10)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ASSERT_TRUE(station_->Send(3, 10));
    ExpectAck(3);
    ASSERT_TRUE(station_->SendFile(c.from, "0123456789"));
    ExpectErr(3, 18);
    EXPECT_TRUE(board_->WaitLog(c.logLine, 1000));
  }
  EXPECT_FALSE(vigiltest::FileExists(board_->WorkDir() + "/usb_driver"));
}

class MfgLimitTest : public MfgServerTest, public testing::WithParamInterface<bool> {};

TEST_P(MfgLimitTest, EndsAtTheLimitWithStatus0) {
  const bool waitingInAccept = GetParam();
  StartServer(30);  // a limit of 3 s
  if (waitingInAccept) {
    ASSERT_TRUE(station_->Send(3, 100));
    ExpectAck(3);
    ASSERT_TRUE(board_->WaitLog("load_driver accept()\n", 2000));
  }
  ASSERT_TRUE(board_->WaitStatus("mfgsvr exit 0", 10000)) << board_->Status();
  EXPECT_GE(Clock::now() - started_, milliseconds(2000));
  const std::string log = board_->Log();
  EXPECT_TRUE(std::regex_search(log, std::regex("\nalarm_handler: mfg_svr exit \\(timeout\\) "
                                                "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                                "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n$")))
      << log;
  EXPECT_EQ(log.find("accept() done"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Waits, MfgLimitTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WaitingInAccept" : "Idle");
                         });

}  // namespace
}  // namespace mfgtest
