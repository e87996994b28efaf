// The kit's requests beyond a plain GET against the fake camera: Digest
// challenges and their answers, cookies and login sessions, POST and PUT
// bodies, texts that may not be sent; the long-poll event reader with whole
// lines; the line joiner; RTP to an announced port and fixed ports on a
// loopback address of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamCall.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamLines.h"
#include "IPCamNAS/CamKit/CamLongPoll.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeFramed.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace {

using camkittest::CFakeCamera;
using camkittest::FakeRequest;
using camkittest::HttpAnswer;
using camkittest::WaitUntil;

// Drives the camera HTTP client, the long-poll reader and the line joiner, and tries out the fake
// servers used for RTP and framed streams. In the fixture's tests Call sends one request through a
// shared client and socket and leaves the answer in m_reply; the test then reads the camera's log
// to see what really went out. The client keeps its digest challenge and cookies from call to
// call, so the order of calls within a test matters. The long-poll tests use the same fake camera
// but readers of their own.
class CamCallTest : public ::testing::Test {
 protected:
  CamCallTest() {
    m_cam.Answer("/data", HttpAnswer(200, "OK", "value=7\r\n"));
    // Echoes the body, so the reply itself shows what arrived.
    m_cam.Answer("/set", [](const FakeRequest& r) { return HttpAnswer(200, "OK", "got " + r.body); });
    // The quote in the password exercises escaping and encoding in each test that logs in. EXPECT
    // is used because ASSERT returns from its function, which a constructor does not allow.
    EXPECT_TRUE(m_client.SetCamera("127.0.0.1", m_cam.Port(), "admin", "se\"cret"));
  }
  // Passes the body by pointer and length, so a zero byte inside it does not end it. The reply
  // buffer is emptied first; otherwise a failed call would leave the previous answer to be read.
  CamExchangeResult Call(const char* method, const char* path, const std::string& body = "") {
    CamHttpCall call;
    call.method = method;
    call.path = path;
    call.contentType = "text/plain";
    call.body = body.data();
    call.bodyLength = static_cast<int>(body.size());
    m_reply[0] = '\0';
    return m_client.Call(m_sock, call, m_reply, sizeof(m_reply), CamTiming().recvMs);
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CFakeCamera m_cam;
  CCamHttpClient m_client;
  CSocketHelper m_sock;
  char m_reply[256] = "";
};

TEST(CamDigestChallenge, ReadsTheChallengeLine) {
  struct Case {
    const char* head;
    bool ok;
    const char* realm;
    const char* nonce;
    const char* qop;
    bool stale;
  };
  // A nonce of 256 characters must be refused outright, not cut, since a shortened nonce could
  // never be answered correctly. The text has a variable of its own because the table keeps only
  // its c_str() pointer.
  const std::string longNonce(256, 'n');
  const std::string tooLong =
      "HTTP/1.0 401 x\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"" + longNonce + "\"\r\n\r\n";
  // The Digest line is found behind a Basic one, and escaped quotes come out plain, so the first
  // realm reads cam "1". Header names and the stale value ignore case, and a nonce may stand
  // without quotes. A challenge without a nonce is refused.
  const Case cases[] = {
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Basic realm=\"b\"\r\nWWW-Authenticate: Digest realm=\"cam \\\"1\\\"\", "
       "nonce=\"abc\", qop=\"auth,auth-int\", opaque=\"o\"\r\n\r\n",
       true, "cam \"1\"", "abc", "auth,auth-int", false},
      {"HTTP/1.0 401 x\r\nwww-authenticate: Digest nonce=abc, realm=\"r\", stale=TRUE\r\n\r\n", true, "r", "abc", "",
       true},
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Basic realm=\"b\"\r\n\r\n", false, "", "", "", false},
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n", false, "", "", "", false},
      // A quote that does not close on its line.
      {"HTTP/1.0 401 x\r\nWWW-Authenticate: Digest realm=\"r, nonce=\"a\r\nX: \"\r\n\r\n", false, "", "", "", false},
      {tooLong.c_str(), false, "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    CamDigestChallenge got;
    ASSERT_EQ(CamParseDigestChallenge(c.head, &got), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(got.realm, c.realm);
    EXPECT_EQ(got.nonce, c.nonce);
    EXPECT_EQ(got.qop, c.qop);
    EXPECT_EQ(got.stale, c.stale);
  }
}

// The first call costs two requests, a refusal and the answer to it. Later calls answer the kept
// challenge straight away and cost one, until the camera changes its nonce.
TEST_F(CamCallTest, DigestIsAnsweredOnceAndKept) {
  m_cam.RequireDigest("admin", "se\"cret");
  CamExchangeResult r = Call("GET", "/data");
  ASSERT_EQ(r.error, CAM_EX_OK);
  EXPECT_EQ(r.status, 200);
  EXPECT_STREQ(m_reply, "value=7\r\n");
  ASSERT_EQ(m_cam.CountOf("/data"), 2u);  // the challenge, then the answer
  // The next request answers the kept challenge at once, with a new client
  // nonce; a POST body travels with it.
  r = Call("POST", "/set", "a=1&b=%20");
  EXPECT_EQ(r.status, 200);
  EXPECT_STREQ(m_reply, "got a=1&b=%20");
  EXPECT_EQ(m_cam.CountOf("/set"), 1u);
  const FakeRequest post = m_cam.LogOf("/set").at(0);
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.Header("Content-Type"), "text/plain");
  // "a=1&b=%20" is 9 bytes as written; the percent sequence is neither decoded nor encoded again
  // on the way.
  EXPECT_EQ(post.Header("Content-Length"), "9");
  // The count belongs to the server's nonce: /data used it first, so this request is number 2. A
  // count that started over would look like a replay to a strict server.
  EXPECT_NE(post.Header("Authorization").find("qop=auth, nc=00000002"), std::string::npos);
  std::vector<std::string> nonces = m_cam.DigestClientNonces();
  ASSERT_EQ(nonces.size(), 2u);
  EXPECT_NE(nonces[0], nonces[1]);
  EXPECT_EQ(nonces[0].size(), 16u);

