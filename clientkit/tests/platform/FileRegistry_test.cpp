#include "clientkit/platform/FileRegistry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "clientkit/platform/PlatformSettings.h"
#include "support/ClientTestRoot.h"

using namespace clientkit;

namespace {

const char kKey[] = "Software\\Vigil\\Vistel\\Arrangement";

// Runs fn in a child process; its result is the child's exit status.
int InChild(const std::function<bool()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) _exit(fn() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(FileRegistry, ValuesRoundTripAcrossProcesses) {
  const std::string blob("\x00\x01\xff\n[=]%", 8);
  ASSERT_EQ(InChild([&] {
              return CFileRegistry::SetString(RegHive::CurrentUser, kKey, "Name", "Lobby \xe2\x82\xac") &&
                     CFileRegistry::SetDword(RegHive::CurrentUser, kKey, "ViewType", 0x12345678) &&
                     CFileRegistry::SetValue(RegHive::CurrentUser, kKey, "Blob", REG_BINARY, blob);
            }),
            0);
  std::string text;
  DWORD dw = 0;
  DWORD type = 0;
  std::string data;
  // Names match without regard to case, as on Windows.
  EXPECT_TRUE(CFileRegistry::QueryString(RegHive::CurrentUser, "SOFTWARE\\vigil\\VISTEL\\arrangement", "name", text));
  EXPECT_EQ(text, "Lobby \xe2\x82\xac");
  EXPECT_TRUE(CFileRegistry::QueryDword(RegHive::CurrentUser, kKey, "ViewType", dw));
  EXPECT_EQ(dw, 0x12345678u);
  EXPECT_TRUE(CFileRegistry::QueryValue(RegHive::CurrentUser, kKey, "Blob", type, data));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, blob);

  // And back: a change made here is seen by the next process.
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::CurrentUser, kKey, "ViewType", 9));
  ASSERT_TRUE(CFileRegistry::DeleteValue(RegHive::CurrentUser, kKey, "Blob"));
  EXPECT_EQ(InChild([&] {
              DWORD v = 0;
              std::string d;
              DWORD t = 0;
              return CFileRegistry::QueryDword(RegHive::CurrentUser, kKey, "ViewType", v) && v == 9 &&
                     !CFileRegistry::QueryValue(RegHive::CurrentUser, kKey, "Blob", t, d);
            }),
            0);
}

TEST(FileRegistry, ConcurrentWritersLoseNothing) {
  std::vector<pid_t> kids;
  for (int p = 0; p < 4; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < 20; ++i) {
        ok = ok && CFileRegistry::SetDword(RegHive::CurrentUser, "Software\\T",
                                           "p" + std::to_string(p) + "_" + std::to_string(i), static_cast<DWORD>(i));
      }
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(CFileRegistry::ValueNames(RegHive::CurrentUser, "Software\\T").size(), 80u);
}

TEST(FileRegistry, WrongTypesAndUnterminatedTextsLeaveTheOutputAlone) {
  ASSERT_TRUE(CFileRegistry::SetValue(RegHive::CurrentUser, kKey, "Raw", REG_SZ, "no end"));
  ASSERT_TRUE(CFileRegistry::SetString(RegHive::CurrentUser, kKey, "Text", "x"));
  ASSERT_TRUE(CFileRegistry::SetValue(RegHive::CurrentUser, kKey, "Short", REG_DWORD, "ab"));
  std::string text = "kept";
  DWORD dw = 77;
  EXPECT_FALSE(CFileRegistry::QueryString(RegHive::CurrentUser, kKey, "Raw", text));
  EXPECT_FALSE(CFileRegistry::QueryString(RegHive::CurrentUser, kKey, "Missing", text));
  EXPECT_FALSE(CFileRegistry::QueryString(RegHive::CurrentUser, "Software\\None", "Text", text));
  EXPECT_FALSE(CFileRegistry::QueryDword(RegHive::CurrentUser, kKey, "Text", dw));
  EXPECT_FALSE(CFileRegistry::QueryDword(RegHive::CurrentUser, kKey, "Short", dw));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(dw, 77u);
}

TEST(FileRegistry, KeysNestAndDeleteWithWhatIsBelow) {
  // The hive is the process's: keys other tests left must not count here.
  CFileRegistry::DeleteKey(RegHive::CurrentUser, "Software\\Vigil");
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::CurrentUser, "Software\\Vigil\\Vistel\\OSD", "Size", 1));
  ASSERT_TRUE(CFileRegistry::CreateKey(RegHive::CurrentUser, "Software\\Vigil\\Vistel\\General"));
  ASSERT_TRUE(CFileRegistry::CreateKey(RegHive::CurrentUser, "Software\\Vigil\\Replon"));
  EXPECT_EQ(CFileRegistry::SubKeys(RegHive::CurrentUser, "Software\\Vigil"),
            (std::vector<std::string>{"Vistel", "Replon"}));
  EXPECT_EQ(CFileRegistry::SubKeys(RegHive::CurrentUser, "software\\vigil\\vistel"),
            (std::vector<std::string>{"OSD", "General"}));
  EXPECT_TRUE(CFileRegistry::DeleteKey(RegHive::CurrentUser, "Software\\Vigil\\Vistel"));
  EXPECT_FALSE(CFileRegistry::KeyExists(RegHive::CurrentUser, "Software\\Vigil\\Vistel\\OSD"));
  EXPECT_TRUE(CFileRegistry::KeyExists(RegHive::CurrentUser, "Software\\Vigil\\Replon"));
  // A key whose name only begins like the deleted one stays.
  ASSERT_TRUE(CFileRegistry::CreateKey(RegHive::CurrentUser, "Software\\Vigil\\ReplonX"));
  EXPECT_TRUE(CFileRegistry::DeleteKey(RegHive::CurrentUser, "Software\\Vigil\\Replon"));
  EXPECT_TRUE(CFileRegistry::KeyExists(RegHive::CurrentUser, "Software\\Vigil\\ReplonX"));
}

TEST(FileRegistry, HivesLieWhereTheSettingsSay) {
  clienttest::CClientTestRoot root;
  PlatformSettings s = GetPlatformSettings();
  s.developerName = "Acme";
  s.machineRegistryDir = root.Dir() + "/machine";
  SetPlatformSettings(s);
  EXPECT_EQ(CFileRegistry::HivePath(RegHive::CurrentUser), root.Dir() + "/config/Acme/registry");
  EXPECT_EQ(CFileRegistry::HivePath(RegHive::LocalMachine), root.Dir() + "/machine/registry");
  ASSERT_TRUE(CFileRegistry::SetDword(RegHive::LocalMachine, "SOFTWARE\\Acme", "LangID", 9));
  DWORD v = 0;
  EXPECT_FALSE(CFileRegistry::QueryDword(RegHive::CurrentUser, "SOFTWARE\\Acme", "LangID", v));
  EXPECT_TRUE(CFileRegistry::QueryDword(RegHive::LocalMachine, "SOFTWARE\\Acme", "LangID", v));
  EXPECT_EQ(v, 9u);
  // A damaged line costs only itself.
  { std::ofstream(CFileRegistry::HivePath(RegHive::LocalMachine), std::ios::app) << "Broken=4:zz\nOther=4:05000000\n"; }
  EXPECT_TRUE(CFileRegistry::QueryDword(RegHive::LocalMachine, "SOFTWARE\\Acme", "Other", v));
  EXPECT_EQ(v, 5u);
  EXPECT_FALSE(CFileRegistry::QueryDword(RegHive::LocalMachine, "SOFTWARE\\Acme", "Broken", v));
}
