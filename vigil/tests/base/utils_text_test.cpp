/*
 * Checks the text and conversion helpers with tables of inputs and expected results, mostly at the
 * edges of a buffer or a value range. The helpers that rewrite text in place run through InBuffer,
 * which supplies a buffer of exact size, watches the bytes behind it and returns the text left
 * inside. Other tables preset their outputs with marker values, so that a result left unwritten on
 * failure can be told from one set to a failure value. Two tests reach outside the process: the
 * login token is compared with the base64 command, and the port check faces a real listening
 * socket.
 */
#include "base/utils_text.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "support/TestRoot.h"

namespace {

TEST(IsSafeString, FindsTheTerminatorInRange) {
  // The search stays within size bytes and the first terminator wins: "ab\0cd\0" has length 2.
  // Zero and negative sizes fail. The strings are built with explicit lengths because they hold
  // zero bytes.
  struct Case {
    std::string bytes;  // what the buffer holds
    int size;
    BOOL ok;
    int len;
  } cases[] = {
      {std::string("abc", 3), 3, FALSE, -1},    {std::string("abc\0", 4), 4, TRUE, 3},
      {std::string("\0", 1), 1, TRUE, 0},       {std::string("abc\0", 4), 0, FALSE, -1},
      {std::string("abc\0", 4), -5, FALSE, -1}, {std::string("ab\0cd\0", 6), 6, TRUE, 2},
  };
  for (const Case& c : cases) {
    // The 99 shows that failure really writes -1 and does not merely leave the output alone.
    int len = 99;
    EXPECT_EQ(IsSafeString(c.bytes.data(), c.size, &len), c.ok) << c.size;
    EXPECT_EQ(len, c.len) << c.size;
    EXPECT_EQ(IsSafeString(c.bytes.data(), c.size, nullptr), c.ok);
  }
  int len = 99;
  EXPECT_FALSE(IsSafeString(nullptr, 10, &len));
  EXPECT_EQ(len, -1);
}

TEST(IsSafeString, HeaderEndMustLeaveOneByte) {
  // The reported length includes the blank line: four letters plus CR LF CR LF give 8. That index
  // must still lie inside the range, so size 8 fails and size 9 passes. The byte there need not be
  // zero: in the third call it is "x".
  const char eight[] = {'a', 'b', 'c', 'd', '\r', '\n', '\r', '\n'};
  int len = 0;
  EXPECT_FALSE(IsSafeStringLFLF(eight, 8, &len));
  EXPECT_EQ(len, -1);
  const char nine[] = {'a', 'b', 'c', 'd', '\r', '\n', '\r', '\n', 0};
  EXPECT_TRUE(IsSafeStringLFLF(nine, 9, &len));
  EXPECT_EQ(len, 8);
  EXPECT_TRUE(IsSafeStringLFLF("\r\n\r\nxyz", 8, &len));
  EXPECT_EQ(len, 4);
  EXPECT_FALSE(IsSafeStringLFLF("\r\n\r", 4, &len));
  EXPECT_FALSE(IsSafeStringLFLF(nullptr, 100, &len));
  EXPECT_FALSE(IsSafeStringLFLF(nine, -3, nullptr));
}

// Runs fn on a copy of text in a buffer of bufLen bytes with a guard area
// after it, and checks the guard was not written.
template <typename Fn>
std::string InBuffer(const std::string& text, int bufLen, Fn fn) {
  // The '#' bytes serve as filler and as guard. Text that fills the buffer gets no terminator:
  // "abcdef" in 4 bytes becomes "abcd" followed directly by '#', which imitates unterminated
  // input.
  std::string buffer(static_cast<size_t>(bufLen) + 16, '#');
  memcpy(&buffer[0], text.data(), std::min(text.size(), static_cast<size_t>(bufLen)));
  // With equal sizes this index would already be the first guard byte, so the comparison has to be
  // strict.
  if (text.size() < static_cast<size_t>(bufLen)) buffer[text.size()] = '\0';
  fn(&buffer[0], bufLen);
  EXPECT_EQ(buffer.substr(static_cast<size_t>(bufLen)), std::string(16, '#')) << text;
  // strnlen stops at the buffer's end, so a missing terminator shows up as a length equal to
  // bufLen instead of a read into the guard.
  size_t len = strnlen(buffer.data(), static_cast<size_t>(bufLen));
  EXPECT_LT(len, static_cast<size_t>(bufLen)) << "no terminator inside the buffer: " << text;
  return buffer.substr(0, len);
}

TEST(Escape, XmlEntitiesAndCuts) {
  // Input counts as raw text, so "&amp;" is escaped once more. bufLen includes the terminator:
  // "a&lt;" needs 6 bytes, so with 5 only "a" is left, and with 6 there is no room for the "b".
  // The euro sign likewise fills 4 bytes, and the "&" after it is dropped.
  struct Case {
    std::string in;
    int bufLen;
    std::string want;
  } cases[] = {
      {"a & b < c", 64, "a &amp; b &lt; c"},
      {"&amp;", 64, "&amp;amp;"},
      {"<'\">", 64, "&lt;&apos;&quot;&gt;"},
      {"plain", 6, "plain"},
      // Cut before a piece that does not fit: never half an entity ...
      {"a<b", 5, "a"},
      {"a<b", 6, "a&lt;"},
      // ... nor half a character.
      {"x\xC3\xA9y", 3, "x"},
      {"x\xC3\xA9y", 4, "x\xC3\xA9"},
      {"\xE2\x82\xAC&", 4, "\xE2\x82\xAC"},
      // An unterminated text is read no further than the buffer.
      {"abcdef", 4, "abc"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InBuffer(c.in, c.bufLen, [](char* s, int n) { EXPECT_EQ(escapeXML(s, n), s); }), c.want) << c.in;
  }
  EXPECT_EQ(escapeXML(nullptr, 10), nullptr);
  char keep[] = "a<b";
  // A size of zero leaves no room even for a terminator, so the text must stay untouched.
  escapeXML(keep, 0);
  EXPECT_STREQ(keep, "a<b");
}

TEST(Escape, JsonReplacementIsNotRescanned) {
  // A replacement may contain the escaped character itself, as when a backslash is doubled;
  // scanning the output again would not end. In 4 bytes the first quote of "''" becomes two
  // characters, and the second would need 5 bytes in total. An empty replacement removes the
  // character.
  struct Case {
    std::string in;
    char esc;
    const char* rep;
    int bufLen;
    std::string want;
  } cases[] = {
      {"it's Bob's", '\'', "\\'", 64, "it\\'s Bob\\'s"},
      {"a\\b", '\\', "\\\\", 64, "a\\\\b"},
      {"''", '\'', "\\'", 4, "\\'"},
      {"x'\xC3\xA9", '\'', "", 64, "x\xC3\xA9"},
      {"none", '\'', "\\'", 5, "none"},
  };
  for (const Case& c : cases) {
    auto run = [&](char* s, int n) { EXPECT_EQ(escapeJSON(s, c.esc, c.rep, n), s); };
    EXPECT_EQ(InBuffer(c.in, c.bufLen, run), c.want) << c.in;
  }
  char keep[] = "it's";
  // A null replacement differs from an empty one: the text comes back unchanged.
  EXPECT_EQ(escapeJSON(keep, '\'', nullptr, 10), keep);
  EXPECT_STREQ(keep, "it's");
  EXPECT_EQ(escapeJSON(nullptr, '\'', "x", 10), nullptr);
}

TEST(Utf8Truncate, CutsBeforeAWholeCharacter) {
  // The cut starts at byte len - 1 and moves back over continuation bytes to the start of a
  // character, which is dropped. For "ab\xC3\xA9" and 4 it passes A9 at index 3, stops at C3 and
  // leaves "ab". The split literals are needed because a hex escape would otherwise swallow the
  // following "b" or "d".
  struct Case {
    std::string in;
    int len;
    std::string want;
  } cases[] = {
      {"abcd", 4, "abc"},
      {"abc", 4, "abc"},
      {"ab\xC3\xA9", 4, "ab"},  // two-byte character across the cut
      {"abc\xC3\xA9", 5, "abc"},
      {"a\xE2\x82\xAC", 3, "a"},  // three-byte character
      {"a\xE2\x82\xAC"
       "b",
       5, "a\xE2\x82\xAC"},
      {"abc\x7F"
       "d",
       4, "ab"},                    // 0x7F is passed over like a continuation byte
      {"\x80\x80\x80\x80", 3, ""},  // nothing whole left
      {"abc", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InBuffer(c.in, c.len, [](char* s, int n) { EXPECT_EQ(utf8Truncate(s, n), s); }), c.want) << c.in;
  }
  EXPECT_EQ(utf8Truncate(nullptr, 4), nullptr);
}

TEST(Conversions, IpTextToWord) {
  struct Case {
    const char* text;
    BOOL ok;
    DWORD want;
  } cases[] = {
      {"192.168.0.1", TRUE, 0xC0A80001u},
      {"0.0.0.0", TRUE, 0},
      {"255.255.255.255", TRUE, 0xFFFFFFFFu},
      {"10.1.2.3 trailing", TRUE, 0x0A010203u},
      {"192.168.0.256", FALSE, 0},
      {"192.168.0.", FALSE, 0},
      {"192.168.0", FALSE, 0},
      {"1.2.3.-1", FALSE, 0},
      {"1.2.3.99999999999999999999999", FALSE, 0},
      {"a.b.c.d", FALSE, 0},
      {"", FALSE, 0},
  };
  for (const Case& c : cases) {
    DWORD ip = 0x12345678u;
    EXPECT_EQ(TransIPStrToDWORD(c.text, ip), c.ok) << c.text;
    // A refused text must leave the caller's value as it was.
    EXPECT_EQ(ip, c.ok ? c.want : 0x12345678u) << c.text;
  }
  DWORD ip = 7;
  EXPECT_FALSE(TransIPStrToDWORD(nullptr, ip));
  EXPECT_EQ(ip, 7u);
}

TEST(Conversions, DecimalText) {
  // The longest result, "-2147483648", has 11 characters and fills the array with its terminator.
  // INT_MIN also has no positive counterpart in an int.
  char s[12];
  for (int v : {0, -1, 42, INT_MAX, INT_MIN}) {
    int2str(v, s);
    EXPECT_EQ(std::string(s), std::to_string(v));
  }
}

TEST(Conversions, CameraPinDeviceNumbers) {
  // A camera takes 32 numbers from 60000 upwards, 16 inputs and then 16 outputs. Camera 2, output
  // pin 3 gives 60000 + 64 + 16 + 3 = 60083.
  struct Case {
    int cam, pin;
    BOOL input;
    int device;
  } cases[] = {
      {0, 0, TRUE, 60000}, {0, 15, TRUE, 60015}, {0, 0, FALSE, 60016},  {0, 15, FALSE, 60031},
      {1, 0, TRUE, 60032}, {2, 3, FALSE, 60083}, {8, 15, FALSE, 60287},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDeviceIDFromPin(c.cam, c.pin, c.input), c.device);
    int cam = -1, pin = -1;
    BOOL input = -1;
    // The way back must undo the sum: 83 is two blocks of 32 and 19 left over, and 19 lies in the
    // output half as pin 3.
    GetCamPinFromDeviceID(c.device, cam, pin, input);
    EXPECT_EQ(cam, c.cam) << c.device;
    EXPECT_EQ(pin, c.pin) << c.device;
    EXPECT_EQ(input, c.input) << c.device;
  }
  EXPECT_EQ(GetDaylightSavingTime(), 0);
}

