// The ACTi PTZ script library: script lines, address and checksum rules,
// command lookup, listings and the protocol names, against script files
// under the sandbox root.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IPCamNAS/ACTi/ACTiScripts.h"
#include "IPCamNAS/ACTi/PTZHelperImp.h"
#include "support/TestRoot.h"

namespace {

std::vector<int> Bytes(const BYTE* bytes, DWORD length) {
  return bytes == nullptr ? std::vector<int>{} : std::vector<int>(bytes, bytes + length);
}

class ACTiScriptTest : public ::testing::Test {
 protected:
  cPTZ* Open(const std::string& text, DWORD address = 1, const std::string& name = "test.ptz") {
    PTZInfo info{};
    info.dwAddrID = address;
    info.dwMode = SerialPort;
    snprintf(info.caFilename, sizeof(info.caFilename), "%s", actitest::WriteScript(m_root, name, text).c_str());
    m_devices.push_back(PTZOpenInterfaceWithFile(&info));
    return m_devices.back();
  }
  std::vector<int> Command(cPTZ* dev, const char* name, int p1, int p2) {
    DWORD length = 0;
    const BYTE* bytes = PTZGetString(dev, name, p1, p2, &length);
    return Bytes(bytes, length);
  }
  void TearDown() override {
    for (cPTZ* d : m_devices) EXPECT_TRUE(PTZCloseInterface(d));
  }
  vigiltest::CTestRoot m_root;
  std::vector<cPTZ*> m_devices;
};

TEST_F(ACTiScriptTest, LinesAreCleanedAndLongOnesSplit) {
  char line[128];
  EXPECT_STREQ("PANLEFT;1;0;0xFF,0x01", GetString(line, sizeof(line), "  PANLEFT;1;0;0xFF,0x01  # left\n"));
  EXPECT_EQ(nullptr, GetString(line, sizeof(line), "   # only a comment"));
  // A 200-character line comes back in pieces of at most 127 characters.
  cPTZ* dev = Open("X;" + std::string(198, 'A') + "\nPANLEFT;1;0;0x01\n");
  ASSERT_EQ(3u, dev->Lines().size());
  EXPECT_EQ(127u, dev->Lines()[0].size());
  EXPECT_EQ(73u, dev->Lines()[1].size());
  EXPECT_EQ((std::vector<int>{0x01}), Command(dev, "PANLEFT", 1, 0));
}

TEST_F(ACTiScriptTest, AddressAndChecksumRules) {
  // Address 3 at position 2 (start 1); the sum of bytes 2-6 in byte 7.
  cPTZ* dev = Open(actitest::PelcoD(), 3);
  EXPECT_EQ((std::vector<int>{0xFF, 0x03, 0x00, 0x04, 0x20, 0x00, 0x27}), Command(dev, "PANLEFT", 1, 0));
  cPTZ* one = Open(actitest::PelcoD(), 1, "one.ptz");
  EXPECT_EQ((std::vector<int>{0xFF, 0x01, 0x00, 0x04, 0x20, 0x00, 0x25}), Command(one, "PANLEFT", 1, 0));
  // A constant term: byte 8 = byte 1 ^ 0x80, nothing else changes.
  cPTZ* xored =
      Open("ADDRIDSTART;1\nADDRIDPOS;2\nCHECKSUM;$B8=$B1^$C0x80\nGO;0;0;0x81,0x00,0x02,0,0,0,0,0x00\n", 1, "xor.ptz");
  EXPECT_EQ((std::vector<int>{0x81, 0x01, 0x02, 0, 0, 0, 0, 0x01}), Command(xored, "GO", 0, 0));
  // Bad rules are applied as far as they go, never outside the command.
  cPTZ* bad = Open("ADDRIDPOS;9\nCHECKSUM;$B99=$B70|$Q1\nGO;0;0;0x10,0x20\n", 1, "bad.ptz");
  EXPECT_EQ((std::vector<int>{0x10, 0x20}), Command(bad, "GO", 0, 0));
  // No address position: no address byte is written.
  cPTZ* noAddress = Open("ADDRIDSTART;5\nGO;0;0;0x10,0x20\n", 1, "noaddr.ptz");
  EXPECT_EQ((std::vector<int>{0x10, 0x20}), Command(noAddress, "GO", 0, 0));
}

TEST_F(ACTiScriptTest, GeKalatelChecksum) {
  const std::string script = "ADDRIDSTART;0\nADDRIDPOS;2\nCHECKSUM;$B4=$B2+$B3\nGO;0;0;0xC0,0x00,0x10,0x00\n";
  // Only a name of backslash-separated parts selects the GE Kalatel rule.
  cPTZ* ge = Open(script, 1, "x\\y\\GE_Kalatel.ptz");
  EXPECT_EQ((std::vector<int>{0xC0, 0x01, 0x10, 0xEF}), Command(ge, "GO", 0, 0));
  cPTZ* plain = Open(script, 1, "GE_Kalatel.ptz");
  EXPECT_EQ((std::vector<int>{0xC0, 0x00, 0x10, 0x10}), Command(plain, "GO", 0, 0));
}

TEST_F(ACTiScriptTest, LookupListingsAndProtocols) {
  cPTZ* dev = Open(actitest::PelcoD());
  EXPECT_NE(Command(dev, "PANLEFT", 1, 0), Command(dev, "PANLEFT", 2, 0));
  EXPECT_TRUE(Command(dev, "PANLEFT", 3, 0).empty());
  EXPECT_TRUE(Command(dev, "Move", 0, 0).empty());
  EXPECT_STREQ("PANLEFT", dev->GetLastCommand());
  DWORD len = 0;
  EXPECT_EQ(nullptr, PTZGetString(nullptr, "PANLEFT", 1, 0, &len));
  const char* url = PTZGetStringURL(dev, "PANLEFT", 1, 0, &len);
  ASSERT_NE(nullptr, url);
  EXPECT_STREQ("FF010004200025", url);

  cPTZ* small = Open("[Move]\nPANLEFT;1;0;0x01\nPANLEFT;2;0;0x02\nZOOMIN;1;0;0x03\nPANEL;pad\n", 1, "small.ptz");
  EXPECT_STREQ("1,Move,", PTZEnumerate(small, PTZ_ENUM_CATEGORY, &len));
  EXPECT_STREQ("2,PANLEFT,ZOOMIN,", PTZEnumerate(small, PTZ_ENUM_COMMAND, &len));
  EXPECT_EQ(17u, len);
  EXPECT_STREQ("pad", PTZEnumerate(small, PTZ_ENUM_PANEL, &len));
  EXPECT_EQ(nullptr, PTZEnumerate(nullptr, PTZ_ENUM_COMMAND, &len));
  // Many categories: the text stays within 256 characters, cut at an entry.
  std::string many;
  for (int i = 0; i < 60; ++i) many += "[Category" + std::to_string(i) + "]\n";
  const std::string listed = PTZEnumerate(Open(many, 1, "many.ptz"), PTZ_ENUM_CATEGORY, &len);
  EXPECT_LT(listed.size(), 256u);
  EXPECT_EQ(',', listed.back());
  EXPECT_EQ(0u, listed.find(std::to_string(std::count(listed.begin(), listed.end(), ',') - 1) + ","));

  EXPECT_STREQ("3,Pelco-D,Pelco-P,EyeView,", PTZEnumerateProtocol("CAM-62", &len));
  EXPECT_EQ(nullptr, PTZEnumerateProtocol("Nobody", &len));
  char path[64];
  EXPECT_TRUE(PTZGetProtocolFileActi(10, path));
  EXPECT_STREQ("/etc/ACTiPTZProtocol/Pelco-D.ptz", path);
  for (int type : {0, 15, -1}) {
    EXPECT_FALSE(PTZGetProtocolFileActi(type, path));
    EXPECT_STREQ("", path);
  }
  EXPECT_STREQ("ACM-8511_VISCA", PTZGetProtocolNameActi(14));
  EXPECT_EQ(nullptr, PTZGetProtocolNameActi(15));
  EXPECT_EQ(5, PTZGetProtocolCount());
}

TEST_F(ACTiScriptTest, MissingScriptAnswersNothing) {
  PTZInfo info{};
  snprintf(info.caFilename, sizeof(info.caFilename), "/etc/ACTiPTZProtocol/absent.ptz");
  cPTZ* dev = PTZOpenInterfaceWithFile(&info);
  m_devices.push_back(dev);
  ASSERT_NE(nullptr, dev);
  EXPECT_TRUE(Command(dev, "PANLEFT", 1, 0).empty());
  EXPECT_TRUE(PTZCloseInterface(nullptr));
}

TEST_F(ACTiScriptTest, DeviceCreatedAgainFromAnotherFile) {
  cPTZ* dev = Open("GO;0;0;0x10\n", 1, "first.ptz");
  EXPECT_EQ((std::vector<int>{0x10}), Command(dev, "GO", 0, 0));
  const std::string pelco = actitest::WriteScript(m_root, "pelco.ptz", actitest::PelcoD());
  EXPECT_TRUE(dev->CreateDeviceByFile(pelco.c_str(), "10.0.0.2", "admin", "secret", SerialPort, 3));
  // Only the new script answers, with the new address and checksum rule.
  EXPECT_TRUE(Command(dev, "GO", 0, 0).empty());
  EXPECT_EQ((std::vector<int>{0xFF, 0x03, 0x00, 0x04, 0x20, 0x00, 0x27}), Command(dev, "PANLEFT", 1, 0));
  // A missing or empty script fails and leaves nothing to answer.
  EXPECT_FALSE(
      dev->CreateDeviceByFile("/etc/ACTiPTZProtocol/absent.ptz", "10.0.0.2", "admin", "secret", SerialPort, 3));
  EXPECT_TRUE(Command(dev, "PANLEFT", 1, 0).empty());
  const std::string empty = actitest::WriteScript(m_root, "empty.ptz", "");
  EXPECT_FALSE(dev->CreateDeviceByFile(empty.c_str(), "10.0.0.2", "admin", "secret", SerialPort, 3));
  // Built-in scripts are not available; the device keeps what it has.
  EXPECT_TRUE(dev->CreateDeviceByFile(pelco.c_str(), "10.0.0.2", "admin", "secret", SerialPort, 1));
  const BYTE builtIn[] = {'G', 'O'};
  EXPECT_FALSE(dev->CreateDeviceByRS(nullptr, "10.0.0.2", "admin", "secret", SerialPort, 1, "Pelco", "Pelco-D"));
  EXPECT_FALSE(dev->CreateDeviceByRS(builtIn, "10.0.0.2", "admin", "secret", SerialPort, 1, "Pelco", "Pelco-D"));
  EXPECT_EQ(7u, Command(dev, "PANLEFT", 1, 0).size());
  // Nor are the sending steps and the record-only opening.
  DWORD length = 5;
  EXPECT_EQ(nullptr, dev->Post("PANLEFT", 1, 0, length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(nullptr, dev->GetURL("PANLEFT", 1, 0));
  EXPECT_FALSE(dev->SendURL("http://10.0.0.2/"));
  EXPECT_EQ(nullptr, dev->Enumerate(PTZ_ENUM_COMMAND, length));
  EXPECT_FALSE(PTZGetURL(dev, "PANLEFT", 1, 0));
  PTZInfo info{};
  EXPECT_EQ(nullptr, PTZOpenInterface(&info));
}

TEST(ACTiPTZOperations, NamesHandedToThePostStep) {
  struct Case {
    PTZOperation operation;
    int command;
    const char* last;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {PTZOperation::Move, PTZ_MOVE_LEFT, nullptr, {"PANLEFT"}},
      {PTZOperation::Move, PTZ_MOVE_STOP, "PANLEFT", {"PANLEFT", "PANTILTSTOP"}},
      {PTZOperation::Move, PTZ_MOVE_STOP, "", {"PANTILTSTOP"}},
      {PTZOperation::Move, PTZ_MOVE_HOME, nullptr, {"PANTILTHOME"}},
      {PTZOperation::Move, PTZ_ZOOM_IN, nullptr, {}},
      {PTZOperation::Pantilt, PTZ_MOVE_LEFT, nullptr, {"PANTILT"}},
      {PTZOperation::BLC, PTZ_BLC_OFF, nullptr, {"BLC"}},
      {PTZOperation::DayNight, PTZ_DAYNIGHT_OFF, nullptr, {"DAYNIGHT", "DAYNIGHTAUTO"}},
      {PTZOperation::DayNight, PTZ_DAYNIGHT_AUTO_OFF, nullptr, {"DAYNIGHTAUTO"}},
      {PTZOperation::Preset, PTZ_PRESET_GOTO, nullptr, {"PRESETGOTO"}},
      {PTZOperation::Iris, PTZ_IRIS_STOP, nullptr, {"IRIS"}},
      {PTZOperation::Focus, PTZ_FOCUS_STOP, "FOCUSIN", {"FOCUSIN", "FOCUS"}},
      {PTZOperation::OSD, PTZ_OSD_ENTER, nullptr, {"OSDENTER", "PANTILTSTOP"}},
      {PTZOperation::OSD, PTZ_OSD_STOP, nullptr, {}},
      {PTZOperation::Zoom, PTZ_ZOOM_STOP, "ZOOMOUT", {"ZOOMSTOP", "ZOOMOUT"}},
      {PTZOperation::Zoom, PTZ_ZOOM_STOP, "PANLEFT", {"ZOOMSTOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(c.names, PTZOperationCommands(c.operation, c.command, c.last));
  }
}

TEST_F(ACTiScriptTest, OperationsSendNothingAndAnswerZero) {
  cPTZ* dev = Open(actitest::PelcoD());
  ASSERT_FALSE(Command(dev, "PANLEFT", 1, 0).empty());
  for (auto op : {PTZMove, PTZPantilt, PTZBLC, PTZDayNight, PTZPreset, PTZIris, PTZFocus, PTZOSD, PTZZoom}) {
    EXPECT_EQ(0, op(dev, PTZ_MOVE_STOP, 1, 0));
    EXPECT_EQ(0, op(nullptr, PTZ_ZOOM_STOP, 1, 0));
  }
  // Nothing was looked up on the device's behalf.
  EXPECT_STREQ("PANLEFT", dev->GetLastCommand());
}

TEST(ACTiPTZUrl, SerialCommandAddress) {
  EXPECT_STREQ("http://10.0.0.2/cgi-bin/mpeg4?USER=admin&PWD=a%26b%20c&SERIAL_HEX=FF010004200025",
               GetURLCommand("10.0.0.2", "admin", "a&b c", "FF010004200025"));
  EXPECT_STREQ("http://cam:8080/cgi-bin/mpeg4?USER=&PWD=&SERIAL_HEX=", GetURLCommand("cam:8080", "", "", ""));
  for (const char* host : {"", "10.0.0.2/x?", "a@b", "a b", "host#", "a\r\n"}) {
    EXPECT_EQ(nullptr, GetURLCommand(host, "admin", "pw", "FF")) << host;
  }
  EXPECT_EQ(nullptr, GetURLCommand(nullptr, "admin", "pw", "FF"));
  EXPECT_EQ(nullptr, GetURLCommand("10.0.0.2", nullptr, "pw", "FF"));
  // Too long for its buffer: refused, not cut.
  EXPECT_EQ(nullptr, GetURLCommand("10.0.0.2", "admin", "pw", std::string(1000, 'F').c_str()));
  EXPECT_NE(nullptr, GetURLCommand("10.0.0.2", "admin", "pw", std::string(900, 'F').c_str()));
}

}  // namespace
