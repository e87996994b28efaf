// The SMTP client against a scripted peer, for what a real server will not
// do: refused EHLO, odd AUTH offers, replies split anyhow, partial refusals,
// early closes, and peers that stall or trickle (bounded by the waits).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>

#include "MailFixture.h"

using mailtest::MailTest;

namespace {

// The text goes into the JSON as it is, without escaping. Callers therefore write "\\r\\n", which
// stays a backslash escape here and becomes a carriage return and line feed when the JSON is read.
// A bare quote or a real line break in the text would spoil the whole script.
std::string Send(const std::string& text) { return "{\"send\": \"" + text + "\"}"; }
// In the scripts one such step stands for each command line of the client. A missing or extra one
// shifts all later replies against their commands.
const std::string kLine = "{\"line\": 1}";
const std::string kData = "{\"data\": 1}";

// JSON of the steps, joined.
std::string Steps(const std::vector<std::string>& steps) {
  std::string s = "[";
  // The separator goes in front of all steps but the first, so no steps give "[]".
  for (size_t i = 0; i < steps.size(); ++i) s += (i ? ", " : "") + steps[i];
  return s + "]";
}

// The dialogue after EHLO's reply: MAIL, one RCPT, DATA, data, QUIT.
std::vector<std::string> Rest(const std::string& dataReply = "250 queued as 42\\r\\n") {
  // The steps are strictly ordered: line and reply for MAIL, RCPT and DATA, then the mail body and
  // dataReply, then QUIT. It fits a client with one recipient; a second one needs its own pair, so
  // such a test writes its script out. dataReply is given in the escaped form Send() takes.
  return {kLine, Send("250 sender ok\\r\\n"), kLine,           Send("250 rcpt ok\\r\\n"),
          kLine, Send("354 go ahead\\r\\n"),  kData,           Send(dataReply),
          kLine, Send("221 bye\\r\\n"),       "{\"close\": 1}"};
}

// The first list is taken by value, because it is extended in place and returned; the steps of b
// follow those of a.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The steady clock keeps a change of the system time from altering the measured span.
double SecondsOf(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

TEST_F(MailTest, RefusedEhloFallsBackToHeloOnlyWithoutLogin) {
  // The two line steps ahead of Rest() take the EHLO and the HELO. A client that gave up after the
  // 502, or repeated EHLO, would be caught by the checks below.
  auto server = StartFake(Steps(Join(
      {Send("220 old server\\r\\n"), kLine, Send("502 no ESMTP here\\r\\n"), kLine, Send("250 hello\\r\\n")}, Rest())));
  auto m = Client();
  m->send();
  // The response is compared with real line end characters, while the script above holds their
  // escaped form.
  EXPECT_EQ(m->response(), "250 queued as 42\r\n");
  // QUIT is the last command, so once it is logged the earlier lines can be read without a race
  // against the peer.
  EXPECT_TRUE(server->WaitFor("RECV QUIT", 3000));
  auto lines = server->Lines("RECV ");
  // An assertion, since the next lines index the first two entries.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 10), "RECV EHLO ");
  EXPECT_EQ(lines[1].substr(0, 10), "RECV HELO ");
  // "RECV EHLO " and "RECV HELO " are both 10 characters, so the rest is the name the client gives
  // itself, which has to be the same in both.
  EXPECT_EQ(lines[0].substr(10), lines[1].substr(10));

  // With a user name set, the refused EHLO must end the attempt, as HELO has no way to offer AUTH.
  // The client reports a text of its own, not the server's 502.
  auto server2 =
      StartFake(Steps({Send("220 old server\\r\\n"), kLine, Send("502 no ESMTP here\\r\\n"), "{\"hold\": 1}"}));
  auto withLogin = Client();
  withLogin->username("user");
  withLogin->password("pw");
  withLogin->send();
  EXPECT_EQ(withLogin->response(), "554 possibly trying to use AUTH without ESMTP server, ERROR!");
  EXPECT_EQ(server2->Count("RECV HELO"), 0u);
}

TEST_F(MailTest, LoginNeedsTheMechanismOfferedInAnyCase) {
  struct Case {
    const char* ehloReply;
    // Whether the EHLO reply offers a mechanism the client can use; it selects the expected
    // outcome below.
    bool offered;
  } cases[] = {
      {"250-fake\\r\\n250-AUTH CRAM-MD5\\r\\n250 SIZE 1000\\r\\n", false},
      {"250-fake\\r\\n250-auth login plain\\r\\n250 SIZE 1000\\r\\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ehloReply);
    // Three lines are read between the EHLO reply and the 235: the auth command, the user name and
    // the password. When nothing usable is offered, the client leaves this path after EHLO and the
    // remaining steps are not needed.
    auto server =
        StartFake(Steps(Join({Send("220 fake\\r\\n"), kLine, Send(c.ehloReply), kLine, Send("334 VXNlcm5hbWU6\\r\\n"),
                              kLine, Send("334 UGFzc3dvcmQ6\\r\\n"), kLine, Send("235 ok\\r\\n")},
                             Rest())));
    auto m = Client();
    m->username("someone");
    m->password("pw");
    m->send();
    if (c.offered) {
      EXPECT_EQ(m->response(), "250 queued as 42\r\n");
      // The client writes the verb in lower case, so the count in the other branch looks for that
      // same spelling.
      EXPECT_TRUE(server->WaitFor("RECV auth LOGIN", 3000));
    } else {
      EXPECT_EQ(m->response(), "554 smtpkit only handles LOGIN or PLAIN authentication at present!");
      // The refusal is the client's own decision, yet it still takes leave with QUIT. Waiting for
      // that line also makes the zero count below meaningful, since the dialogue is over by then.
      EXPECT_TRUE(server->WaitFor("RECV QUIT", 3000)) << server->All();
      EXPECT_EQ(server->Count("RECV auth"), 0u);
    }
  }
}

// A reply ends at the line with a space after its code. Were a half-received line taken for the
// end, the leftover would be read as the reply to the next command, and all later codes would be
// one step off. The final 250 text shows that they stayed in step.
TEST_F(MailTest, RepliesSplitAnyhowKeepTheirCodesInStep) {
  // Only the byte by byte case uses this text; the segments case spells out the same reply to
  // choose its cuts. Those fall inside a code ("22" and "0-second"), inside a word, and right
  // after "250 ", where the last line looks finished but has no line end yet.
  const std::string ehlo = "250-fake.example\\r\\n250-SIZE 1000\\r\\n250-8BITMIME\\r\\n250 HELP\\r\\n";
  struct Case {
    const char* name;
    std::string greeting;
    std::string ehloStep;
  } cases[] = {
      {"segments", "{\"parts\": [\"220-first\\r\\n22\", \"0-second\\r\\n220 ready\\r\\n\"]}",
       "{\"parts\": [\"250-fake.example\\r\\n250-SI\", \"ZE 1000\\r\\n250-8BITMIME\\r\\n250 \", \"HELP\\r\\n\"]}"},
      {"byte by byte", "{\"send\": \"220-first\\r\\n220 ready\\r\\n\", \"bytewise\": 2}",
       "{\"send\": \"" + ehlo + "\", \"bytewise\": 2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = StartFake(Steps(Join({c.greeting, kLine, c.ehloStep}, Rest())));
    auto m = Client();
    m->send();
    EXPECT_EQ(m->response(), "250 queued as 42\r\n");
    // The mail body has to reach the peer too, not just the right response.
    EXPECT_TRUE(server->WaitFor("DATA ", 3000));
  }
}

TEST_F(MailTest, OneRefusedRecipientOfTwoStillGetsTheMailToTheOther) {
  // Client() brings the first recipient and addrecipient() the second, hence two RCPT pairs. The
  // 550 comes first, so a client that stopped at the first refusal would not get to DATA.
  auto server =
      StartFake(Steps({Send("220 fake\\r\\n"), kLine, Send("250 fake\\r\\n"), kLine, Send("250 ok\\r\\n"), kLine,
                       Send("550 no such user\\r\\n"), kLine, Send("250 ok\\r\\n"), kLine, Send("354 go\\r\\n"), kData,
                       Send("250 accepted\\r\\n"), kLine, Send("221 bye\\r\\n")}));
  auto m = Client();
  m->addrecipient("second@example.test");
  m->send();
  EXPECT_EQ(m->response(), "250 accepted\r\n");
  EXPECT_TRUE(server->WaitFor("DATA ", 3000));
}

TEST_F(MailTest, FinalReplyFormsThatStillCount) {
  struct Case {
    const char* name;
    // The steps from the mail body on. In the first case the peer closes where QUIT would be read,
    // and the lost QUIT must not replace the 250 already received. In the second the code has
    // neither a space nor text after it.
    std::vector<std::string> tail;
    std::string response;
  } cases[] = {
      {"250 then close before QUIT", {kData, Send("250 taken\\r\\n"), "{\"close\": 1}"}, "250 taken\r\n"},
      {"a bare 250", {kData, Send("250\\r\\n"), kLine, Send("221 bye\\r\\n")}, "250\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shared part covers greeting, EHLO, MAIL, RCPT and DATA up to the 354; the case's tail
    // takes over from there.
    auto server = StartFake(Steps(Join({Send("220 fake\\r\\n"), kLine, Send("250 fake\\r\\n"), kLine,
                                        Send("250 ok\\r\\n"), kLine, Send("250 ok\\r\\n"), kLine, Send("354 go\\r\\n")},
                                       c.tail)));
    auto m = Client();
    m->send();
    EXPECT_EQ(m->response(), c.response);
  }
}

TEST_F(MailTest, RefusedDataIsTheServersWord) {
  // Everything is accepted up to the mail body, so the 554 can only come from the final reply. It
  // is passed on word for word, and the session still ends with QUIT.
  auto server =
      StartFake(Steps(Join({Send("220 fake\\r\\n"), kLine, Send("250 fake\\r\\n")}, Rest("554 5.7.1 spam\\r\\n"))));
  auto m = Client();
  m->send();
  EXPECT_EQ(m->response(), "554 5.7.1 spam\r\n");
  EXPECT_TRUE(server->WaitFor("RECV QUIT", 3000));
}

TEST_F(MailTest, StalledPeersFailWithinTheirWaits) {
  // With "220 " and the line end this makes 606 bytes, about 60 seconds at one byte per 100 ms,
  // far beyond the 4 seconds allowed.
  const std::string greeting(600, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    bool tls;
    std::string response;
    // Upper limit for the whole send(), not for a single wait. The silent peers sleep 20 seconds,
    // so a client that waited for them would clearly miss it.
    double maxSeconds;
    bool tlsPeer = false;  // the peer completes the handshake first
  } cases[] = {
      {"silent after connect",
       {"{\"sleep\": 20000}"},
       false,
       "554 Transaction failed: server connect response error.",
       4},
      {"silent mid-handshake", {"{\"sleep\": 20000}"}, true, "554 Transaction failed: server connect error.", 4},
      // A record header announcing 16 KiB, then a byte per 100 ms: every
      // wait sees data, only the handshake's whole deadline ends it.
      {"trickled handshake",
       {Send("\\u0016\\u0003\\u0003\\u0040\\u0000"), "{\"trickle\": \"x\", \"every\": 100}"},
       true,
       "554 Transaction failed: server connect error.",
       4},
      {"trickles for ever",
       {"{\"trickle\": \"2\", \"every\": 100}"},
       false,
       "554 Transaction failed: server connect response error.",
       7},
      {"endless multi-line reply",
       {"{\"trickle\": \"220-more and more and more text of a reply\\r\\n\", \"every\": 0}"},
       false,
       "554 Transaction failed: server connect response error.",
       7},
      {"silent after EHLO",
       {Send("220 fake\\r\\n"), kLine, "{\"sleep\": 20000}"},
       false,
       "554 Transaction failed: EHLO receipt",
       4},
      // After the handshake, the greeting as one record a byte per 100 ms
      // (over a minute): every wait sees data, only the read's whole
      // deadline ends it.
      {"trickled TLS record",
       {"{\"record\": \"220 " + greeting + "\\r\\n\", \"every\": 100}"},
       true,
       "554 Transaction failed: server connect response error.",
       4,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without its client files a TLS client fails in its own set-up with a different response, and
    // the peer's behaviour would not be tested.
    if (c.tls) InstallClientFiles();
    std::vector<std::string> peer;
    // An empty list leaves the peer without TLS, so in the handshake cases the TLS client meets
    // plain scripted bytes or silence.
    if (c.tlsPeer) peer = {"--tls-cert", m_certs + "/server.pem", "--tls-key", m_certs + "/server.key"};
    auto server = StartFake(Steps(c.steps), peer);
    auto m = Client("localhost");
    m->setUseSSL(c.tls);
    // Only send() is timed; starting the peer does not count.
    double took = SecondsOf([&] { m->send(); });
    EXPECT_EQ(m->response(), c.response);
    EXPECT_LT(took, c.maxSeconds);
    if (c.tlsPeer) {
      // Proves that the handshake was completed, so the failure belongs to the read after it. The
      // response alone says "connect response error" for plain peers as well.
      EXPECT_TRUE(server->WaitFor("TLS-OK", 3000)) << server->All();
    }
  }
}

TEST_F(MailTest, ListenerThatNeverAcceptsFailsTheConnectInTime) {
  // A listener with a full backlog drops further handshakes, so connects hang.
  int lst = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(lst, 0);
  // The port stays zero, so the system picks a free one at bind(); getsockname() then fills it in
  // for the fillers and the client.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  ASSERT_EQ(bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  // The smallest backlog, so that a few connections fill the queue.
  ASSERT_EQ(listen(lst, 0), 0);
  ASSERT_EQ(getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, since the fillers that find the queue full would otherwise hang in connect()
    // themselves. Their results are not checked: some are expected to stay pending.
    int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    fillers.push_back(f);
  }
  // No scripted peer is started here, so the port that Client() uses is set by hand.
  m_port = ntohs(a.sin_port);
  auto m = Client();
  smtpkit::Waits w = FastWaits();
  m->setwaits(w);
  double took = SecondsOf([&] { m->send(); });
  EXPECT_EQ(m->response(), "554 Transaction failed: server connect error.");
  // The rounds times their length, in seconds. For instance, 3 rounds of 500 ms would give 1.5,
  // and took would have to lie from 1.35 to below 3.5.
  double bound = w.connectRounds * w.connectRoundMs / 1000.0;
  // The lower limit shows that the connect really hung; a refused connection would give the same
  // response at once.
  EXPECT_GE(took, bound * 0.9);
  EXPECT_LT(took, bound + 2);
  // The fillers stay open until after the measurement, because closing them earlier could free
  // places in the queue.
  for (int f : fillers) close(f);
  close(lst);
}

TEST_F(MailTest, TlsOneOneServerIsRefused) {
  // Also with an empty OpenSSL configuration, which would otherwise allow it.
  std::string emptyConf = m_root.Dir() + "/empty.cnf";
  vigiltest::WriteFile(emptyConf, "");
  // Set for this process, where the client runs; the peer and the openssl command below get the
  // same file through their own environments.
  setenv("OPENSSL_CONF", emptyConf.c_str(), 1);
  InstallClientFiles();
  auto server =
      StartFake(Steps({Send("220 fake\\r\\n"), "{\"hold\": 1}"}),
                {"--tls-cert", m_certs + "/server.pem", "--tls-key", m_certs + "/server.key", "--tls-max", "1.1"},
                {"OPENSSL_CONF=" + emptyConf});
  // The peer really speaks TLS 1.1 to a client that allows it.
  std::string out;
  // The echo gives s_client an input that ends, so the command returns. Security level 0 is needed
  // because newer OpenSSL versions bar TLS 1.1 at higher levels.
  vigiltest::RunCommand("echo | OPENSSL_CONF=" + emptyConf + " openssl s_client -connect 127.0.0.1:" +
                            std::to_string(m_port) + " -tls1_1 -cipher DEFAULT:@SECLEVEL=0 2>&1",
                        &out);
  // Without this proof the refusal below could come from a peer that cannot speak TLS 1.1 at all.
  ASSERT_NE(out.find("TLSv1.1"), std::string::npos) << out;
  auto m = Client("localhost");
  m->setUseSSL(true);
  m->send();
  EXPECT_EQ(m->response(), "554 Transaction failed: server connect error.");
  EXPECT_TRUE(server->WaitFor("TLS-FAIL", 3000)) << server->All();
  // The environment belongs to the whole process, so later tests would inherit the empty
  // configuration.
  unsetenv("OPENSSL_CONF");
}

TEST_F(MailTest, LocalRefusalsBeforeAnyConnection) {
  struct Case {
    const char* name;
    // Spoils one thing in a client that is otherwise ready to send, so the response can be tied to
    // it.
    std::function<void(smtpkit::mailer&)> setup;
    std::string response;
  } cases[] = {
      {"no recipient", [](smtpkit::mailer& m) { m.clearrecipients(); },
       "451 Requested action aborted: local error who am I mailing"},
      {"sender without closing bracket", [](smtpkit::mailer& m) { m.setsender("Name <nvr@example.test"); },
       "451 Requested action aborted: local error who am I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Client();
    c.setup(*m);
    m->send();
    EXPECT_EQ(m->response(), c.response);
  }
  // Built directly instead of by Client(), so that no server is set; sender and recipient are
  // given, as their absence has refusals of its own.
  smtpkit::mailer noServer(false, 25);
  noServer.setsender("nvr@example.test");
  noServer.addrecipient("a@example.test");
  noServer.send();
  EXPECT_EQ(noServer.response(), "451 Requested action aborted: local error no SMTP/name server/smtp server");
}
