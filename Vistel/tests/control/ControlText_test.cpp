// The texts the live-view control converts: camera names into character
// references, page addresses into host and port, language words into ids.
#include <gtest/gtest.h>

#include "Vistel/control/ControlText.h"
#include "clientkit/platform/PlatformSettings.h"

using namespace vistel;

// Markup characters become named entities and other non-ASCII characters become hexadecimal
// references of at least four digits: C3 A9 is (3 << 6) | 0x29 = 0xE9, written as 00e9. The byte
// 7F is dropped as well. After a broken sequence only the lead byte goes, so the Z behind C3
// stays.
TEST(ControlText, EncodeXmlCharRefs) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain cam 1", "plain cam 1"},
      {"a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
      {"<\xC3\xA9", "&lt;&#x00e9;"},
      {"\xE2\x82\xAC 5", "&#x20ac; 5"},
      {"\xF0\x9F\x98\x80", "&#x1f600;"},
      // Cut by the end of the text: dropped, nothing past it is read.
      {"ab\xC3", "ab"},
      {"ab\xE2\x82", "ab"},
      {"\xF0\x9F\x98", ""},
      // Bytes that lead no sequence, and a broken one.
      {"x\xFEy\xFFz", "xyz"},
      {"\x7F\x80q", "q"},
      {"\xC3Z", "Z"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    EncodeXmlCharRefs(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(ControlText, DecodeUtf8CharReadsOnlyWhatItIsGiven) {
  // A two-byte lead with one byte available: refused without reading on.
  const unsigned char two[] = {0xC3, 0xA9};
  uint32_t cp = 0;
  int more = 0;
  EXPECT_FALSE(DecodeUtf8Char(two, 1, cp, more));
  ASSERT_TRUE(DecodeUtf8Char(two, 2, cp, more));
  EXPECT_EQ(cp, 0xE9u);
  EXPECT_EQ(more, 1);
  // The old six-byte form is accepted. The lead FC adds no bits and 84 adds 4, shifted by four
  // more groups of six: 4 << 24 = 0x4000000. The last argument returns the bytes that follow the
  // lead, here 5.
  const unsigned char six[] = {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80};
  ASSERT_TRUE(DecodeUtf8Char(six, 6, cp, more));
  EXPECT_EQ(cp, 0x4000000u);
  EXPECT_EQ(more, 5);
  EXPECT_FALSE(DecodeUtf8Char(six, 5, cp, more));
}

TEST(ControlText, StatusCameraTextFromTheAnsiCodePage) {
  // The settings are shared by the process, so the old ones are put back at the end. The checks
  // are EXPECT, not ASSERT, so that a failure still reaches that line.
  clientkit::PlatformSettings saved = clientkit::GetPlatformSettings();
  clientkit::PlatformSettings s = saved;
  s.ansiCodePage = 1252;
  clientkit::SetPlatformSettings(s);
  EXPECT_EQ(StatusCameraText("<\xE9"), "&lt;&#x00e9;");
  // At most 63 characters.
  EXPECT_EQ(StatusCameraText(std::string(80, '\xE9')).size(), 63u * 8);
  clientkit::SetPlatformSettings(saved);
}

// The host must end in a slash, whatever its length. A colon behind that slash is no port, an
// empty or non-numeric port gives 80, and so does https without one. The scheme matches in any
// case, while the host keeps its spelling.
TEST(ControlText, HostFromPageUrl) {
  const struct {
    std::string url;
    bool ok;
    std::string host;
    int port;
  } cases[] = {
      {"http://192.168.1.5:8080/live.htm", true, "192.168.1.5", 8080},
      {"https://192.168.1.6/", true, "192.168.1.6", 80},
      {"file:///C:/x.htm", true, "localhost", 80},
      {"http://192.168.1.7/cgi?t=12:00", true, "192.168.1.7", 80},
      {"HTTP://Rec.Local/x", true, "Rec.Local", 80},
      {"http://192.168.1.8", false, "", 80},
      {"http://rec:/x", true, "rec", 80},
      {"http://rec:abc/x", true, "rec", 80},
      {"ftp://rec/x", false, "", 80},
      {"http://" + std::string(4000, 'h'), false, "", 80},
      {"http://" + std::string(4000, 'h') + "/", true, std::string(4000, 'h'), 80},
  };
  for (const auto& c : cases) {
    // Both outputs start afresh for each case, so a result left by the case before cannot satisfy
    // this one.
    std::string host;
    int port = 80;
    EXPECT_EQ(GetHostFromPageUrl(c.url, host, port), c.ok) << c.url.substr(0, 60);
    EXPECT_EQ(host, c.host) << c.url.substr(0, 60);
    EXPECT_EQ(port, c.port) << c.url.substr(0, 60);
  }
}

// Unknown and empty words give 9, the id of "en". Case can matter: "russian" is found, but
// "Russian" falls back to 9.
TEST(ControlText, LanguageWords) {
  const struct {
    const char* word;
    unsigned id;
  } cases[] = {{"ru", 25},   {"russian", 25}, {"Russian", 9},  {"", 9},         {"zh_tw", 4},
               {"zh_TW", 4}, {"zh_CN", 2052}, {"pt_BR", 1046}, {"pt", 2070},    {"serbian_latin", 2074},
               {"sl", 36},   {"en", 9},       {"EN", 9},       {"hungary", 14}, {"klingon", 9}};
  for (const auto& c : cases) EXPECT_EQ(LanguageIdOf(c.word), c.id) << c.word;
}

TEST(ControlText, SafeHostComponent) {
  for (const char* ok : {"10.0.0.9", "rec.local", "fe80--1"}) EXPECT_TRUE(IsSafeHostComponent(ok)) << ok;
  // The literal is split because b is a hex digit: written together, \x01b would be the single
  // byte 0x1B. Two dots in a row are refused inside a name as well.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b",
                          "a\x01"
                          "b",
                          "a\nb", "x..y"})
    EXPECT_FALSE(IsSafeHostComponent(bad)) << bad;
}
