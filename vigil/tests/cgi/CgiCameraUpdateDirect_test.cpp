// The camera update handlers called in this process, as no command word
// reaches the older one: what each stores and answers, and the sub-stream
// switch on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "cgi/CgiCameraUpdate.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiStreamSettings.h"
#include "support/FakeDaemon.h"
#include "support/TestRoot.h"

using vigiltest::CFakeDaemon;
using vigiltest::FileExists;
using vigiltest::ReadFile;

namespace {

typedef std::vector<CFakeDaemon::Command> Log;

const char* const kHeaderEnd = "Pragma: no-cache\r\n\r\n";

class CgiCameraUpdateDirectTest : public ::testing::Test {
 protected:
  // The request's variables go with the test: a later test of the same
  // program would otherwise take itself (or the daemon it starts) for a CGI run.
  ~CgiCameraUpdateDirectTest() override {
    unsetenv("REQUEST_METHOD");
    unsetenv("QUERY_STRING");
    CgiResetParamsForTest();
  }

  // The handler's reply to the query, from the end of its header lines on.
  std::string Run(int (*handler)(), const std::string& query) {
    setenv("REQUEST_METHOD", "GET", 1);
    setenv("QUERY_STRING", query.c_str(), 1);
    CgiResetParamsForTest();
    testing::internal::CaptureStdout();
    handler();
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t end = out.find(kHeaderEnd);
    return end == std::string::npos ? out
                                    : out.substr(0, out.find("\r\n")) + "|" + out.substr(end + strlen(kHeaderEnd));
  }
  std::string Etc(const std::string& name) { return m_root.Path("/etc/nvr/" + name); }
  std::vector<std::string> Keys(const std::string& section) {
    CIniFile ini(Etc("camera.ini").c_str(), INI_MODE_RO);
    std::vector<std::string> out;
    for (const CIniFile::Record& r : ini.GetSection(section)) {
      if (!r.Key.empty()) out.push_back(r.Key + "=" + r.Value);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  vigiltest::CTestRoot m_root;
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The older update: fixed fallbacks, bytes cut as bytes, no pins, no
// clean-up, no sub-stream switch, only "RECONN".
TEST_F(CgiCameraUpdateDirectTest, OlderUpdate) {
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  const std::string reply =
      Run(cgi_ipcam_update, "ChannelIndex=2&CameraName=" + Repeat("%C3%A9", 40) +
                                "&HostIP=cam%26co&Port=81&UserName=u&Password=p&ModelName=TC-131&Brand=42"
                                "&CameraChannel=9&Protocol=5&xml=1");
  EXPECT_EQ(
      "Content-Type: application/xml|<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZYLO>\n    <IPCameraUpdate>\n"
      "        <ChannelIndex>2</ChannelIndex>\n        <CameraName>" +
          Repeat("\xC3\xA9", 31) +  // the stored name keeps the cut byte; the reply drops it
          "</CameraName>\n        <HostIP>cam&amp;co</HostIP>\n        <Port>81</Port>\n"
          "        <BrandID>1</BrandID>\n        <ModelName>TC-131</ModelName>\n"
          "        <CameraChannel>1</CameraChannel>\n        <Protocol>1</Protocol>\n"
          "        <UserName>u</UserName>\n        <Password></Password>\n    </IPCameraUpdate>\n</ZYLO>\n",
      reply);
  EXPECT_EQ((std::vector<std::string>{"Brand=1", "CameraName=" + Repeat("\xC3\xA9", 31) + "\xC3", "Channel=1",
                                      "HostIP=cam&co", "Manufacturer=1", "ModelName=TC-131", "Password=p", "Port=81",
                                      "Protocol=1", "UserName=u"}),
            Keys("Camera03"));
  ASSERT_TRUE(daemon.WaitCommands(1, 5000));
  usleep(100 * 1000);
  EXPECT_EQ((Log{{3, "RECONN"}}), daemon.Commands());
  EXPECT_FALSE(FileExists(Etc("dualstreaming.ini")));
  EXPECT_FALSE(FileExists(m_root.Path("/tmp/nvr_backup_conf")));

  EXPECT_EQ(
      "Content-Type: text/html|<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; "
      "charset=ISO-8859-1\">\n</head>\n<body onLoad=\"javescript:document.location.href='/cgi-bin/"
      "ipcam_modify'\"></body>\n</html>\n",
      Run(cgi_ipcam_update, "ChannelIndex=0&Brand=5&ModelName=TC-131"));
  EXPECT_EQ(
      "Content-Type: text/html|<html><head><title>Error</title></head><body><H1>Invalid ChannelIndex</H1>"
      "</body></html>\n",
      Run(cgi_ipcam_update, "ChannelIndex=9&Brand=5&ModelName=TC-131"));
  EXPECT_TRUE(Keys("Camera10").empty());
}

// "update_new" cuts its texts by whole UTF-8 characters.
TEST_F(CgiCameraUpdateDirectTest, NewUpdateCutsWholeCharacters) {
  Run(cgi_ipcam_update_new, "ChannelIndex=0&CameraName=" + Repeat("%C3%A9", 40) + "&xml=1");
  CIniFile ini(Etc("camera.ini").c_str(), INI_MODE_RO);
  EXPECT_EQ(Repeat("\xC3\xA9", 31), ini.GetValue("CameraName", "Camera01"));
}

TEST_F(CgiCameraUpdateDirectTest, SubStreamSwitch) {
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  const struct {
    int channel;
    BOOL result;
  } cases[] = {{0, TRUE}, {8, TRUE}, {9, FALSE}, {10, FALSE}, {-1, FALSE}};
  for (const auto& c : cases) EXPECT_EQ(c.result, Set2ndStreamSetting(c.channel, 1)) << c.channel;
  ASSERT_TRUE(daemon.WaitCommands(2, 5000));
  usleep(100 * 1000);
  EXPECT_EQ((Log{{1, "SSUPDATED"}, {9, "SSUPDATED"}}), daemon.Commands());
  CIniFile ini(Etc("dualstreaming.ini").c_str(), INI_MODE_RO);
  EXPECT_EQ((std::vector<std::string>{"Camera01", "Camera09"}), ini.GetSectionNames());
}

}  // namespace