  // A renewed nonce: the old one is stale, the new challenge is answered.
  m_cam.RenewNonce();
  // With the log empty, the two /set requests counted below are the refusal of the old nonce and
  // the repeat, and the repeat must carry the body again.
  m_cam.ClearLog();
  // The explicit length 3 is needed: built from the literal alone, the string would end at the
  // zero byte.
  r = Call("PUT", "/set", std::string("x\0y", 3));
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(m_cam.CountOf("/set"), 2u);
  EXPECT_EQ(m_cam.LogOf("/set").at(1).body, std::string("x\0y", 3));  // a NUL does not cut the body

  // A wrong password is tried once, not again and again.
  CCamHttpClient wrong;
  ASSERT_TRUE(wrong.SetCamera("127.0.0.1", m_cam.Port(), "admin", "nope"));
  m_cam.ClearLog();
  CamHttpCall call;
  call.path = "/data";
  r = wrong.Call(m_sock, call, m_reply, sizeof(m_reply), CamTiming().recvMs);
  EXPECT_EQ(r.status, 401);
  // One request draws the challenge and one answers it; the second 401 ends the call.
  EXPECT_EQ(m_cam.CountOf("/data"), 2u);
  r = wrong.Call(m_sock, call, m_reply, sizeof(m_reply), CamTiming().recvMs);
  EXPECT_EQ(r.status, 401);
  // The second call adds just one request: it answers the kept challenge at once and does not try
  // again after the refusal, so 2 becomes 3.
  EXPECT_EQ(m_cam.CountOf("/data"), 3u);
}