TEST(Conversions, BasicAuthTokenMatchesCoreutils) {
  struct Case {
    std::string user, password;
  } cases[] = {
      {"root", ""},
      {"admin", "admin"},
      {"", "secret"},
      {"a b", "p:w@\xC3\xA9"},
      {std::string(31, 'u'), std::string(31, 'p')},
  };
  for (const Case& c : cases) {
    std::string want;
    // printf adds no newline that would be encoded too, and -w0 stops base64 from wrapping the
    // 84-character token. The single quotes keep the shell off the text, so a table entry must not
    // contain one.
    ASSERT_EQ(vigiltest::RunCommand("printf '%s' '" + c.user + ":" + c.password + "' | base64 -w0", &want), 0);
    char auth[128];
    memset(auth, '#', sizeof(auth));
    EXPECT_TRUE(Build64Auth(c.user.c_str(), c.password.c_str(), auth, sizeof(auth))) << c.user;
    EXPECT_EQ(std::string(auth), want) << c.user;
  }

  // 31 + 31 characters give one 84-character token: it needs 85 bytes.
  std::string user(31, 'u'), password(31, 'p');
  char auth[85];
  EXPECT_TRUE(Build64Auth(user.c_str(), password.c_str(), auth, 85));
  EXPECT_EQ(strlen(auth), 84u);
  // 63 bytes including the colon encode to 21 groups of 4, or 84 characters, which leaves no room
  // for the terminator. The output is then empty, not a partial token.
  EXPECT_FALSE(Build64Auth(user.c_str(), password.c_str(), auth, 84));
  EXPECT_STREQ(auth, "");

  // Both empty: refused, output untouched.
  strcpy(auth, "keep");
  EXPECT_FALSE(Build64Auth("", "", auth, sizeof(auth)));
  EXPECT_STREQ(auth, "keep");

  std::string tooLong(32, 'x');
  // Each part may have up to 31 characters, so 32 is refused on either side.
  EXPECT_FALSE(Build64Auth(tooLong.c_str(), "", auth, sizeof(auth)));
  EXPECT_FALSE(Build64Auth("root", tooLong.c_str(), auth, sizeof(auth)));
  EXPECT_FALSE(Build64Auth(nullptr, "pw", auth, sizeof(auth)));
  EXPECT_FALSE(Build64Auth("root", "pw", nullptr, 10));
}

TEST(Conversions, PortCheckSeesABusyPort) {
  // 0, 65536 and -80 lie outside the range of TCP port numbers.
  EXPECT_FALSE(PortCheck(0));
  EXPECT_FALSE(PortCheck(65536));
  EXPECT_FALSE(PortCheck(-80));
  // A free port (held by the test, not listening) reads free, then taken
  // here by a listener it reads busy.
  const int port = vigiltest::FreeTcpPort();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(PortCheck(port));
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const int on = 1;
  // On Linux a second socket may bind a port that another one holds without listening, provided
  // both set this option.
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  EXPECT_FALSE(PortCheck(port));
  close(fd);
}

}  // namespace
