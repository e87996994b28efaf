// The SMTP client against a real server (aiosmtpd): login, the captured
// mail as Python's email package reads it, implicit TLS with certificate,
// name and version checks, the client certificate, STARTTLS-only servers.
#include <cstdlib>

#include "MailFixture.h"
#include "events/EventHandler.h"

using mailtest::Hex;
using mailtest::MailTest;

namespace {

// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
// end. The result is 516 bytes and includes zero bytes and bare line ends, which an attachment
// must carry unchanged.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s + s + "tail";
}

// 200 bytes of UTF-8 with two- and three-byte characters.
std::string LongUtf8Subject() {
  std::string s;
  while (s.size() < 194) s += "Bewegung \xc3\xbc \xe2\x82\xac ";
  // The repeated piece is 16 bytes long, so 13 of them make 208, and the cut leaves 12 pieces and
  // "Be".
  s.resize(194);
  // Drops trailing continuation and lead bytes, so the cut cannot leave half a character. With the
  // present text the cut falls behind an ASCII letter and nothing is dropped; six "x" then fill up
  // to 200.
  while ((static_cast<unsigned char>(s.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(s.back()) >= 0xC0)
    s.pop_back();
  while (s.size() < 200) s += "x";
  return s;
}

}  // namespace

TEST_F(MailTest, PlainLoginBothMechanisms) {
  struct Case {
    // The word enum is needed: mailer also has a method called authtype, which hides the type of
    // that name.
    enum smtpkit::mailer::authtype type;
    const char* mech;
  } cases[] = {{smtpkit::mailer::LOGIN, "LOGIN"}, {smtpkit::mailer::PLAIN, "PLAIN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mech);
    // A new server for each mechanism, so its log holds the login of this case alone.
    auto server = StartSmtp("plain", {"--user", "nvruser", "--password", "p4ss word"});
    auto m = Client();
    m->username("nvruser");
    m->password("p4ss word");
    m->authtype(c.type);
    m->send();
    EXPECT_EQ(m->response().substr(0, 4), "250 ") << m->response();
    // The 250 does not tell how the login was made, so the mechanism is read from the server's
    // log.
    EXPECT_TRUE(server->WaitFor(std::string("AUTH ok ") + c.mech, 2000)) << server->All();
    EXPECT_TRUE(server->WaitFor("MAIL ", 3000));
  }
}

TEST_F(MailTest, WrongPasswordIsTheServersRefusalWithoutThePassword) {
  auto server = StartSmtp("plain", {"--user", "nvruser", "--password", "right"});
  auto m = Client();
  m->username("nvruser");
  m->password("wrongsecret");
  m->send();
  EXPECT_EQ(m->response().substr(0, 3), "535") << m->response();
  // The password must not turn up in the text handed back to the caller, in which the server's own
  // refusal is passed on.
  EXPECT_EQ(m->response().find("wrongsecret"), std::string::npos);
  EXPECT_EQ(server->Count("MAIL "), 0u);
}

TEST_F(MailTest, CapturedMailAsAReaderSeesIt) {
  auto server = StartSmtp("plain");
  std::string attachment = m_root.Dir() + "/snap.jpg";
  vigiltest::WriteFile(attachment, AllBytes());
  std::string subject = LongUtf8Subject();
  // Guards the helper: the subject has to be long enough to be folded over several header lines.
  ASSERT_EQ(subject.size(), 200u);

  // Built by hand rather than by Client(), so that sender, recipients and their order are exactly
  // those listed here.
  smtpkit::mailer m(false, static_cast<unsigned short>(m_port));
  m.setwaits(FastWaits());
  m.setserver("127.0.0.1");
  // The literal is split after \x9c because the "be" that follows are hexadecimal digits and would
  // be read as part of the escape.
  m.setsender(
      "Kamera \xc3\x9c"
      "berwachung <nvr@example.test>");
  m.addrecipient("first@example.test");
  m.addrecipient("Second <second@example.test>", smtpkit::mailer::TO);
  m.addrecipient("copy@example.test", smtpkit::mailer::Cc);
  m.addrecipient("hidden@example.test", 7);  // out of range: blind copy
  m.setsubject(subject);
  // Mixes both kinds of line end with two-byte characters; the HTML part must come back with the
  // same bytes.
  m.setmessageHTML(std::string("Motion\r\nat <b>gate</b>\n\xc3\xa9t\xc3\xa9"));
  ASSERT_TRUE(m.attach(attachment));
  m.send();
  // An assertion, because all that follows reads the captured mail.
  ASSERT_EQ(m.response().substr(0, 4), "250 ") << m.response();

  // The envelope names every recipient in the order added, the blind copy included, and with the
  // bare address where a name was given.
  EXPECT_EQ(Envelope(1),
            "FROM nvr@example.test\nRCPT first@example.test\nRCPT second@example.test\n"
            "RCPT copy@example.test\nRCPT hidden@example.test\n");
  auto f = ParseMail(1);
  std::string headers;
  // HEADER occurs once per header line, so all its entries are gathered into one text to search.
  for (auto it = f.equal_range("HEADER").first; it != f.equal_range("HEADER").second; ++it)
    headers += it->second + "\n";
  EXPECT_NE(headers.find("From 'nvr@example.test (=?utf-8?b?"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Reply-To 'nvr@example.test'"), std::string::npos) << headers;
  // The backslashes are literal: the headers are reported in Python's quoted form, so the fold
  // between the two addresses shows up as \r\n and a space.
  EXPECT_NE(headers.find("To 'first@example.test,\\r\\n second@example.test'"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Cc 'copy@example.test'"), std::string::npos) << headers;
  // The blind copy may appear in the envelope but in no header, neither as an address nor as a Bcc
  // line.
  EXPECT_EQ(headers.find("hidden"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("Bcc"), std::string::npos) << headers;
  // The name keeps the space in front of "<".
  EXPECT_EQ(One(f, "FROMNAME"), Hex("Kamera \xc3\x9c"
                                    "berwachung "));
  EXPECT_EQ(One(f, "SUBJECT"), Hex(subject));
  EXPECT_NE(One(f, "DATE").find("T"), std::string::npos) << One(f, "DATE");

  std::vector<std::string> types;
  for (auto it = f.equal_range("TYPE").first; it != f.equal_range("TYPE").second; ++it) types.push_back(it->second);
  // Containers come before their parts: the mixed mail holds the alternative pair and then the
  // attachment. The attachment's type is "image/jpg", with the file's extension as subtype.
  EXPECT_EQ(types, (std::vector<std::string>{"multipart/mixed", "multipart/alternative", "text/plain", "text/html",
                                             "image/jpg"}));
  EXPECT_EQ(One(f, "PLAIN"), Hex("\r\n"));  // the empty part: a blank line
  EXPECT_EQ(One(f, "HTML"), Hex("Motion\r\nat <b>gate</b>\n\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(One(f, "ATTACH"), "snap.jpg image/jpg " + Hex(AllBytes()));
}

TEST_F(MailTest, SendMailIsOneOnlyForAFinal250) {
  // The server demands a login, so the calls below can be told apart by who logs in and how.
  auto server = StartSmtp("plain", {"--user", "u1", "--password", "pw"});
  CEventHandler handler;
  handler.SetWaits(FastWaits());
  std::string port = std::to_string(m_port);
  EXPECT_EQ(handler.SendMail("127.0.0.1", "nvr@example.test", "a@example.test;\nb@example.test;;", "Subject", "Body",
                             "", 1, "u1", "pw", static_cast<unsigned long>(m_port), 0),
            1)
      << handler.LastResponse();
  // The list "a;\nb;;" gives two recipients: the line feed is dropped and the empty pieces are
  // passed over.
  EXPECT_EQ(Envelope(1), "FROM nvr@example.test\nRCPT a@example.test\nRCPT b@example.test\n");
  EXPECT_EQ(One(ParseMail(1), "HTML"), Hex("Body"));
  ASSERT_EQ(handler.SendMail("127.0.0.1", "nvr@example.test", "a@example.test", "S", "one\r\ntwo\nthree", "", 1, "u1",
                             "pw", static_cast<unsigned long>(m_port), 0),
            1);
  // Line feeds become "<br>"; the carriage return stays.
  EXPECT_EQ(One(ParseMail(2), "HTML"), Hex("one\r<br>two<br>three"));
  // Wrong password: the server refuses, 0.
  EXPECT_EQ(handler.SendMail("127.0.0.1", "nvr@example.test", "a@example.test", "S", "B", "", 1, "u1", "bad",
                             static_cast<unsigned long>(m_port), 0),
            0);
  // Login asked for with an empty user name: sent without login, which this
  // server requires.
  EXPECT_EQ(handler.SendMail("127.0.0.1", "nvr@example.test", "a@example.test", "S", "B", "", 1, "", "pw",
                             static_cast<unsigned long>(m_port), 0),
            0);
  // 530 means that a login is required, whereas a wrong password gives 535. It shows that none was
  // attempted.
  EXPECT_EQ(handler.LastResponse().substr(0, 3), "530") << handler.LastResponse();
  // A recipient piece past 511 characters is skipped, not cut.
  std::string longRecipient = std::string(520, 'l') + "@example.test";
  // The long piece has 520 + 13 = 533 characters. The call still succeeds, because the second
  // recipient is left.
  EXPECT_EQ(handler.SendMail("127.0.0.1", "nvr@example.test", (longRecipient + ";c@example.test").c_str(), "S", "B", "",
                             1, "u1", "pw", static_cast<unsigned long>(m_port), 0),
            1);
  // Number 3, since the two refused attempts above left no captured mail.
  EXPECT_EQ(Envelope(3), "FROM nvr@example.test\nRCPT c@example.test\n");
  // A port given in more than 16 bits keeps its low 16.
  EXPECT_EQ(handler.SendMail("127.0.0.1", "nvr@example.test", "a@example.test", "S", "B", "", 1, "u1", "pw",
                             0x10000ul + static_cast<unsigned long>(m_port), 0),
            1)
      << handler.LastResponse();
}

TEST_F(MailTest, ImplicitTlsWithLoginAndClientCertificate) {
  InstallClientFiles();
  // The server is given a CA for client certificates, so the installed client files are needed for
  // the handshake here.
  auto server = StartSmtp("tls", {"--client-ca", m_certs + "/ca.pem", "--user", "tlsuser", "--password", "pw"});
  auto m = Client("localhost");
  m->setUseSSL(true);
  m->username("tlsuser");
  m->password("pw");
  m->send();
  EXPECT_EQ(m->response().substr(0, 4), "250 ") << m->response() << server->All();
  // The exact list also shows that the client connected just once and sent the name it was given.
  EXPECT_EQ(server->Lines("SNI "), std::vector<std::string>{"SNI localhost"});
  EXPECT_TRUE(server->WaitFor("AUTH ok LOGIN", 3000));
  EXPECT_TRUE(server->WaitFor("MAIL ", 3000));
}

TEST_F(MailTest, TlsToADottedAddressChecksTheAddress) {
  InstallClientFiles();
  // The same server certificate has to match the address as well as the name, as no host name is
  // given here.
  auto server = StartSmtp("tls");
  auto m = Client("127.0.0.1");
  m->setUseSSL(true);
  m->send();
  EXPECT_EQ(m->response().substr(0, 4), "250 ") << m->response();
  EXPECT_EQ(server->Count("SNI "), 0u);  // no SNI for an address
}

TEST_F(MailTest, TlsServerThatCannotBeTrustedFailsBeforeAnySmtpWord) {
  // "other" fails even for the usual name, and "wrongname" is tried by name and by address, so
  // both forms of the host check are covered.
  struct Case {
    const char* cert;
    const char* host;
  } cases[] = {{"other", "localhost"}, {"wrongname", "localhost"}, {"wrongname", "127.0.0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " " + c.host);
    InstallClientFiles();
    auto server = StartSmtp("tls", {}, c.cert);
    auto m = Client(c.host);
    m->setUseSSL(true);
    m->send();
    EXPECT_EQ(m->response(), "554 Transaction failed: server connect error.");
    // Nothing may have been said in SMTP by then, neither a command nor a credential.
    EXPECT_EQ(Wire(), "");
  }
}

TEST_F(MailTest, ClientFilesThatCannotBeUsedFailTheTlsSetUp) {
  struct Case {
    const char* what;
    bool install;
    std::string pass;
  } cases[] = {{"no client.pem", false, ""},
               {"wrong pass phrase", true, "notthepass"},
               {"pass phrase past OpenSSL's buffer", true, std::string(5000, 'p')}};
  // One server serves all cases, since none of them is meant to reach it; the count at the end
  // confirms that.
  auto server = StartSmtp("tls");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the file the previous case installed, so each case starts without one.
    std::remove(m_root.Path(smtpkit::KEYFILE).c_str());
    if (c.install) InstallClientFiles("ca.pem", c.pass);
    auto m = Client("localhost");
    m->setUseSSL(true);
    m->send();
    // A failed set-up has a response of its own, distinct from the 554 for a failed connect or
    // handshake.
    EXPECT_EQ(m->response(), "999 initOurSocket failed.");
  }
  EXPECT_EQ(server->Count("SNI "), 0u);
}

TEST_F(MailTest, StarttlsOnlyServerWithLoginGetsNoCredential) {
  auto server = StartSmtp("starttls", {"--user", "someone", "--password", "hush-secret"});
  auto m = Client();
  m->username("someone");
  m->password("hush-secret");
  m->send();
  // Before STARTTLS this server offers no login, so the client stops with the same words as for an
  // unknown mechanism.
  EXPECT_EQ(m->response(), "554 smtpkit only handles LOGIN or PLAIN authentication at present!");
  std::string wire = Wire();
  // Shows that the recording works; otherwise the missing secrets below would prove nothing.
  EXPECT_NE(wire.find("EHLO "), std::string::npos) << wire;
  // Both forms are searched, because AUTH sends user name and password in base64, where the plain
  // text would not be found.
  for (const std::string& secret :
       {std::string("someone"), std::string("hush-secret"), smtpkit::base64encode(std::string("someone"), false),
        smtpkit::base64encode(std::string("hush-secret"), false)}) {
    EXPECT_EQ(wire.find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(server->Count("AUTH "), 0u);
}

TEST_F(MailTest, StarttlsOnlyServerWithoutLoginRefusesTheMail) {
  auto server = StartSmtp("starttls");
  auto m = Client();
  m->send();
  // Without a login the client does not need an AUTH offer and goes on, so here it is the server
  // that refuses, with its 530.
  EXPECT_EQ(m->response().substr(0, 4), "530 ") << m->response();
  EXPECT_EQ(server->Count("MAIL "), 0u);
}