TEST_F(CamCallTest, DigestWithoutQop) {
  // The empty last argument makes the camera's challenge carry no qop.
  m_cam.RequireDigest("admin", "se\"cret", "");
  const CamExchangeResult r = Call("GET", "/data");
  EXPECT_EQ(r.status, 200);
  // Entry 0 is the request that drew the challenge, entry 1 the answer. Without qop the digest is
  // computed without a client nonce or count, so those fields must not be sent.
  const std::string line = m_cam.LogOf("/data").at(1).Header("Authorization");
  EXPECT_EQ(line.find("qop="), std::string::npos);
  EXPECT_EQ(line.find("cnonce="), std::string::npos);
}

TEST_F(CamCallTest, CookiesAndSessionsAreSentBack) {
  m_cam.Answer("/login.cgi", HttpAnswer(200, "OK", "OK"));
  m_cam.SetCookieOn("/login.cgi", "lang=en");
  m_cam.IssueSessions("/session.cgi", "sid");
  m_cam.RequireCookie("lang=en");
  // A required cookie the client was never given: refused everywhere.
  EXPECT_EQ(Call("GET", "/data").status, 403);
  EXPECT_EQ(Call("GET", "/session.cgi").status, 403);

  // A second camera that does not demand the lang cookie, so that a session can be opened at all.
  CFakeCamera open;
  open.Answer("/login.cgi", HttpAnswer(200, "OK", "OK"));
  open.SetCookieOn("/login.cgi", "lang=en");
  open.IssueSessions("/session.cgi", "sid");
  open.Answer("/data", HttpAnswer(200, "OK", "value=7\r\n"));
  ASSERT_TRUE(m_client.SetCamera("127.0.0.1", open.Port(), "", ""));
  // Issuing sessions also guards the other paths: /data is refused until /session.cgi has handed
  // out sid=s1.
  EXPECT_EQ(Call("GET", "/data").status, 403);
  EXPECT_EQ(Call("GET", "/session.cgi").status, 200);
  EXPECT_EQ(Call("GET", "/data").status, 200);
  EXPECT_EQ(open.LogOf("/data").back().Header("Cookie"), "sid=s1");
  // A new session replaces the old value; both cookies go back.
  open.EndSessions();
  // The client still holds sid=s1, but the camera no longer accepts it.
  EXPECT_EQ(Call("GET", "/data").status, 403);
  EXPECT_EQ(Call("GET", "/session.cgi").status, 200);
  EXPECT_EQ(Call("GET", "/login.cgi").status, 200);
  EXPECT_EQ(Call("GET", "/data").status, 200);
  // The new session value takes the old one's place at the front, and lang, received later,
  // follows. Two cookies remain, not three.
  EXPECT_EQ(open.LogOf("/data").back().Header("Cookie"), "sid=s2; lang=en");
  EXPECT_EQ(m_client.Cookies().size(), 2u);
}

