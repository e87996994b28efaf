#include "clientkit/platform/CodePage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clientkit/platform/PlatformSettings.h"

using namespace clientkit;

namespace {

// Sets the ANSI code page for the test's lifetime.
class AnsiCodePageScope {
 public:
  explicit AnsiCodePageScope(UINT cp) : m_old(GetPlatformSettings()) {
    PlatformSettings s = m_old;
    s.ansiCodePage = cp;
    SetPlatformSettings(s);
  }
  ~AnsiCodePageScope() { SetPlatformSettings(m_old); }

 private:
  PlatformSettings m_old;
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(CodePage, RoundTripsThroughTheAnsiCodePage) {
  struct Case {
    UINT cp;
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {1252, "Caf\xc3\xa9 \xc3\xb1 \xe2\x82\xac", "Caf\xe9 \xf1 \x80"},
      {936, "\xe4\xb8\xad\xe6\x96\x87 A", "\xd6\xd0\xce\xc4 A"},
      {1251, "\xd0\x9a\xd0\xb0\xd0\xbc", "\xca\xe0\xec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    AnsiCodePageScope cp(c.cp);
    std::string text = c.utf8;
    Utf8ToAnsi(text);
    EXPECT_EQ(text, c.ansi);
    AnsiToUtf8(text);
    EXPECT_EQ(text, c.utf8);
  }
}

TEST(CodePage, TextsThatDoNotConvertOrDoNotFitBecomeEmpty) {
  struct Case {
    const char* what;
    UINT cp;
    bool toAnsi;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"cut UTF-8 sequence", 1252, true, "ab\xc3", ""},
      {"overlong slash", 1252, true, "\xc0\xaf", ""},
      {"surrogate", 1252, true, "\xed\xa0\x80", ""},
      {"bad continuation", 936, true, "\xe4\x28\xad", ""},
      {"127 characters fit", 1252, false, std::string(127, 'a'), std::string(127, 'a')},
      {"128 characters do not", 1252, false, std::string(128, 'a'), ""},
      {"128 to ANSI do not", 1252, true, std::string(128, 'a'), ""},
      {"127 wide characters need 254 bytes", 936, true, Repeat("\xe4\xb8\xad", 127), ""},
      {"63 wide characters fit", 936, true, Repeat("\xe4\xb8\xad", 63), Repeat("\xd6\xd0", 63)},
      {"byte without a character in CP936", 936, false, "\xff", ""},
      {"lead byte without its trail", 936, false, "A\xd6", ""},
      {"character the code page lacks", 1252, true, "x\xe4\xb8\xady", "x?y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsiCodePageScope cp(c.cp);
    std::string text = c.in;
    if (c.toAnsi) {
      Utf8ToAnsi(text);
    } else {
      AnsiToUtf8(text);
    }
    EXPECT_EQ(text, c.out);
  }
}

TEST(CodePage, TheDefaultFollowsTheLocaleLanguage) {
  const char* saved[3] = {getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")};
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  const std::pair<const char*, UINT> cases[] = {
      {"zh_CN.UTF-8", 936},  {"zh_TW.UTF-8", 950}, {"ja_JP.UTF-8", 932},
      {"ru_RU.UTF-8", 1251}, {"pl_PL", 1250},      {"he_IL.UTF-8", 1255},
      {"de_DE.UTF-8", 1252}, {"C.UTF-8", 1252},    {"", 1252},
  };
  for (const auto& [lang, cp] : cases) {
    setenv("LANG", lang, 1);
    EXPECT_EQ(DefaultAnsiCodePage(), cp) << lang;
  }
  setenv("LC_ALL", "ko_KR.UTF-8", 1);
  EXPECT_EQ(DefaultAnsiCodePage(), 949u);  // LC_ALL outranks LANG
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (int i = 0; i < 3; ++i) {
    if (saved[i] != nullptr) {
      setenv(names[i], keep[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

TEST(CodePage, InitLocaleTakesTheEnvironmentsLocaleOrFallsBack) {
  // In child processes: the locale is the process's.
  const std::pair<const char*, const char*> cases[] = {
      {"C.UTF-8", "C.UTF-8"},
      {"xx_NOWHERE.UTF-8", "C.UTF-8"},
  };
  for (const auto& [lang, expected] : cases) {
    const pid_t pid = fork();
    if (pid == 0) {
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("LANG", lang, 1);
      _exit(InitLocale() == expected ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << lang;
  }
}
