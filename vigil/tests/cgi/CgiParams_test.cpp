// Request parameters as getval reads them from the environment and the body.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cgi/CgiParams.h"

namespace {

// One request's environment and body on standard input, restored afterwards.
class Request {
 public:
  Request(const char* method, const char* query, const char* length, const std::string& body = "") {
    Set("REQUEST_METHOD", method);
    Set("QUERY_STRING", query);
    Set("CONTENT_LENGTH", length);
    m_savedIn = dup(0);
    int fds[2];
    if (pipe(fds) == 0) {
      if (!body.empty() && write(fds[1], body.data(), body.size()) < 0) ADD_FAILURE();
      close(fds[1]);
      dup2(fds[0], 0);
      close(fds[0]);
    }
    CgiResetParamsForTest();
  }
  ~Request() {
    dup2(m_savedIn, 0);
    close(m_savedIn);
    for (const char* n : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH"}) unsetenv(n);
    CgiResetParamsForTest();
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  int m_savedIn = -1;
};

std::string Val(const char* name) {
  const char* v = getval(name);
  return v ? v : "(null)";
}

TEST(CgiParams, QueryStringCases) {
  struct Case {
    const char* query;
    int count;
    const char* name;
    const char* value;
  } cases[] = {
      {"cmd=status&cmd=modify", 2, "cmd", "status"},  // the first occurrence wins
      {"a=1&b", 0, "a", "(null)"},                    // a pair without '=' spoils all
      {"a=1&", 0, "a", "(null)"},                     // a trailing '&' too
      {"", 0, "a", "(null)"},
      {"a=1=2", 1, "a", "1=2"},
      {"a=%41", 1, "a", "A"},
      {"a=%2b", 1, "a", "+"},
      {"a=x+y", 1, "a", "x y"},
      {"%61=1", 1, "a", "1"},  // names are unescaped too
      {"a=%4", 0, "a", "(null)"},
      {"a=%zz", 0, "a", "(null)"},
      {"a=1%", 0, "a", "(null)"},
      {"a&b=1", 0, "b", "(null)"},
      {"Cmd=x", 1, "cmd", "(null)"},  // names are case-sensitive
      {"a=", 1, "a", ""},
      {"=1", 1, "", "1"},
  };
  for (const Case& c : cases) {
    Request r("GET", c.query, nullptr);
    EXPECT_EQ(c.count, getvals()) << c.query;
    EXPECT_EQ(c.value, Val(c.name)) << c.query;
  }
  {
    Request r("GET", nullptr, nullptr);
    EXPECT_EQ(0, getvals());
  }
  {
    Request r(nullptr, "cmd=status", nullptr);  // not a web request at all
    EXPECT_EQ("(null)", Val("cmd"));
  }
  {
    Request r("HEAD", "cmd=status", nullptr);  // any method but POST reads the query string
    EXPECT_EQ("status", Val("cmd"));
  }
}

TEST(CgiParams, PostBodies) {
  struct Case {
    const char* query;
    const char* length;
    std::string body;
    const char* name;
    const char* value;
    int count;
  } cases[] = {
      {"cmd=x", "5", "cmd=y", "cmd", "x", 2},  // the query string wins
      {nullptr, "5", "cmd=y", "cmd", "y", 1},
      {"cmd=x", "0", "cmd=y", "cmd", "(null)", 0},      // length 0: nothing, even the query
      {"cmd=x", nullptr, "cmd=y", "cmd", "(null)", 0},  // no length
      {"cmd=x", "", "cmd=y", "cmd", "(null)", 0},
      {"cmd=x", "-5", "cmd=y", "cmd", "(null)", 0},
      {"cmd=x", "5x", "cmd=y", "cmd", "(null)", 0},
      {"cmd=x", "4194305", "cmd=y", "cmd", "(null)", 0},  // above 4 MiB
      {nullptr, "4194304", "cmd=y", "cmd", "y", 1},       // 4 MiB itself is read (up to the body's end)
      {nullptr, "5", "cmd=yes", "cmd", "y", 1},           // no further than the length
      {nullptr, "20", "a=1\ncmd=y", "cmd", "(null)", 1},  // one line only
      {nullptr, "20", "a=1&cmd=y\n", "cmd", "y", 2},      // the line feed dropped
      {nullptr, "9", "cmd=%41%4", "cmd", "(null)", 0},
      {"b=2", "3", "a=1", "b", "2", 2},
  };
  for (const Case& c : cases) {
    Request r("POST", c.query, c.length, c.body);
    EXPECT_EQ(c.count, getvals()) << c.body << " " << (c.length ? c.length : "unset");
    EXPECT_EQ(c.value, Val(c.name)) << c.body << " " << (c.length ? c.length : "unset");
  }
}

TEST(CgiParams, BodyValuesAreTold) {
  Request r("POST", "Authorization=fromquery&cmd=x", "30", "Authorization=frombody");
  EXPECT_STREQ("fromquery", getval("Authorization"));
  EXPECT_STREQ("frombody", getbodyval("Authorization"));
  EXPECT_EQ(nullptr, getbodyval("cmd"));
}

TEST(CgiParams, Unescape) {
  struct Case {
    const char* in;
    const char* out;  // null: refused, text unchanged
  } cases[] = {
      {"%41%62", "Ab"}, {"a+b", "a b"},   {"%2B", "+"}, {"%", nullptr},       {"%4", nullptr},
      {"%g1", nullptr}, {"x%0", nullptr}, {"", ""},     {"%25%32%30", "%20"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    const char* r = httpunescape(&text[0]);
    if (c.out == nullptr) {
      EXPECT_EQ(nullptr, r) << c.in;
      EXPECT_EQ(std::string(c.in), text.c_str()) << c.in;
    } else {
      EXPECT_STREQ(c.out, r) << c.in;
    }
  }
  for (char c : std::string("09afAF")) EXPECT_GE(hextobin(c), 0) << c;
  EXPECT_EQ(15, hextobin('f'));
  EXPECT_EQ(10, hextobin('A'));
  for (char c : std::string("gG/:@`")) EXPECT_EQ(-1, hextobin(c)) << c;
}

}  // namespace