TEST_F(CamCallTest, UnsafeOrOverLongRequestsAreNotSent) {
  // The body alone takes up the whole request limit, so no room is left for the request's head.
  const std::string big(kCamRequestLimit, 'b');
  struct Case {
    const char* method;
    std::string path;
    std::string body;
  };
  // In turn: a line break in the path, a blank in it, a method that is not accepted, a path
  // without its leading slash, and a request that is too long.
  const Case cases[] = {
      {"GET", "/data\r\nX: 1", ""}, {"GET", "/da ta", ""}, {"DELETE", "/data", ""},
      {"GET", "data", ""},          {"POST", "/set", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + std::string(" ") + c.path);
    EXPECT_EQ(Call(c.method, c.path.c_str(), c.body).error, CAM_EX_UNSAFE_TEXT);
  }
  CamHttpCall call;
  call.path = "/data";
  // The empty line in the middle would end the headers and turn the rest into a second request.
  call.extraHeaders = "X-A: 1\r\n\r\nGET / HTTP/1.0\r\n";
  EXPECT_EQ(m_client.Call(m_sock, call, m_reply, sizeof(m_reply), CamTiming().recvMs).error, CAM_EX_UNSAFE_TEXT);
  // Must stand before the valid call below: the empty log proves that the refusals happened before
  // anything was sent.
  EXPECT_TRUE(m_cam.Log().empty());
  CCamHttpClient client;
  EXPECT_FALSE(client.SetCamera("127.0.0.1\r\n", 80, "", ""));
  EXPECT_FALSE(client.SetCamera("127.0.0.1", 80, std::string(128, 'u').c_str(), ""));
  // Extra lines that are whole go out as given.
  call.extraHeaders = "X-A: 1\r\n";
  EXPECT_EQ(m_client.Call(m_sock, call, m_reply, sizeof(m_reply), CamTiming().recvMs).status, 200);
  EXPECT_EQ(m_cam.LogOf("/data").at(0).Header("X-A"), "1");
  // This camera asks for no digest, so the login goes out as Basic with the first request, its
  // quote unescaped inside the encoded text.
  EXPECT_EQ(m_cam.LogOf("/data").at(0).Header("Authorization"), "Basic " + camkittest::Base64("admin:se\"cret"));
}

TEST(CamLineJoiner, WholeLinesPerRead) {
  // The limit is 8 characters. The first Add hands on "a=1\n" and keeps "b=", which the next one
  // completes with "2\r\n" while keeping "c". That "c" and the nine digits make ten characters
  // without a line end, so all ten are handed on.
  CCamLineJoiner lines(8);
  EXPECT_EQ(lines.Add("a=1\nb=", 6), "a=1\n");
  EXPECT_EQ(lines.Pending(), 2u);
  EXPECT_EQ(lines.Add("2\r\nc", 4), "b=2\r\n");
  // An empty read neither hands on nor drops the pending "c"; it turns up again in the next
  // result.
  EXPECT_EQ(lines.Add("", 0), "");
  // An unfinished line past the limit is handed on rather than kept.
  EXPECT_EQ(lines.Add("123456789", 9), "c123456789");
  EXPECT_EQ(lines.Pending(), 0u);
  EXPECT_EQ(lines.Add("tail", 4), "");
  // Hands over the unfinished rest and forgets it, so a second Flush is empty.
  EXPECT_EQ(lines.Flush(), "tail");
  EXPECT_EQ(lines.Flush(), "");
}

