// The cookie and PHP-session parsers and the result-file filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cgi/CgiSession.h"

namespace {

std::string SessionId(const char* cookie) {
  char* id = getPHPSessionID(cookie);
  std::string s = id ? id : "(null)";
  free(id);
  return s;
}

TEST(CgiSession, SessionIdFromCookie) {
  struct Case {
    const char* cookie;
    const char* id;
  } cases[] = {
      {"PHPSESSID= abc123;", "abc123"}, {"lang=en; PHPSESSID=xyz; other=1", "xyz"},
      {"PHPSESSID=abc123", "(null)"},  // no ';' after it
      {"PHPSESSID abc;", "(null)"},    // no '='
      {"SID=abc;", "(null)"},           {"PHPSESSID=;", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.id, SessionId(c.cookie)) << c.cookie;
  EXPECT_EQ("(null)", SessionId(nullptr));
  char text[] = "PHPSESSID=a;";
  EXPECT_TRUE(ParseCookie(text, text).empty());
}

TEST(CgiSession, WholeSessionText) {
  char ses[] = "user|s:5:\"alice\";activeTime|i:1234;";
  PHPSesSet set = ParsePHPSes(ses, nullptr);
  ASSERT_EQ(2u, set.size());
  EXPECT_EQ(PHP_SES_TYPE_STRING, set["user"].type);
  EXPECT_STREQ("alice", set["user"].value);
  EXPECT_EQ(5, set["user"].intVal);
  EXPECT_EQ(PHP_SES_TYPE_INT, set["activeTime"].type);
  EXPECT_EQ(1234, set["activeTime"].intVal);
  EXPECT_EQ(nullptr, set["activeTime"].value);

  struct Case {
    std::string text;
    size_t entries;
  } cases[] = {
      {"user|s:5:\"alice\";flag|b:1;", 0},  // an unknown type letter empties all
      {"a|i:1;a|i:2;", 1},                  // the first entry of a name stays
      {"a|s:x:\"v\";b|i:2;", 1},            // an unreadable length is skipped
      {"a|s:50:\"short\";b|i:2;", 0},       // a length past the text is refused
      {"a|s:5\"alice\";", 0},               // no ':' before the text
      {"a|i:7", 1},                         // no ';' after an integer: parsing ends
      {"a|s:5:\"alice\"", 1},               // the closing quote ends the text: kept
      {"a|s:5:\"alice", 0},                 // no closing quote: refused
  };
  for (Case& c : cases) {
    PHPSesSet s = ParsePHPSes(&c.text[0], nullptr);
    EXPECT_EQ(c.entries, s.size()) << c.text;
  }
}

TEST(CgiSession, NamedValue) {
  char name[] = "activeTime";
  char ses[] = "user|s:5:\"alice\";activeTime|i:1234;";
  PHPSesSet set = ParsePHPSes(ses, name);
  ASSERT_EQ(1u, set.size());
  EXPECT_EQ(1234, set.begin()->second.intVal);
  EXPECT_EQ(name, set.begin()->first);

  char user[] = "user";
  set = ParsePHPSes(ses, user);
  ASSERT_EQ(1u, set.size());
  EXPECT_STREQ("alice", set[user].value);
  EXPECT_NE(ses, set[user].value);  // a copy of its own
  free(set[user].value);

  char longer[] = "user|s:99:\"alice\";user|s:3:\"bob\";";
  set = ParsePHPSes(longer, user);  // the overlong one is passed over
  ASSERT_EQ(1u, set.size());
  EXPECT_STREQ("bob", set[user].value);
  free(set[user].value);

  char none[] = "missing";
  EXPECT_TRUE(ParsePHPSes(ses, none).empty());
}

TEST(CgiSession, UpnpResultFilesPicked) {
  struct Case {
    const char* name;
    BOOL picked;
  } cases[] = {{"upnp.123", 1}, {"upnp.0", 1}, {"upnp.x", 0}, {"upnp.", 0}, {"xupnp.1", 0}, {"UPNP.1", 0}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.picked, chkfile(c.name, nullptr)) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    std::string expected = std::string("chkfile for ") + c.name + "\n";
    if (c.picked) expected += std::string("chkfile decide to delete ") + c.name + "\n";
    EXPECT_EQ(expected, err);
  }
}

}  // namespace
