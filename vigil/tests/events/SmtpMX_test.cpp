// MX lookup: the query bytes, replies parsed within their bounds, and a
// send through a scripted DNS responder to the exchangers in their order.
#include "MailFixture.h"

using mailtest::Hex;
using mailtest::MailTest;

namespace {

// Puts DNS messages together byte by byte, checks smtpkit's query builder and reply parser against
// them, and then sends mail with a scripted DNS responder in place of a real one. Reply starts a
// packet with header and question, and AddMX appends records whose exchange names come from Label.
// The order matters, because the compression pointers (0xC0, 12) rely on the question name
// starting right after the 12-byte header.
typedef std::vector<unsigned char> Bytes;

void Add(Bytes& b, std::initializer_list<int> v) {
  for (int x : v) b.push_back(static_cast<unsigned char>(x));
}
// Writes a length byte before each label: "example.test" becomes 7 example 4 test. The closing
// zero is left out, because the caller ends the name either with it or with a pointer.
void AddName(Bytes& b, const std::string& dotted) {
  size_t start = 0;
  while (start < dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    b.push_back(static_cast<unsigned char>(dot - start));
    b.insert(b.end(), dotted.begin() + static_cast<long>(start), dotted.begin() + static_cast<long>(dot));
    start = dot + 1;
  }
}

// Header with the counts, the question for example.test (its name at 12).
Bytes Reply(int rcode, int an, int ns = 0, int ar = 0) {
  Bytes b;
  // The counts are written into the low byte only, so they must stay below 256. They are what the
  // packet claims; nothing ties them to the records added later.
  Add(b, {0x01, 0x01, 0x81, 0x80 | rcode, 0, 1, 0, an, 0, ns, 0, ar});
  AddName(b, "example.test");
  Add(b, {0, 0, 15, 0, 1});
  return b;
}

// An MX record owned by the question name; exchange holds its name bytes.
void AddMX(Bytes& b, int pref, const Bytes& exchange) {
  // Owner pointer, type 15 (MX), class 1, a lifetime of 0x0e10 = 3600 s, then the data length,
  // which includes the two preference bytes: "mail" plus a pointer is 7 bytes, so the length is 9.
  Add(b, {0xC0, 12, 0, 15, 0, 1, 0, 0, 0x0e, 0x10, 0, static_cast<int>(2 + exchange.size()), 0, pref});
  b.insert(b.end(), exchange.begin(), exchange.end());
}

Bytes Label(const std::string& dotted, bool pointToQuestion) {
  Bytes b;
  AddName(b, dotted);
  if (pointToQuestion) Add(b, {0xC0, 12});
  else b.push_back(0);
  return b;
}

std::vector<std::string> Parse(const Bytes& b, bool* ok = nullptr) {
  std::vector<std::string> names;
  bool r = smtpkit::ParseMXReply(b.data(), static_cast<int>(b.size()), names);
  if (ok) *ok = r;
  return names;
}

std::string HexBytes(const Bytes& b) { return Hex(std::string(b.begin(), b.end())); }

// The port the responder bound (it is given port 0 and says which it got).
int ReadyPort(mailtest::ScriptPeer& peer) {
  const std::vector<std::string> ready = peer.Lines("READY ");
  // Skips the six characters of "READY "; -1 when no such line came.
  return ready.empty() ? -1 : atoi(ready[0].c_str() + 6);
}

}  // namespace

TEST(MailMX, QueryBytes) {
  unsigned char buf[512];
  int n = smtpkit::BuildMXQuery("mx.example.test", buf, sizeof(buf));
  Bytes want;
  Add(want, {0x01, 0x01, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0});
  AddName(want, "mx.example.test");
  Add(want, {0, 0, 15, 0, 1});
  ASSERT_EQ(n, static_cast<int>(want.size()));
  EXPECT_EQ(Bytes(buf, buf + n), want);
  EXPECT_EQ(smtpkit::BuildMXQuery("mx.example.test.", buf, sizeof(buf)), n);
  EXPECT_EQ(Bytes(buf, buf + n), want);
  // A name that cannot be encoded gives 0: an empty one, a label of 64 bytes (DNS allows 63), an
  // empty label between two dots, and a name of 624 characters, which is over the DNS limit and
  // larger than the buffer.
  EXPECT_EQ(smtpkit::BuildMXQuery("", buf, sizeof(buf)), 0);
  EXPECT_EQ(smtpkit::BuildMXQuery(std::string(64, 'a') + ".test", buf, sizeof(buf)), 0);
  EXPECT_EQ(smtpkit::BuildMXQuery("a..test", buf, sizeof(buf)), 0);
  std::string longName;
  for (int i = 0; i < 20; ++i) longName += std::string(30, 'a') + ".";
  EXPECT_EQ(smtpkit::BuildMXQuery(longName + "test", buf, sizeof(buf)), 0);
}