// Collects the reader's texts. They arrive while the test is polling Texts, so both sides take the
// mutex and Texts returns a copy.
class CTextReader : public CCamLongPollReader {
 public:
  // Disconnects here and not only in the base class: by the time the base destructor runs, the
  // mutex, the list and this OnEventText are gone.
  ~CTextReader() override { Disconnect(); }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }

 protected:
  bool OnEventText(const char* text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(text);
    return true;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

class CamLongPollTest : public CamCallTest {};

TEST_F(CamLongPollTest, EventTextOverWholeLinesWithDigest) {
  m_cam.RequireDigest("admin", "se\"cret");
  m_cam.SetEventHold("/events", 100);
  // The first answer comes in two pieces: "b=" is held back until "2\n" completes it, and "c=3"
  // has no line end, so it is handed on when the answer ends. The second answer's "d=4\n" then
  // follows directly, which makes "c=3d=4" in the joined text.
  m_cam.QueueEventText("/events", 20, {"a=1\nb=", "2\nc=3"}, 40);
  m_cam.QueueEventText("/events", 20, {"d=4\n"}, 0);
  CTextReader reader;
  ASSERT_TRUE(reader.Connect("127.0.0.1", m_cam.Port(), "admin", "se\"cret", "/events?timeout=1", 1000));
  auto joined = [&] {
    std::string all;
    for (const std::string& t : reader.Texts()) all += t;
    return all;
  };
  ASSERT_TRUE(WaitUntil([&] { return joined() == "a=1\nb=2\nc=3d=4\n"; }));
  // Gives time for further polls, each held for 100 ms without text, so that a stray or repeated
  // text would show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // An unfinished line waits for the next read; the last one counts when
  // the answer ends; a poll without text hands nothing on.
  EXPECT_EQ(joined(), "a=1\nb=2\nc=3d=4\n");
  for (const std::string& t : reader.Texts()) EXPECT_TRUE(t.back() == '\n' || t == "c=3" || t == "b=2\nc=3") << t;
  // One request draws the digest challenge, two bring the queued texts and at least one more poll
  // comes back without text.
  EXPECT_GE(m_cam.CountOf("/events"), 4u);
  EXPECT_EQ(m_cam.LogOf("/events").at(0).target, "/events?timeout=1");
  // Connect must fail on a reader that is still connected.
  EXPECT_FALSE(reader.Connect("127.0.0.1", m_cam.Port(), "admin", "x", "/events", 1000));

  // A poll the camera holds ends at once on Disconnect.
  m_cam.SetEventHold("/events", 5000);
  ASSERT_TRUE(WaitUntil([&] { return m_cam.CountOf("/events") >= 6; }));
  const uint64_t start = camkittest::NowMs();
  EXPECT_TRUE(reader.Disconnect());
  // The camera holds a poll for 5000 ms, so returning within 1000 shows that Disconnect does not
  // wait for the answer.
  EXPECT_LT(camkittest::NowMs() - start, 1000u);
}

TEST_F(CamLongPollTest, FailedPollsPauseAndTricklersAreCut) {
  CamTimings t = camkittest::ShortTimings();
  // Long enough to tell from ordinary delays; the check below asks for 250 of the 300 ms to leave
  // room for clock differences.
  t.failurePauseMs = 300;
  // Laid over the fixture's override and declared before the readers, so it is still in force when
  // their destructors run.
  CCamTimingOverride timing(t);
  CTextReader reader;
  ASSERT_TRUE(reader.Connect("127.0.0.1", m_cam.Port(), "", "", "/missing", 1000));
  ASSERT_TRUE(m_cam.WaitCount("/missing", 2, 5000));
  reader.Disconnect();
  // The wait above made sure of at least two requests, so entries 0 and 1 exist.
  const std::vector<FakeRequest> log = m_cam.LogOf("/missing");
  EXPECT_GE(log[1].atMs - log[0].atMs, 250u);

  // A camera that trickles its answer is cut within twice the poll wait.
  camkittest::CTrickleAnswer trickle("HTTP/1.0 200 OK\r\n\r\n", std::string(1000, 'x'), 50);
  m_cam.Stream("/slow", trickle.Fn());
  CTextReader slow;
  // Bytes keep arriving, so a timeout that restarts with each read would not end this poll; it
  // takes a limit on the whole answer. Twice the 300 ms wait is 600 ms, and the 1500 allowed below
  // leaves room for a slow machine.
  ASSERT_TRUE(slow.Connect("127.0.0.1", m_cam.Port(), "", "", "/slow", 300));
  ASSERT_TRUE(trickle.WaitDropped(1, 5000));
  slow.Disconnect();
  EXPECT_LT(trickle.HeldMs(), 1500u);
}

TEST(CamFakeCameraTest, RtpToTheAnnouncedPortAndFixedPorts) {
  vigiltest::CTestRoot root;
  CCamTimingOverride timing{camkittest::ShortTimings()};
  // A fixed port on a loopback address of the test's own.
  std::unique_ptr<CFakeCamera> cam = camkittest::OnOwnLoopback<CFakeCamera>(
      [](const std::string& a) { return std::make_unique<CFakeCamera>(a, 8557); },
      [](const CFakeCamera& c) { return c.Listening(); });
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->Port(), 8557);
  // Away from the usual loopback address, the fixed port 8557 does not clash with another listener
  // there.
  EXPECT_NE(cam->Address(), "127.0.0.1");
  // Two packets of one picture: the sequence number goes from 7 to 8, the timestamp stays at 9000
  // and only the last one has the marker set.
  const std::vector<std::string> packets = {camkittest::RtpPacket(96, 7, 9000, 0x1234, false, "one"),
                                            camkittest::RtpPacket(96, 8, 9000, 0x1234, true, "two")};
  cam->SendRtpToAnnouncedPort("/start", "client_port", packets, 5);
  // Bound before the request goes out, because datagrams sent to a port nobody has opened yet
  // would be lost.
  camkittest::CFakeUdp client;
  char body[64] = "";
  const std::string path = "/start?x=1&client_port=" + std::to_string(client.Port());
  ASSERT_TRUE(CamHttpRead(CamHttpTarget{cam->Address().c_str(), 8557, ""}, path.c_str(), body, sizeof(body),
                          CamTiming().recvMs));
  std::string datagram;
  ASSERT_TRUE(client.Recv(&datagram, 2000));
  EXPECT_EQ(datagram, packets[0]);
  ASSERT_TRUE(client.Recv(&datagram, 2000));
  EXPECT_EQ(datagram, packets[1]);
  // The second byte of an RTP header holds the marker bit above the seven bits of payload type, so
  // the marker and type 96 together give 0xE0.
  EXPECT_EQ(static_cast<unsigned char>(datagram[1]), 0x80u | 96u);
}

}  // namespace

