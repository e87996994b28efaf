#include "clientkit/net/HeaderOptions.h"

#include <gtest/gtest.h>

#include <string>

using namespace clientkit;

namespace {

const char kReply[] =
    "QVSP/1.0 200 OK\r\n"
    "CSeq: 17\r\n"
    "Content-Length:   4096\r\n"
    "Edit-EMap: 3\r\n"
    "EMap: 9\r\n"
    "Session: 12AB; timeout=60 ; x\r\n"
    "Scale: 1.5\r\n"
    "Big: 18446744073709551615\r\n"
    "Flag: 2\r\n"
    "Empty:\r\n"
    "Tail:  last words";

}  // namespace

TEST(HeaderOptions, ValuesAreReadAfterTheFirstOccurrenceOfTheKey) {
  struct Case {
    const char* header;
    const char* key;
    bool found;
    std::string value;  // the value as text; "" for a number left at 0
  };
  const Case ints[] = {
      {kReply, "QVSP/1.0", true, "200"}, {kReply, "CSeq:", true, "17"}, {kReply, "Content-Length:", true, "4096"},
      {kReply, "EMap:", true, "3"},  // "Edit-EMap:" comes first and matches too
      {kReply, "Empty:", false, "0"},    {"Key:", "Key:", false, "0"},  {kReply, "Missing:", false, "untouched"},
  };
  for (const Case& c : ints) {
    int v = -7;
    EXPECT_EQ(GetOptionAsInt(c.header, c.key, v), c.found) << c.key;
    EXPECT_EQ(c.value == "untouched" ? v == -7 : std::to_string(v) == c.value, true) << c.key;
  }

  unsigned long long big = 0;
  EXPECT_TRUE(GetOptionAsUINT64(kReply, "Big:", big));
  EXPECT_EQ(big, 18446744073709551615ull);
  float scale = 0;
  EXPECT_TRUE(GetOptionAsFloat(kReply, "Scale:", scale));
  EXPECT_FLOAT_EQ(scale, 1.5f);
  BOOL flag = 0;
  EXPECT_TRUE(GetOptionAsBOOL(kReply, "Flag:", flag));
  EXPECT_EQ(flag, 2);  // stored unchanged
  DWORD len = 0;
  EXPECT_TRUE(GetOptionAsDWORD(kReply, "Content-Length:", len));
  EXPECT_EQ(len, 4096u);

  const struct {
    const char* key;
    bool line;
    bool found;
    const char* value;
  } texts[] = {
      {"Session:", false, true, "12AB"},      {"Session:", true, true, "12AB; timeout=60 ; x"},
      {"Tail:", true, true, "last words"},    {"Tail:", false, true, "last"},
      {"Missing:", true, false, "untouched"},
  };
  for (const auto& t : texts) {
    QvString v = "untouched";
    const bool found = t.line ? GetOptionAsStringLine(kReply, t.key, v) : GetOptionAsString(kReply, t.key, v);
    EXPECT_EQ(found, t.found) << t.key;
    EXPECT_EQ(v, t.value) << t.key;
  }

  const struct {
    const char* key;
    int count;
    bool found;
    const char* value;
  } counted[] = {
      {"Session:", 4, true, "12AB"},        {"Tail:", 10, true, "last words"},
      {"Tail:", 11, false, "untouched"},  // the text ends first
      {"Session:", -1, false, "untouched"}, {"Missing:", 1, false, "untouched"},
  };
  for (const auto& c : counted) {
    QvString v = "untouched";
    EXPECT_EQ(GetOptionAsStringLine(kReply, c.key, v, c.count), c.found) << c.key << c.count;
    EXPECT_EQ(v, c.value) << c.key << c.count;
  }

  const struct {
    const char* url;
    bool ok;
    const char* host;
  } urls[] = {
      {"qvsp://192.168.1.20/live/1", true, "192.168.1.20"},
      {"qvsp://192.168.1.20", true, "192.168.1.20"},
      {"http://nvr.example:8080/cgi-bin/x", true, "nvr.example:8080"},
      {"192.168.1.20/live", false, ""},
  };
  for (const auto& u : urls) {
    QvString host = "old";
    EXPECT_EQ(ParseUrlHost(u.url, host), u.ok) << u.url;
    EXPECT_EQ(host, u.host) << u.url;
  }
}

TEST(ClientText, EraseTailAndLongFormats) {
  QvString s = "value \r\n";
  EXPECT_EQ(s.EraseTail(" \r\n"), 3);
  EXPECT_EQ(s, "value");
  QvString empty;
  EXPECT_EQ(empty.EraseTail(" "), 0);
  QvString big;
  const std::string part(10 * 1024, 'k');
  big.Format("<%s>%d", part.c_str(), 42);
  EXPECT_EQ(big, "<" + part + ">42");
  QvString self = "abc";
  self.Format("%s%s", self.c_str(), self.c_str());  // arguments inside the string
  EXPECT_EQ(self, "abcabc");
}