TEST(MailMX, ReplyParseTable) {
  Bytes two = Reply(0, 3);
  AddMX(two, 10, Label("mail", true));
  Add(two, {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1});  // an A record: nothing
  AddMX(two, 20, Label("backup.other.test", false));
  EXPECT_EQ(Parse(two), (std::vector<std::string>{"mail.example.test", "backup.other.test"}));

  bool ok = true;
  // Code 3 makes the parse fail although a good MX record follows. ok starts as true so that the
  // false must come from the call.
  Bytes refused = Reply(3, 1);
  AddMX(refused, 10, Label("mail", true));
  EXPECT_TRUE(Parse(refused, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Parse(Bytes{1, 1, 0x81}, &ok).empty());
  EXPECT_FALSE(ok);

  Bytes outside = Reply(0, 1);
  // 0xC1F4 without its two pointer bits is 0x1F4 = 500, past the end of the packet. Only this
  // record is dropped; the reply as a whole still counts as parsed.
  AddMX(outside, 10, Bytes{4, 'm', 'a', 'i', 'l', 0xC1, 0xF4});  // points to 500
  EXPECT_TRUE(Parse(outside, &ok).empty());
  EXPECT_TRUE(ok);

  Bytes loop = Reply(0, 1);
  // AddMX writes 12 bytes up to the data and 2 of preference before the name. The packet is 30
  // bytes so far, so the name starts at 44 and points to itself; a parser that just followed it
  // would never end.
  int at = static_cast<int>(loop.size()) + 14;  // where the exchange name starts
  AddMX(loop, 10, Bytes{0xC0, static_cast<unsigned char>(at)});
  EXPECT_TRUE(Parse(loop).empty());

  Bytes shortData = Reply(0, 5);  // five answers promised, one there, cut short
  AddMX(shortData, 10, Label("mail", true));
  Bytes cut = shortData;
  AddMX(cut, 20, Label("second", true));
  // Cuts into the data of the second record. The first one, read before the cut, must still be
  // returned.
  cut.resize(cut.size() - 3);
  EXPECT_EQ(Parse(cut), std::vector<std::string>{"mail.example.test"});

  Bytes authority = Reply(0, 0, 1, 1);  // records of every section count
  AddMX(authority, 10, Label("ns-side", true));
  AddMX(authority, 10, Label("extra", true));
  EXPECT_EQ(Parse(authority), (std::vector<std::string>{"ns-side.example.test", "extra.example.test"}));
}

TEST_F(MailTest, MxLookupTriesTheExchangersInOrder) {
  auto smtp = StartFake(
      "[{\"send\": \"220 mx\\r\\n\"}, {\"line\": 1}, {\"send\": \"250 mx\\r\\n\"}, {\"line\": 1},"
      " {\"send\": \"250 ok\\r\\n\"}, {\"line\": 1}, {\"send\": \"250 ok\\r\\n\"}, {\"line\": 1},"
      " {\"send\": \"354 go\\r\\n\"}, {\"data\": 1}, {\"send\": \"250 via mx\\r\\n\"}, {\"line\": 1},"
      " {\"send\": \"221 bye\\r\\n\"}]");
  Bytes reply = Reply(0, 2);
  // The first exchanger by preference refuses the connection, so the mailer has to go on to the
  // second, where the scripted server answers.
  AddMX(reply, 10, Label("127.0.0.2", false));  // nothing listens there
  AddMX(reply, 20, Label("127.0.0.1", false));
  std::string replies = m_root.Dir() + "/dns.txt";
  vigiltest::WriteFile(replies, HexBytes(reply) + "\n");
  mailtest::ScriptPeer dns("fake_dns_server.py", {"--port", "0", "--replies", replies});
  ASSERT_TRUE(dns.WaitReady());
  const int dnsPort = ReadyPort(dns);

  smtpkit::mailer m(true, static_cast<unsigned short>(m_port));
  m.setwaits(FastWaits());
  m.setdnsport(static_cast<unsigned short>(dnsPort));
  m.setserver("127.0.0.1");
  m.setsender("nvr@example.test");
  m.addrecipient("ops@example.test");
  m.setsubject("MX");
  m.setmessage("via mx");
  m.send();
  EXPECT_EQ(m.response(), "250 via mx\r\n");
  unsigned char query[512];
  int n = smtpkit::BuildMXQuery("example.test", query, sizeof(query));
  // The server's line reaches us through its output pipe, after its answer.
  EXPECT_TRUE(dns.WaitFor("QUERY ", 5000));
  // Exactly one query, for the domain part of the recipient's address.
  EXPECT_EQ(dns.Lines("QUERY "), std::vector<std::string>{"QUERY " + HexBytes(Bytes(query, query + n))});
}

TEST_F(MailTest, MxLookupFailures) {
  std::string replies = m_root.Dir() + "/dns.txt";
  vigiltest::WriteFile(replies, HexBytes(Reply(2, 0)) + "\n");
  mailtest::ScriptPeer dns("fake_dns_server.py", {"--port", "0", "--replies", replies});
  ASSERT_TRUE(dns.WaitReady());
  const int dnsPort = ReadyPort(dns);
  struct Case {
    const char* recipient;
  } cases[] = {{"ops@example.test"}, {"nodomain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipient);
    smtpkit::mailer m(true, 25);
    m.setwaits(FastWaits());
    m.setdnsport(static_cast<unsigned short>(dnsPort));
    m.setserver("127.0.0.1");
    m.setsender("nvr@example.test");
    m.addrecipient(c.recipient);
    m.send();
    EXPECT_EQ(m.response(), "451 Requested action aborted: No MX records ascertained");
  }
}