namespace {

// What a client reads of a framed stream: n frames of 4-byte length and
// payload.
std::vector<std::string> ReadFrames(CSocketHelper& sock, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    unsigned char len[4];
    sock.Recv(len, 4);
    // The length has its highest byte first: 00 00 00 05 means 5. The bytes are widened before the
    // shift, since shifting a large top byte by 24 would overflow an int.
    const size_t size = static_cast<size_t>(len[0]) << 24 | static_cast<size_t>(len[1]) << 16 |
                        static_cast<size_t>(len[2]) << 8 | len[3];
    std::string payload(size, '\0');
    sock.Recv(&payload[0], static_cast<int>(size));
    out.push_back(payload);
  }
  return out;
}

TEST(CamFakeFramedTest, FramesOnOneOrTwoConnections) {
  for (bool two : {false, true}) {
    SCOPED_TRACE(two);
    camkittest::CFakeFramedServer server;
    ASSERT_TRUE(server.Listening());
    server.SetTwoConnections(two);
    // Two frames are set and sent over and over, so the third one read is "first" again. The frame
    // of three zero bytes shows that the length counts, not the content.
    server.SetFrames({camkittest::LengthFramed("first"), camkittest::LengthFramed(std::string(3, '\0'))}, 5, true);
    CSocketHelper control;
    control.SetRecvTimeout(2000);
    control.Open("127.0.0.1", server.Port(), 2000);
    ASSERT_TRUE(control.IsOk());
    control.SendStr("HELLO 1\r\n\r\n");
    // Declared outside the branch because media may point to it until the frames are read.
    CSocketHelper data;
    CSocketHelper* media = &control;
    if (two) {
      data.SetRecvTimeout(2000);
      data.Open("127.0.0.1", server.Port(), 2000);
      ASSERT_TRUE(data.IsOk());
      data.SendStr("DATA 1\r\n\r\n");
      media = &data;
    }
    std::vector<std::string> frames;
    try {
      // If a read throws, the assignment does not happen and frames stays empty, so the comparison
      // below reports the failure instead of the exception ending the test.
      frames = ReadFrames(*media, 3);
    } catch (int) {
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"first", std::string(3, '\0'), "first"}));
    EXPECT_TRUE(WaitUntil([&] { return server.Requests().size() == (two ? 2u : 1u); }));
    const std::vector<std::string> requests = server.Requests();
    // Searched for rather than expected at a fixed place, as the requests of two connections may
    // be recorded in either order.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "HELLO 1\r\n\r\n"), requests.end());
  }
}

}  // namespace
