// The HTTP client against scripted loopback peers: exact request bytes,
// status and body rules, bounds, time-outs and hostile answers.
#include "base/HttpHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "base/HttpText.h"
#include "base/QvAssert.h"
#include "base/md5.h"
#include "support/TestRoot.h"
#include "NetTestPeer.h"

namespace {

using nettest::CCapturePeer;
using nettest::CScriptPeer;
using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time out of the measurement. The cast cuts to
// whole milliseconds, so 299.9 ms reads as 299, and the lower bounds in the tests below therefore
// sit a little under the time-out they check.
long HttpElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Exposes the common request text so it can be checked for any address.
class CHttpProbe : public CHttpHelper {
 public:
  using CHttpHelper::BuildRequest;
};

// Gives the helper its loopback peer and a receive time-out of 1000 ms. A test that wants another
// address or a shorter time-out has to set it after this call, or this one overwrites it.
void AimHelper(CHttpHelper& http, int port) {
  http.SetAddressPort("127.0.0.1", static_cast<DWORD>(port));
  http.SetRecvTimeout(1000);
}

std::string Port(int port) { return std::to_string(port); }

// Calls BuildRequest without any peer, so nothing is sent. The same helper and string go through
// three builds: settings carry over from one to the next, while the text is compared whole each
// time and so must be replaced, not appended to.
TEST(HttpRequestText, CommonGetInItsFixedOrder) {
  CHttpProbe http;
  QvString req;
  http.BuildRequest(req, "/a.cgi?x=1", "GET", nullptr);
  EXPECT_EQ(req, "GET /a.cgi?x=1 HTTP/1.0\r\n\r\n");

  http.SetAddressPort("10.0.0.5", 80);
  http.SetHTTPVersion(CHttpHelper::HTTP_VERSION_11);
  http.SetSendHost(TRUE);
  http.SetUserPassword("root", "pass");
  http.SetUserAgent("VigilAgent/1");
  // A null target becomes "/" and a null method GET. The extra header text is put in as given, so
  // it has to bring its own CR LF; it lands after User-Agent and before Connection.
  http.BuildRequest(req, nullptr, nullptr, "X-Extra: 1\r\n");
  EXPECT_EQ(req,
            "GET / HTTP/1.1\r\nHost: 10.0.0.5:80\r\nAuthorization: Basic cm9vdDpwYXNz\r\n"
            "User-Agent: VigilAgent/1\r\nX-Extra: 1\r\nConnection: close\r\n\r\n");

  // A version value outside the enumeration falls back to HTTP/1.0, and the Connection line goes
  // away with 1.1. The null agent and the cleared Host flag drop their lines, while the
  // credentials set earlier stay.
  http.SetHTTPVersion(static_cast<CHttpHelper::HTTP_VERSION>(7));
  http.SetUserAgent(nullptr);
  http.SetSendHost(FALSE);
  http.BuildRequest(req, "/b", "GET", nullptr);
  EXPECT_EQ(req, "GET /b HTTP/1.0\r\nAuthorization: Basic cm9vdDpwYXNz\r\n\r\n");
}

TEST(HttpRequestText, CredentialsToBasicText) {
  CHttpProbe http;
  QvString req;
  http.SetUserPassword("", "");  // both empty: nothing changes
  http.BuildRequest(req, "/", "GET", nullptr);
  EXPECT_EQ(req, "GET / HTTP/1.0\r\n\r\n");
  // One empty half is still a pair of credentials: the joined text is then ":pw". Only when both
  // are empty is the call ignored.
  http.SetUserPassword("", "pw");
  http.BuildRequest(req, "/", "GET", nullptr);
  EXPECT_EQ(req, "GET / HTTP/1.0\r\nAuthorization: Basic OnB3\r\n\r\n");
  // Joined texts of 58 to 63 bytes still give one line of Base64.
  for (size_t joined = 58; joined <= 63; ++joined) {
    // "user" and the colon take 5 of the joined bytes, so 58 needs a password of 53. 57 bytes
    // encode to 76 Base64 characters and 58 to 80, which crosses the 76-character line length at
    // which MIME encoders break the text.
    http.SetUserPassword("user", std::string(joined - 5, 'p').c_str());
    http.BuildRequest(req, "/", "GET", nullptr);
    // A line break inside the Base64 text would make this 4 and would split the header in two.
    EXPECT_EQ(std::count(req.begin(), req.end(), '\n'), 3) << joined;  // request line, Basic line, empty line
  }
  // Replaces the text derived from the earlier user and password, and goes into the header without
  // being encoded again.
  http.SetBase64Auth("QUJD");
  http.BuildRequest(req, "/", "GET", nullptr);
  EXPECT_EQ(req, "GET / HTTP/1.0\r\nAuthorization: Basic QUJD\r\n\r\n");
}

// Each case: settings, the operation, the bytes the listener must capture.
struct WireCase {
  // Printed when a comparison fails, since the cases share the same assertion lines.
  const char* name;
  // Runs after AimHelper and before op, so it may override the address or the time-outs.
  std::function<void(CHttpHelper&)> setup;
  std::function<void(CHttpHelper&)> op;
  std::string expected;  // "PORT" stands for the listener's port
};

// Runs each operation against a peer that records the request, then compares the whole text, so an
// extra, missing or reordered byte fails. Return values are ignored here; the status tests below
// cover them.
TEST(HttpRequestText, BytesOnTheWire) {
  char post[] = "a=1";
  char xml[] = "<x/>";
  // ret and buf are shared by the cases through reference captures and merely give the operations
  // somewhere to write; their contents are not looked at.
  QvString ret;
  char buf[2048];
  auto creds = [](CHttpHelper& h) { h.SetUserPassword("u", "p"); };  // dTpw
  auto everything = [](CHttpHelper& h) {
    h.SetUserPassword("u", "p");
    h.SetHTTPVersion(CHttpHelper::HTTP_VERSION_11);
    h.SetSendHost(TRUE);
    h.SetUserAgent("UA");
  };
  // An empty std::function would throw when called, so a case without settings still needs a
  // callable that does nothing.
  auto none = [](CHttpHelper&) {};
  // In the POST and PUT cases a CR LF follows the body that Content-Length does not count: "a=1"
  // is announced as 3 bytes and sent as 5. A null cookie POST body counts as 0 and still gets the
  // CR LF. HttpOperationReadUndefBufLen returns null for the peer's 404, and delete[] of null does
  // nothing.
  const WireCase cases[] = {
      {"plain GET", none, [&](CHttpHelper& h) { h.HttpOperationRead("/a.cgi?x=1", buf, 0); },
       "GET /a.cgi?x=1 HTTP/1.0\r\n\r\n"},
      {"full GET", everything, [&](CHttpHelper& h) { h.HttpOperation("/g", 500); },
       "GET /g HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Basic dTpw\r\nUser-Agent: UA\r\n"
       "Connection: close\r\n\r\n"},
      {"fixed 1.0 GET ignores version, Host and agent", everything,
       [&](CHttpHelper& h) { delete[] h.HttpOperationReadUndefBufLen("/u", 500); },
       "GET /u HTTP/1.0\r\nAuthorization: Basic dTpw\r\n\r\n"},
      {"POST", none, [&](CHttpHelper& h) { h.HttpOperationWrite("/x", post, ret, 500); },
       "POST /x HTTP/1.1\r\nContent-Length: 3\r\nConnection: close\r\n\r\na=1\r\n"},
      {"POST with credentials", creds, [&](CHttpHelper& h) { h.HttpOperationWrite("/x", post, ret, 500); },
       "POST /x HTTP/1.1\r\nAuthorization: Basic dTpw\r\nContent-Length: 3\r\nConnection: close\r\n\r\na=1\r\n"},
      {"POST with Host", [](CHttpHelper& h) { h.SetSendHost(TRUE); },
       [&](CHttpHelper& h) { h.HttpOperationWrite("/x", post, ret, 500); },
       "POST /x HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nContent-Length: 3\r\nConnection: close\r\n\r\na=1\r\n"},
      {"PUT", none, [&](CHttpHelper& h) { h.HttpOperationWritePut("/p", xml, ret, 500); },
       "PUT /p HTTP/1.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\n<x/>\r\n"},
      {"PUT with credentials", creds, [&](CHttpHelper& h) { h.HttpOperationWritePut("/p", xml, ret, 500, 100); },
       "PUT /p HTTP/1.1\r\nAuthorization: Basic dTpw\r\nContent-Type: application/xml; charset=\"UTF-8\"\r\n"
       "Content-Length: 4\r\nConnection: close\r\n\r\n<x/>\r\n"},
      {"cookie POST without cookie", none, [&](CHttpHelper& h) { h.HttpOperationWriteCookie("/c", nullptr, ret, 500); },
       "POST /c HTTP/1.1\r\nContent-Length: 0\r\nCookie: \r\nConnection: close\r\n\r\n\r\n"},
      {"cookie POST with everything",
       [](CHttpHelper& h) {
         // The order of these setters does not decide the order on the wire: the credentials are
         // set before Host, yet the Host line comes out first.
         h.SetUserPassword("u", "p");
         h.SetSendHost(TRUE);
         h.SetCookie("sid=42");
       },
       [&](CHttpHelper& h) { h.HttpOperationWriteCookie("/c", post, ret, 500); },
       "POST /c HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAuthorization: Basic dTpw\r\nContent-Length: 3\r\n"
       "Cookie: sid=42\r\nConnection: close\r\n\r\na=1\r\n"},
      {"Digest challenge request with Host", [](CHttpHelper& h) { h.SetSendHost(TRUE); },
       [&](CHttpHelper& h) { h.HttpOperationDigest("/d", 500); }, "GET /d HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n\r\n"},
  };
  for (const WireCase& c : cases) {
    // A new peer for each case, with a bare 404 that has no body, so the operation ends as soon as
    // the answer is read.
    CCapturePeer peer("HTTP/1.1 404 Not Found\r\n\r\n");
    CHttpHelper http;
    AimHelper(http, peer.Port());
    c.setup(http);
    c.op(http);
    // The port is known only once the peer exists, so it is filled in here. The replacement is
    // case-sensitive and hits every "PORT" in the expected text, so a new case must not use that
    // word for anything else.
    std::string expected = std::regex_replace(c.expected, std::regex("PORT"), Port(peer.Port()));
    EXPECT_EQ(peer.Request(), expected) << c.name;
    EXPECT_FALSE(http.IsOk()) << c.name;  // every operation closes its connection
  }
}

// Works out expected digests straight from the md5 functions rather than through HttpMd5Hex. The
// buffer holds 32 hex digits and the terminator.
std::string Md5HexOf(const std::string& text) {
  md5_state_t st;
  md5_init(&st);
  md5_append(&st, reinterpret_cast<const md5_byte_t*>(text.data()), static_cast<int>(text.size()));
  char hex[33];
  md5_finish_32_Hex(&st, hex);
  return hex;
}

// Plays the whole exchange twice: a request without credentials, the 401 challenge, then the
// authorised request. The response is recomputed from the nonce the client chose, and the two
// rounds show that this nonce changes.
TEST(HttpDigest, AuthorisedRequestCarriesFreshNonceAndAuthQop) {
  const std::string challenge =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n0nce\", "
      "qop=\"auth,auth-int\"\r\nContent-Length: 0\r\n\r\n";
  std::vector<std::string> cnonces;
  for (int round = 0; round < 2; ++round) {
    // The replies are served in order, one for each request: first the challenge, then the page.
    CCapturePeer peer(nettest::Replies{challenge, "HTTP/1.1 200 OK\r\n\r\nsecret page"}, 3000);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    http.SetUserPassword("admin", "pw");
    http.SetHTTPVersion(CHttpHelper::HTTP_VERSION_11);
    char buf[64];
    EXPECT_TRUE(http.HttpOperationDigestRead("/cgi?a=1", buf, sizeof(buf), 500));
    EXPECT_STREQ(buf, "secret page");
    // The match results below hold iterators into reqs[1], so that string must stay alive until
    // the last use of m.
    const std::vector<std::string>& reqs = peer.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    // No Authorization line although credentials are set: the answer needs the realm and nonce,
    // which arrive with the challenge.
    EXPECT_EQ(reqs[0], "GET /cgi?a=1 HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::smatch m;
    // Group 1 is the response and group 2 the client nonce. qop and nc stand without quotes, and
    // the offered list "auth,auth-int" is answered with the single token auth.
    const std::regex shape(
        "GET /cgi\\?a=1 HTTP/1\\.1\r\nAuthorization: Digest username=\"admin\", realm=\"cam\", nonce=\"n0nce\", "
        "uri=\"/cgi\\?a=1\", response=\"([0-9a-f]{32})\", qop=auth, nc=00000001, cnonce=\"([0-9a-f]{16})\"\r\n"
        "Connection: close\r\n\r\n");
    // This has to be an ASSERT, because the groups read below exist only after a match.
    ASSERT_TRUE(std::regex_match(reqs[1], m, shape)) << reqs[1];
    std::string ha1 = Md5HexOf("admin:cam:pw"), ha2 = Md5HexOf("GET:/cgi?a=1");
    // The digest covers HA1, the nonce, the count, the client nonce, the qop and HA2 joined by
    // colons. HA1 is taken over user, realm and password, HA2 over method and target.
    EXPECT_EQ(m[1].str(), Md5HexOf(ha1 + ":n0nce:00000001:" + m[2].str() + ":auth:" + ha2));
    cnonces.push_back(m[2].str());
  }
  EXPECT_NE(cnonces[0], cnonces[1]);
}

// Checks the digest against a published result with a fixed client nonce. The two heads differ in
// parameter order, in the offered qop list and in having opaque, yet must give the same response,
// as neither order nor opaque enters the hash.
TEST(HttpDigest, ResponseOfTheRfcExample) {
  char realm[256], nonce[256], qop[256], out[33] = "untouched";
  char nc[] = "00000001", cnonce[] = "0a4f113b", method[] = "GET";
  const char* heads[] = {
      // RFC 2617 3.5's own challenge offers "auth,auth-int": answered with auth.
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"testrealm@host.com\", "
      "qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n\r\n",
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"\r\n\r\n",
  };
  for (const char* head : heads) {
    // Cleared on each pass, so the second head cannot succeed on the response left by the first.
    memset(out, 0, sizeof(out));
    EXPECT_TRUE(CHttpHelper::GenerateResponseToServer("Mufasa", "Circle Of Life", head, realm, nonce, nc, cnonce, qop,
                                                      "/dir/index.html", method, out));
    EXPECT_STREQ(out, "6629fae49393a05397450978507c4ef1");
    EXPECT_STREQ(realm, "testrealm@host.com");
    // The field holds the token that was chosen, not the list offered: "auth,auth-int" comes back
    // as "auth".
    EXPECT_STREQ(qop, "auth");
  }
}

// The HTTP and the RTSP clients read a challenge's qop list through this one test.
TEST(HttpDigest, QopListTokens) {
  struct Case {
    const char* list;
    bool hasAuth;
  };
  // Tokens are split at commas, stripped of blanks and compared whole without regard to case. "
  // auth-int , auth " therefore matches on its second token, while "auth-int" and "authx" do not
  // match merely by starting with auth.
  const Case cases[] = {
      {"auth", true},   {"auth,auth-int", true}, {" auth-int , auth ", true},
      {"AUTH", true},   {"auth-int", false},     {"", false},
      {"authx", false}, {",,", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpListHasToken(c.list, "auth"), c.hasAuth) << '"' << c.list << '"';
  // A null list is allowed and holds no token.
  EXPECT_FALSE(HttpListHasToken(nullptr, "auth"));
  EXPECT_EQ(HttpMd5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  QvString a = HttpNewClientNonce(), b = HttpNewClientNonce();
  // The same 16 characters that the request patterns in this suite expect for cnonce.
  EXPECT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
}

TEST(HttpDigest, UnusableChallengesGiveFalseWithoutTouchingTheResponse) {
  std::string longRealm(256, 'r');
  const char* cases[] = {
      "WWW-Authenticate: Digest realm=\"x\", nonce=\"n\", qop=\"auth-int\"\r\n\r\n",  // no auth offered
      "WWW-Authenticate: Digest realm=\"x\", nonce=\"n\"\r\n\r\n",                    // no qop
      "WWW-Authenticate: Digest realm=\"unterminated, nonce=n, qop=auth\r\n\r\n",     // no closing quote
      "WWW-Authenticate: Digest realm=x, nonce=\"n\", qop=\"auth\"\r\n\r\n",          // unquoted
  };
  char nc[] = "00000001", cnonce[] = "0123456789abcdef", method[] = "GET";
  for (const char* head : cases) {
    // New buffers for each case. The marker in out shows whether a failing call wrote to it.
    char realm[256] = {}, nonce[256] = {}, qop[256] = {}, out[33] = "untouched";
    EXPECT_FALSE(CHttpHelper::GenerateResponseToServer("u", "p", head, realm, nonce, nc, cnonce, qop, "/", method, out))
        << head;
    EXPECT_STREQ(out, "untouched") << head;
  }
  // 255 characters fit the 256-byte field; 256 do not, and nothing is copied.
  for (size_t len : {255u, 256u}) {
    // The head starts directly with the header line: the challenge is found without a status line
    // before it.
    std::string head =
        "WWW-Authenticate: Digest realm=\"" + std::string(len, 'r') + "\", nonce=\"n\", qop=\"auth\"\r\n\r\n";
    // Wider than the 256-byte field on purpose. The limit must come from the function, and a
    // wrongly copied 256-character value would still fit here and show up in the strlen check.
    char realm[300] = {}, nonce[256] = {}, qop[256] = {}, out[33] = {};
    BOOL ok =
        CHttpHelper::GenerateResponseToServer("u", "p", head.c_str(), realm, nonce, nc, cnonce, qop, "/", method, out);
    EXPECT_EQ(ok, len == 255 ? TRUE : FALSE);
    EXPECT_EQ(strlen(realm), len == 255 ? 255u : 0u);
  }
}

// Only the Digest challenge's own parameters count, matched by whole name;
// quoted values lose their backslash escapes.
TEST(HttpDigest, ChallengeParametersAreReadByNameFromTheChallengeOnly) {
  // The decoys in order: a cnonce whose name ends in nonce, parameters in an unrelated header, a
  // Basic challenge ahead of a lower-case Digest one, no challenge at all, a nonce that appears
  // only after the empty line and so belongs to the body, and escaped characters in a realm.
  const struct {
    const char* head;
    // Where this is false, realm and nonce are placeholders and are not compared.
    bool ok;
    const char* realm;
    const char* nonce;
  } cases[] = {
      {"HTTP/1.1 401 X\r\nWWW-Authenticate: Digest realm=\"r\", cnonce=\"evil\", nonce=\"n\", qop=\"auth\"\r\n\r\n",
       true, "r", "n"},
      {"HTTP/1.1 401 X\r\nX-Note: nonce=\"fake\", realm=\"fake\"\r\n"
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n\r\n",
       true, "r", "n"},
      {"HTTP/1.1 401 X\r\nWWW-Authenticate: Basic realm=\"b\"\r\n"
       "www-authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n\r\n",
       true, "r", "n"},
      {"HTTP/1.1 401 X\r\nX-Note: realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n\r\n", false, "", ""},
      {"HTTP/1.1 401 X\r\nWWW-Authenticate: Digest realm=\"r\", qop=\"auth\"\r\n\r\nnonce=\"body\"", false, "", ""},
      {"HTTP/1.1 401 X\r\nWWW-Authenticate: Digest realm=\"a\\\"b\\\\c\", nonce=\"n\", qop=\"auth\"\r\n\r\n", true,
       "a\"b\\c", "n"},
  };
  char nc[] = "00000001", cnonce[] = "0123456789abcdef", method[] = "GET";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    char realm[256] = {}, nonce[256] = {}, qop[256] = {}, out[33] = {};
    EXPECT_EQ(CHttpHelper::GenerateResponseToServer("u", "p", c.head, realm, nonce, nc, cnonce, qop, "/", method, out),
              c.ok ? TRUE : FALSE);
    if (!c.ok) continue;
    EXPECT_STREQ(c.realm, realm);
    EXPECT_STREQ(c.nonce, nonce);
  }
}

// Values written back into the quotes of the answer are escaped again, so a
// quote in a realm can neither end the value early nor add parameters.
TEST(HttpDigest, QuotesInValuesAreEscapedInTheAnswer) {
  // The realm travels as a\"b, is held as a"b and goes back as a\"b. The nonce travels as n\\1, is
  // held as n\1 and goes back as n\\1.
  CCapturePeer peer(nettest::Replies{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"a\\\"b\", "
                                     "nonce=\"n\\\\1\", qop=\"auth\"\r\n\r\n",
                                     "HTTP/1.1 200 OK\r\n\r\n"},
                    3000);
  CHttpHelper http;
  AimHelper(http, peer.Port());
  http.SetUserPassword("ad\"min", "pw");
  EXPECT_TRUE(http.HttpOperationDigest("/", 500));
  ASSERT_EQ(peer.Requests().size(), 2u);
  std::smatch m;
  // The pattern is escaped twice, for C++ and for the regular expression. The eight backslashes in
  // the nonce become four in the pattern and match two on the wire.
  const std::regex shape(
      "GET / HTTP/1\\.0\r\nAuthorization: Digest username=\"ad\\\\\"min\", realm=\"a\\\\\"b\", "
      "nonce=\"n\\\\\\\\1\", uri=\"/\", response=\"([0-9a-f]{32})\", qop=auth, nc=00000001, "
      "cnonce=\"([0-9a-f]{16})\"\r\n\r\n");
  ASSERT_TRUE(std::regex_match(peer.Requests()[1], m, shape)) << peer.Requests()[1];
  // The hash takes the unescaped values, so it uses a"b and n\1 although the header carries the
  // escaped forms. Hashing the header text would give another response.
  const std::string ha1 = Md5HexOf("ad\"min:a\"b:pw"), ha2 = Md5HexOf("GET:/");
  EXPECT_EQ(m[1].str(), Md5HexOf(ha1 + ":n\\1:00000001:" + m[2].str() + ":auth:" + ha2));
}

// Makes one field at a time too long and keeps the other two valid. The second reply is there so
// that a second request, if one were made, would be answered and counted.
TEST(HttpDigest, OverLongChallengeFailsBeforeTheSecondRequest) {
  for (const char* field : {"realm", "nonce", "qop"}) {
    std::string values[3] = {"\"r\"", "\"n\"", "\"auth\""};
    int which = std::string(field) == "realm" ? 0 : std::string(field) == "nonce" ? 1 : 2;
    // 300 characters exceed the 255 that fit a field together with the terminator.
    values[which] = "\"" + std::string(300, 'a') + "\"";
    std::string head = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=" + values[0] +
                       ", nonce=" + values[1] + ", qop=" + values[2] + "\r\n\r\n";
    CCapturePeer peer(nettest::Replies{head, "HTTP/1.1 200 OK\r\n\r\n"}, 400);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    http.SetUserPassword("u", "p");
    EXPECT_FALSE(http.HttpOperationDigest("/", 500)) << field;
    EXPECT_EQ(peer.Requests().size(), 1u) << field;
  }
}

// Unlike an over-long field, a challenge that offers no auth does not stop the exchange. The
// second request goes out with an empty response and the offered qop, and it is the second 401
// that makes the operation fail.
TEST(HttpDigest, ChallengeWithoutAuthStillAsksAndTheRefusalFails) {
  CCapturePeer peer(nettest::Replies{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"x\", nonce=\"n\", "
                                     "qop=\"auth-int\"\r\n\r\n",
                                     "HTTP/1.1 401 Unauthorized\r\n\r\n"},
                    3000);
  CHttpHelper http;
  AimHelper(http, peer.Port());
  http.SetUserPassword("u", "p");
  EXPECT_FALSE(http.HttpOperationDigest("/", 500));
  ASSERT_EQ(peer.Requests().size(), 2u);
  EXPECT_NE(peer.Requests()[1].find("response=\"\", qop=auth-int, nc=00000001"), std::string::npos)
      << peer.Requests()[1];
}

// Each case: the peer's answer, the operation, whether it succeeds and what
// the caller then holds.
struct StatusCase {
  const char* reply;
  int op;  // 0 HttpOperation, 1 HttpOperationRead (sized 2048), 2 respCode form
  bool ok;
  // Compared for a successful read only; op 0 has no buffer, and after a failed read the buffer
  // must be unchanged.
  const char* body;
  // Compared for op 2 only; the 0 in the other cases is a filler.
  int code;
};

TEST(HttpStatus, StatusLineRules) {
  // HttpOperation accepts a 204, while HttpOperationRead wants a 200. The form with a code
  // succeeds for any status it can parse, so a 401 gives its body and 401, and "abc" fails with
  // the code at -1. A head may end in bare LFs, HTTP/2.0 is refused, and a chunked body is handed
  // over with its chunk sizes still in it.
  const StatusCase cases[] = {
      {"HTTP/1.1 204 No Content\r\n\r\n", 0, true, "", 0},
      {"HTTP/1.1 204 No Content\r\n\r\n", 1, false, "", 0},
      {"HTTP/1.1 200\r\n\r\n", 0, true, "", 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, true, "hello", 0},
      {"HTTP/1.0 200 Document follows\n\nbody", 1, true, "body", 0},
      {"HTTP/2.0 200 OK\r\n\r\nx", 1, false, "", 0},
      {"HTTP/1.1 404 Not Found\r\n\r\nx", 0, false, "", 0},
      {"HTTP/1.1 404 Not Found\r\n\r\nx", 1, false, "", 0},
      {"HTTP/1.1 401 Unauthorized\r\n\r\nno entry", 2, true, "no entry", 401},
      {"HTTP/1.1 abc\r\n\r\n", 2, false, "", -1},
      {"HTTP/1.1\r\n\r\n", 0, false, "", 0},  // 11 bytes or less before the end
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 1, true,
       "5\r\nhello\r\n0\r\n\r\n", 0},
  };
  for (const StatusCase& c : cases) {
    CCapturePeer peer(c.reply, 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    char buf[2048];
    // The marker tells an untouched buffer from a written one, and because no zero byte is left in
    // it, the string comparison also proves that the read adds the terminator.
    memset(buf, 'Z', sizeof(buf));
    int code = -1;
    BOOL ok = FALSE;
    if (c.op == 0) ok = http.HttpOperation("/", 500);
    if (c.op == 1) ok = http.HttpOperationRead("/", buf, sizeof(buf), 500);
    if (c.op == 2) ok = http.HttpOperationRead("/", buf, sizeof(buf), 500, code);
    EXPECT_EQ(ok != FALSE, c.ok) << c.reply;
    if (c.ok && c.op != 0) {
      EXPECT_STREQ(buf, c.body) << c.reply;
    }
    if (!c.ok && c.op != 0) {
      EXPECT_EQ(buf[0], 'Z') << c.reply;  // left as given
    }
    if (c.op == 2) {
      EXPECT_EQ(code, c.code) << c.reply;
    }
  }
}

TEST(HttpStatus, HeadLimitAndBodyBound) {
  // The fixed text is 24 bytes, so the filler is 2023 and the first head comes to exactly 2047.
  // The extra "f" in the second block makes 2048, the first size refused.
  std::string filler(2047 - std::string("HTTP/1.1 200 OK\r\nX: \r\n\r\n").size(), 'f');
  {
    CCapturePeer peer("HTTP/1.1 200 OK\r\nX: " + filler + "\r\n\r\n", 3000, 50);  // 2047 bytes
    CHttpHelper http;
    AimHelper(http, peer.Port());
    EXPECT_TRUE(http.HttpOperation("/", 500));
  }
  {
    CCapturePeer peer("HTTP/1.1 200 OK\r\nX: f" + filler + "\r\n\r\n", 3000, 50);  // 2048 bytes
    CHttpHelper http;
    AimHelper(http, peer.Port());
    EXPECT_FALSE(http.HttpOperation("/", 500));
  }
  // A 100-byte buffer takes 99 bytes and the terminator. A body of 100 is refused outright rather
  // than cut, and the buffer keeps its marker.
  for (int bodyLen : {99, 100}) {
    CCapturePeer peer("HTTP/1.1 200 OK\r\n\r\n" + std::string(static_cast<size_t>(bodyLen), 'b'), 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    char buf[100];
    memset(buf, 'Z', sizeof(buf));
    BOOL ok = http.HttpOperationRead("/", buf, 100, 500);
    EXPECT_EQ(ok, bodyLen == 99 ? TRUE : FALSE);
    EXPECT_EQ(buf[0], bodyLen == 99 ? 'b' : 'Z');
  }
}

// A refused status gives null. Otherwise the caller receives a terminated array of the body's size
// and must free it with delete[].
TEST(HttpStatus, UndefinedLengthReadOwnsItsArray) {
  {
    CCapturePeer peer("HTTP/1.1 404 Not Found\r\n\r\ngone", 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    EXPECT_EQ(http.HttpOperationReadUndefBufLen("/", 500), nullptr);
  }
  // Far larger than the 2048-byte bound on the head, so the body must be gathered in a buffer that
  // grows with it.
  std::string big(100000, 'j');
  CCapturePeer peer("HTTP/1.0 200 OK\r\n\r\n" + big, 3000, 50);
  CHttpHelper http;
  AimHelper(http, peer.Port());
  char* got = http.HttpOperationReadUndefBufLen("/snap.jpg", 500);
  ASSERT_NE(got, nullptr);
  // Building the string stops at the first zero byte, so equality also shows that the array ends
  // with one right after the body.
  EXPECT_EQ(std::string(got), big);
  delete[] got;
}

TEST(HttpStatus, SessionAndPixordCopies) {
  char buf[2048];
  {
    CCapturePeer peer("HTTP/1.1 404 Not Found\r\nA: b\r\n\r\nbody", 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    // Succeeds on a 404 as well: this form hands over status line, headers and body as they came
    // and leaves judging the status to the caller.
    EXPECT_TRUE(http.HttpOperationReadSession("/", buf, 100, 500));
    EXPECT_STREQ(buf, "HTTP/1.1 404 Not Found\r\nA: b\r\n\r\nbody");
  }
  // The head is cut off only if the answer has "HTTP/1.0" and an end of head. Without either one
  // the whole answer is copied, and the operation still succeeds.
  const char* const pixord[][2] = {
      {"HTTP/1.0 200 OK\r\nA: b\n\nvalue=1", "value=1"},
      {"HTTP/1.1 200 OK\r\n\r\nvalue=2", "HTTP/1.1 200 OK\r\n\r\nvalue=2"},  // no "HTTP/1.0": all of it
      {"HTTP/1.0 200 OK no end", "HTTP/1.0 200 OK no end"},
  };
  for (const auto& c : pixord) {
    CCapturePeer peer(c[0], 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    EXPECT_TRUE(http.HttpOperationReadPIXORD("/", buf, 500));
    EXPECT_STREQ(buf, c[1]);
  }
}

TEST(HttpStatus, BoundedGetCopiesByBufferLength) {
  vigiltest::CTestRoot root;
  // The length counts the terminator: 5 copies "0123" and logs the cut. With -1 the whole body is
  // copied and logged, with 0 nothing is copied and that is logged. The operation returns TRUE in
  // all four cases.
  struct {
    int buffLen;
    const char* copied;
    bool logged;
  } cases[] = {{100, "0123456789", false}, {5, "0123", true}, {-1, "0123456789", true}, {0, "", true}};
  for (const auto& c : cases) {
    // The cases share one log, so an entry left by the case before would count for this one.
    remove(QvAssertLogPath().c_str());
    CCapturePeer peer("HTTP/1.0 200 OK\r\n\r\n0123456789", 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    char buf[64] = {};
    EXPECT_TRUE(http.HttpOperationReadTimeout("/", buf, c.buffLen, 500, 64));
    EXPECT_STREQ(buf, c.copied) << c.buffLen;
    EXPECT_EQ(!vigiltest::ReadFile(QvAssertLogPath()).empty(), c.logged) << c.buffLen;
  }
  for (const char* reply : {"HTTP/1.0 401 Unauthorized\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n" /* head hits 10 */}) {
    CCapturePeer peer(reply, 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    char buf[64] = {};
    // The 401 fails by its status under the usual limit of 64. The 200 has a good status, but its
    // head of 19 bytes does not fit in 10.
    int limit = std::string(reply).find("200") != std::string::npos ? 10 : 64;
    EXPECT_FALSE(http.HttpOperationReadTimeout("/", buf, 64, 500, limit)) << reply;
    // Both refusals come from the answer itself, so the time-out flag must stay clear.
    EXPECT_FALSE(http.IsTimeOut());
  }
}

TEST(HttpWrite, StatusLineAndRest) {
  char body[] = "<x/>";
  struct {
    int op;  // 0 POST, 1 PUT, 2 PUT sized 100, 3 cookie POST
    const char* reply;
    bool ok;
    // What follows the status line, headers included. With no headers it starts at the empty line,
    // so the cookie POST gives "\r\nfine". A refused status leaves the caller's string alone. The
    // sized PUT succeeds on a 17-byte status line without filling it, and fills it for the 23-byte
    // one.
    const char* rest;
  } cases[] = {
      {0, "HTTP/1.1 200 OK\r\nSet-Cookie: sid=9\r\n\r\nok", true, "Set-Cookie: sid=9\r\n\r\nok"},
      {0, "HTTP/1.1 500 Oops\r\n\r\n", false, "kept"},
      {1, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\ndone", true, "A: 1\r\n\r\ndone"},
      {2, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\ndone", true, "kept"},  // 17-byte status line
      {2, "HTTP/1.1 200 Accepted\r\nA: 1\r\n\r\ndone", true, "A: 1\r\n\r\ndone"},
      {3, "HTTP/1.0 200 OK\r\n\r\nfine", true, "\r\nfine"},
      {3, "HTTP/1.0 401 Unauthorized\r\n\r\n", false, "kept"},
  };
  for (const auto& c : cases) {
    CCapturePeer peer(c.reply, 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    // Starts with a known text, so that a string left alone differs from one that was emptied.
    QvString rest("kept");
    BOOL ok = FALSE;
    if (c.op == 0) ok = http.HttpOperationWrite("/w", body, rest, 500);
    if (c.op == 1) ok = http.HttpOperationWritePut("/w", body, rest, 500);
    if (c.op == 2) ok = http.HttpOperationWritePut("/w", body, rest, 500, 100);
    if (c.op == 3) ok = http.HttpOperationWriteCookie("/w", body, rest, 500);
    EXPECT_EQ(ok != FALSE, c.ok) << c.reply;
    EXPECT_EQ(rest, c.rest) << c.reply;
  }
}

TEST(HttpConnect, FlagsFollowTheLastConnect) {
  // Nothing listens on this port, so the first three operations fail at the connect.
  int port = vigiltest::FreeTcpPort();
  CHttpHelper http;
  AimHelper(http, port);
  char buf[2048];
  QvString rest;
  EXPECT_FALSE(http.HttpOperationRead("/", buf, 300));
  EXPECT_TRUE(http.IsOpenSocketFail());
  EXPECT_FALSE(http.HttpOperationWriteCookie("/", nullptr, rest, 300));
  // The cookie POST reports a failed connect through IsTimeOut, whereas the read and the Digest
  // operation report it through IsOpenSocketFail.
  EXPECT_TRUE(http.IsTimeOut());
  EXPECT_FALSE(http.HttpOperationDigest("/", 300));
  EXPECT_TRUE(http.IsOpenSocketFail());

  CCapturePeer peer(nettest::Replies{"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n"}, 3000, 50);
  // The same helper is aimed at a live peer on purpose: the flags raised above must be cleared by
  // a connect that works.
  http.SetAddressPort("127.0.0.1", static_cast<DWORD>(peer.Port()));
  EXPECT_TRUE(http.HttpOperation("/", -1));  // blocking connect
  EXPECT_FALSE(http.IsOpenSocketFail());
  // False even after a success, because the operation has already closed its connection.
  EXPECT_FALSE(http.IsOk());
  EXPECT_TRUE(http.HttpOperationWriteCookie("/", nullptr, rest, 0));
  EXPECT_FALSE(http.IsTimeOut());
  EXPECT_FALSE(http.IsOk());
}

// CR, LF or NUL anywhere that reaches the request head: refused before any
// connection is made.
TEST(HttpBadInput, LineBreaksAreRefusedBeforeSending) {
  struct {
    const char* name;
    std::function<void(CHttpHelper&)> setup;
    const char* target;
  } cases[] = {
      {"target CR LF", [](CHttpHelper&) {}, "/a\r\nX-Injected: 1"},
      {"target LF", [](CHttpHelper&) {}, "/a\nb"},
      {"user agent", [](CHttpHelper& h) { h.SetUserAgent("UA\r\nX: 1"); }, "/"},
      {"cookie", [](CHttpHelper& h) { h.SetCookie("a=1\r\nX: 1"); }, "/"},
      {"password", [](CHttpHelper& h) { h.SetUserPassword("u", "p\nw"); }, "/"},
      {"user", [](CHttpHelper& h) { h.SetUserPassword("u\r", "pw"); }, "/"},
      {"basic text", [](CHttpHelper& h) { h.SetBase64Auth("QUJD\r\nX: 1"); }, "/"},
      {"address", [](CHttpHelper& h) { h.SetAddressPort("127.0.0.1\r\nX: 1", 80); }, "/"},
  };
  int lport = 0;
  // Nothing accepts on this socket. The kernel completes a connection by itself and the listening
  // socket then becomes readable, which is how an attempt would be noticed at the end.
  int lfd = nettest::ListenLoopback(16, &lport);
  char buf[2048];
  char post[] = "a";
  QvString rest;
  for (const auto& c : cases) {
    CHttpHelper http;
    AimHelper(http, lport);
    c.setup(http);
    // Keeps the malformed address in the one case that is about it.
    if (std::string(c.name) != "address") http.SetAddressPort("127.0.0.1", static_cast<DWORD>(lport));
    EXPECT_FALSE(http.HttpOperationRead(c.target, buf, sizeof(buf), 300)) << c.name;
    EXPECT_FALSE(http.HttpOperationWrite(c.target, post, rest, 300)) << c.name;
    EXPECT_FALSE(http.HttpOperationWriteCookie(c.target, post, rest, 300)) << c.name;
    EXPECT_FALSE(http.HttpOperationDigest(c.target, 300)) << c.name;
    // The values are checked even where they would not be sent: this request carries no User-Agent
    // line, yet a bad agent makes it return null.
    EXPECT_EQ(http.HttpOperationReadUndefBufLen(c.target, 300), nullptr) << c.name;
  }
  EXPECT_FALSE(nettest::WaitReadable(lfd, 50)) << "a connection was made";
  close(lfd);
}

// The line break sits inside the quoted realm, which would be copied into the second request's
// header. The exchange must stop after the first request.
TEST(HttpBadInput, DigestValuesWithLineBreaksAreNotEchoed) {
  CCapturePeer peer(
      nettest::Replies{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"x\r\nX-Evil: 1\", nonce=\"n\", "
                       "qop=\"auth\"\r\n\r\n",
                       "HTTP/1.1 200 OK\r\n\r\n"},
      400);
  CHttpHelper http;
  AimHelper(http, peer.Port());
  http.SetUserPassword("u", "p");
  EXPECT_FALSE(http.HttpOperationDigest("/", 500));
  EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST(HttpBadInput, SilentAndTricklingPeersFailWithinTheTimeout) {
  // Never answers.
  {
    CScriptPeer peer([](int lfd) {
      // The peer holds the connection open and mute for up to 1500 ms, well past the client's 300,
      // so the client's own time-out has to end the wait.
      int fd = nettest::AcceptWithin(lfd, 3000);
      nettest::ReadIdle(fd, 1500);
      close(fd);
    });
    CHttpHelper http;
    AimHelper(http, peer.Port());
    http.SetRecvTimeout(300);
    auto start = Clock::now();
    EXPECT_FALSE(http.HttpOperation("/", 500));
    EXPECT_LT(HttpElapsedMs(start), 800);
  }
  // Trickles its head one byte every 50 ms: each byte comes within the
  // receive time-out, but the head as a whole does not.
  {
    CScriptPeer peer([](int lfd) {
      int fd = nettest::AcceptWithin(lfd, 3000);
      nettest::ReadIdle(fd, 50);
      // 224 bytes at 50 ms each would take about 11 seconds. A time-out that started again with
      // each byte would let the operation run that long.
      std::string head = "HTTP/1.1 200 OK\r\nX: " + std::string(200, 'x') + "\r\n\r\n";
      for (char ch : head) {
        // The client gives up and closes while the peer is still sending. Without MSG_NOSIGNAL the
        // next send could raise SIGPIPE and end the whole test program; with it the send fails and
        // the loop stops.
        if (send(fd, &ch, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      close(fd);
    });
    CHttpHelper http;
    AimHelper(http, peer.Port());
    http.SetRecvTimeout(400);
    auto start = Clock::now();
    EXPECT_FALSE(http.HttpOperation("/", 500));
    long took = HttpElapsedMs(start);
    // The lower bound shows that the head was given its 400 ms and the operation did not fail
    // early for another reason.
    EXPECT_GE(took, 350);
    EXPECT_LT(took, 1000);
  }
  // Trickles its body: the body must arrive within the response time-out.
  {
    CScriptPeer peer([](int lfd) {
      int fd = nettest::AcceptWithin(lfd, 3000);
      nettest::ReadIdle(fd, 50);
      nettest::SendAll(fd, "HTTP/1.1 200 OK\r\n\r\n");
      // 40 bytes at 50 ms take about 2 seconds, four times the response time-out set below.
      for (int i = 0; i < 40; ++i) {
        if (send(fd, "b", 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      close(fd);
    });
    CHttpHelper http;
    AimHelper(http, peer.Port());
    http.SetRecvTimeout(400);
    // The gaps of 50 ms never reach the receive time-out of 400, so this limit on the body as a
    // whole is what must end the read.
    http.SetResponseTimeout(500);
    char buf[2048];
    auto start = Clock::now();
    EXPECT_FALSE(http.HttpOperationRead("/", buf, sizeof(buf), 500));
    long took = HttpElapsedMs(start);
    EXPECT_LT(took, 1200);
  }
}

TEST(HttpBadInput, PeerClosingMidHeadOrMidBodyFails) {
  // In the second answer the head is complete and promises 100 bytes, but 5 arrive. A close ends a
  // body successfully only when no length was announced, as in the plain "hello"-style reads
  // without Content-Length above.
  const char* replies[] = {
      "HTTP/1.1 200 OK\r\nContent-Le",                        // mid-head
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",  // mid-body
  };
  for (const char* reply : replies) {
    CCapturePeer peer(reply, 3000, 50);
    CHttpHelper http;
    AimHelper(http, peer.Port());
    char buf[256];
    memset(buf, 'Z', sizeof(buf));
    EXPECT_FALSE(http.HttpOperationRead("/", buf, sizeof(buf), 500)) << reply;
    EXPECT_EQ(buf[0], 'Z');
  }
  // The same through a POST, whose rest holds the head lines.
  CCapturePeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", 3000, 50);
  CHttpHelper http;
  AimHelper(http, peer.Port());
  QvString rest;
  char body[] = "x";
  EXPECT_FALSE(http.HttpOperationWrite("/", body, rest, 500));
}

// With neither a Content-Length nor a close, the end of the body can be told only by silence. Once
// 300 ms pass without a byte, what has arrived counts as the complete body, and the read succeeds.
TEST(HttpBadInput, KeepAliveServerEndsTheBodyBySilence) {
  CScriptPeer peer([](int lfd) {
    int fd = nettest::AcceptWithin(lfd, 3000);
    nettest::ReadIdle(fd, 50);
    nettest::SendAll(fd, "HTTP/1.1 200 OK\r\n\r\nstill open");
    nettest::ReadIdle(fd, 2000);  // until the client closes
    close(fd);
  });
  CHttpHelper http;
  AimHelper(http, peer.Port());
  http.SetRecvTimeout(300);
  char buf[64];
  auto start = Clock::now();
  EXPECT_TRUE(http.HttpOperationRead("/", buf, sizeof(buf), 500));
  EXPECT_STREQ(buf, "still open");
  // The client must really have waited out the silence. 280 leaves 20 ms of slack below the 300 ms
  // time-out.
  EXPECT_GE(HttpElapsedMs(start), 280);
}

}  // namespace
