// vistel-host's viewer and the settings file: the first start imports the
// old machine registry's OSD and general settings into a new file; a later
// start reads the file and leaves the registry alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "HostProcess.h"
#include "Vistel/control/LiveViewerSettings.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/PlatformSettings.h"
#include "support/TempFolder.h"

using controltest::CHostProcess;
namespace ck = clientkit;

namespace {

void RunHostOnce() {
  CHostProcess host;
  ASSERT_TRUE(host.Start({"--param", "IP=127.0.0.1", "--param", "LoginFromParam=0"}));
  // A settings file read at creation reports its layout and login buttons first.
  EXPECT_NE(host.ReadUntil("CreateComplete").find("CreateComplete"), std::string::npos);
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadLine(), R"({"id":1,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(30000, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace

TEST(HostViewerSettings, TheRegistryIsImportedOnceIntoTheSettingsFile) {
  clienttest::CTempFolder machine("vistel-hklm");
  ASSERT_FALSE(machine.Path().empty());
  const std::string rootHive = getenv("VIGIL_CLIENT_HKLM") != nullptr ? getenv("VIGIL_CLIENT_HKLM") : "";
  ::setenv("VIGIL_CLIENT_HKLM", machine.Path().c_str(), 1);
  ck::ResetPlatformSettings();
  const std::string osd = vistel::CLiveViewerModel::RegistryKey("OSD");
  const auto hive = ck::RegHive::LocalMachine;
  ASSERT_TRUE(ck::CFileRegistry::SetDword(hive, osd, "OSDFontSize", 18));
  ASSERT_TRUE(ck::CFileRegistry::SetString(hive, osd, "OSDFontName", "Tahoma"));
  ASSERT_TRUE(
      ck::CFileRegistry::SetDword(hive, vistel::CLiveViewerModel::RegistryKey("General"), "VerticalSynchronize", 1));
  const std::string file = vistel::CLiveViewerSettings::BuildSettingsPath("127.0.0.1", 5150);
  ::remove(file.c_str());

  RunHostOnce();
  auto read = [] {
    vistel::CLiveViewerSettings settings("2.8.0", "127.0.0.1", 5150);
    vistel::OsdSettings o;
    EXPECT_TRUE(settings.LoadOSD(o));
    int audio = -1, sync = -1;
    EXPECT_TRUE(settings.LoadGeneral(audio, sync));
    return std::make_tuple(o.fontSize, o.fontName, sync);
  };
  EXPECT_EQ(read(), std::make_tuple(18, std::string("Tahoma"), 1));

  // The file exists now: a changed registry is not read again.
  ASSERT_TRUE(ck::CFileRegistry::SetDword(hive, osd, "OSDFontSize", 9));
  RunHostOnce();
  EXPECT_EQ(read(), std::make_tuple(18, std::string("Tahoma"), 1));

  ::remove(file.c_str());
  ::setenv("VIGIL_CLIENT_HKLM", rootHive.c_str(), 1);  // the test root's again
  ck::ResetPlatformSettings();
}

// The controller's table lives in the settings file: the first start (no
// controller attached here) stores what it opened with, and a table saved
// there is what a later start opens with, not the old registry's.
TEST(HostViewerSettings, TheJoystickTableIsKeptInTheSettingsFile) {
  clienttest::CTempFolder machine("vistel-hklm");
  ASSERT_FALSE(machine.Path().empty());
  const std::string rootHive = getenv("VIGIL_CLIENT_HKLM") != nullptr ? getenv("VIGIL_CLIENT_HKLM") : "";
  ::setenv("VIGIL_CLIENT_HKLM", machine.Path().c_str(), 1);
  ck::ResetPlatformSettings();
  const std::string file = vistel::CLiveViewerSettings::BuildSettingsPath("127.0.0.1", 5150);
  ::remove(file.c_str());
  auto read = [](std::string& guid, std::vector<std::pair<int, int>>& buttons) {
    vistel::CLiveViewerSettings settings("2.8.0", "127.0.0.1", 5150);
    vistel::JoystickGuid g;
    buttons.clear();
    const bool ok = settings.LoadJoystick(g, buttons);
    guid = vistel::InstanceGuidText(g);
    return ok;
  };

  RunHostOnce();
  std::string guid;
  std::vector<std::pair<int, int>> buttons;
  ASSERT_TRUE(read(guid, buttons)) << "saved at the first start";
  EXPECT_TRUE(buttons.empty()) << "no controller: no buttons";

  vistel::JoystickGuid stick;
  ASSERT_TRUE(vistel::ParseInstanceGuid("{6f1d2b61-d5a0-11cf-bfc7-444553540000}", stick));
  const std::vector<std::pair<int, int>> table = {{13, -1}, {2, 7}, {1, -2}};
  {
    vistel::CLiveViewerSettings settings("2.8.0", "127.0.0.1", 5150);
    ASSERT_TRUE(settings.SaveJoystick(stick, table));
  }
  RunHostOnce();
  ASSERT_TRUE(read(guid, buttons));
  EXPECT_EQ(guid, vistel::InstanceGuidText(stick));
  EXPECT_EQ(buttons, table);

  ::remove(file.c_str());
  ::setenv("VIGIL_CLIENT_HKLM", rootHive.c_str(), 1);  // the test root's again
  ck::ResetPlatformSettings();
}
