// Composition of the mail client's message: Base64 lines, addresses, the
// plain body's wire form, encoded header words and the header and MIME layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "base/Base64Utils.h"
#include "base/QvClock.h"
#include "events/smtp.h"
#include "support/TestRoot.h"

using smtpkit::mailer;

namespace {

std::string Text(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// Pins TZ to UTC and the clock to 2023-11-14 22:13:20 for the Date line.
class FixedTime {
 public:
  FixedTime() : m_clock(100000, 1700000000LL * 1000000000LL), m_override(&m_clock) {
    const char* tz = getenv("TZ");
    m_hadTz = tz != nullptr;
    if (tz) m_oldTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~FixedTime() {
    if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  CQvManualClock m_clock;
  CQvClockOverride m_override;
  bool m_hadTz = false;
  std::string m_oldTz;
};

// The body between the header block and the end of data.
std::string PlainBodyOf(mailer& m) {
  std::string msg = Text(m.makesmtpmessage());
  size_t start = msg.find("\r\n\r\n");
  return msg.substr(start + 4, msg.size() - start - 4 - 5);
}

}  // namespace

TEST(MailBase64, LineBreaksEveryTwentySixGroups) {
  struct Case {
    size_t bytes;
    size_t firstLine;
    std::string tail;  // what follows the first line's break
  } cases[] = {{77, 103, "="}, {78, 104, ""}, {79, 104, "==="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<char> in(c.bytes, 'M');
    std::string out = Text(smtpkit::base64encode(in, true));
    size_t br = out.find("\r\n");
    ASSERT_NE(br, std::string::npos);
    EXPECT_EQ(br, c.firstLine);
    std::string tail = out.substr(br + 2);
    if (c.bytes == 79) {
      EXPECT_EQ(tail.size(), 4u);
      EXPECT_EQ(tail.substr(2), "==");
    } else {
      EXPECT_EQ(tail, c.tail);
    }
    std::string flat = Text(smtpkit::base64encode(in, false));
    EXPECT_EQ(flat.find('\r'), std::string::npos);
    EXPECT_EQ(flat, out.substr(0, br) + tail);
  }
  EXPECT_EQ(smtpkit::base64encode(std::string("Man\xff"), false), "TWFu/w==");
  EXPECT_EQ(smtpkit::base64encode(std::string(""), true), "");
}

TEST(MailBase64, PassPhraseCallbackNeedsRoomForTheZero) {
  std::string pass = "abcdefgh";
  char buf[16];
  EXPECT_EQ(smtpkit::password_cb(buf, 8, 0, &pass), 0);
  EXPECT_EQ(smtpkit::password_cb(buf, 9, 0, &pass), 8);
  EXPECT_STREQ(buf, "abcdefgh");
}

TEST(MailAddress, ParseTable) {
  struct Case {
    const char* text;
    const char* name;
    const char* address;
  } cases[] = {
      {"", "", ""},
      {"Front Desk <desk@example.test>", "Front Desk ", "desk@example.test"},
      {"<desk@example.test> Front Desk ", "Front Desk", "desk@example.test"},
      {"<desk@example.test>x", "", "desk@example.test"},
      {"<desk@example.test>", "", "desk@example.test"},
      {"Name <desk@example.test", "", ""},
      {"desk@example.test>", "", ""},
      {"desk@example.test", "", "desk@example.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    mailer::Address a = mailer::parseaddress(c.text);
    EXPECT_EQ(a.name, c.name);
    EXPECT_EQ(a.address, c.address);
  }
  EXPECT_EQ(mailer::getserveraddress("a@example.test"), "example.test");
  EXPECT_EQ(mailer::getserveraddress("a@"), "");
  EXPECT_EQ(mailer::getserveraddress("nobody"), "");
}

TEST(MailAddress, RecipientsAndSenderRefusals) {
  mailer m;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(m.addrecipient("r" + std::to_string(i) + "@example.test"));
  EXPECT_FALSE(m.addrecipient("r100@example.test"));
  EXPECT_TRUE(m.removerecipient("r5@example.test"));
  EXPECT_FALSE(m.removerecipient("r5@example.test"));
  EXPECT_TRUE(m.addrecipient("again@example.test"));

  mailer c;
  for (const char* bad : {"a@example.test\r\nRCPT TO:<x@evil.test>", "a@example.test\n", "a\x01@example.test",
                          "a@example.test\x7f", ""}) {
    EXPECT_FALSE(c.addrecipient(bad));
    EXPECT_FALSE(c.setsender(bad));
  }
  EXPECT_FALSE(c.setsubject(""));
  EXPECT_FALSE(c.setserver(""));
  EXPECT_FALSE(c.setmessage(std::string()));
  EXPECT_FALSE(c.attach(""));
  EXPECT_FALSE(c.attach("/no/such/file"));
}

// An attachment is a regular file of at most 8 MiB, never reached through a
// link: a list left in a shared folder may have been swapped.
TEST(MailLayout, AttachmentsAreBoundedRegularFilesNeverFollowed) {
  vigiltest::CTestRoot root;
  const std::string dir = root.Dir() + "/work";
  vigiltest::MakeDirs(dir);
  ASSERT_TRUE(vigiltest::WriteFile(root.Path("/etc/shadow"), "admin:$6$x$y:19000:0:99999:7:::\n"));
  ASSERT_EQ(symlink(root.Path("/etc/shadow").c_str(), (dir + "/linked.log").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo.log").c_str(), 0600), 0);
  ASSERT_TRUE(vigiltest::WriteFile(dir + "/full.log", ""));
  ASSERT_EQ(truncate((dir + "/full.log").c_str(), 8 << 20), 0);
  ASSERT_TRUE(vigiltest::WriteFile(dir + "/over.log", ""));
  ASSERT_EQ(truncate((dir + "/over.log").c_str(), (8 << 20) + 1), 0);
  mailer m;
  for (const char* name : {"/linked.log", "/fifo.log", "/over.log"}) EXPECT_FALSE(m.attach(dir + name)) << name;
  EXPECT_TRUE(m.attach(dir + "/full.log"));
}

TEST(MailBody, WireFormTable) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {".", ".."},
      {".a", "..a"},
      {".abc", "..abc"},
      {"a\n.b", "a\r\n..b"},
      {"line\r\n.second\n.third", "line\r\n..second\r\n..third"},
      {"\n.", "\r\n.."},
      {"\nx", "\r\nx"},
      {std::string(999, 'a'), std::string(999, 'a')},
      {std::string(2000, 'a'), std::string(998, 'a') + "\r\n" + std::string(998, 'a') + "\r\n" + std::string(4, 'a')},
      {std::string(990, 'a') + " " + std::string(20, 'b'), std::string(990, 'a') + " \r\n" + std::string(20, 'b')},
      {std::string(998, 'a'), std::string(998, 'a')},
      // A break made by the split is escaped too: no lone dot mid-body.
      {std::string(998, 'a') + ".\nmore", std::string(998, 'a') + "\r\n..\r\nmore"},
      {std::string(998, 'a') + ".x", std::string(998, 'a') + "\r\n..x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 20));
    mailer m;
    m.setsender("a@example.test");
    ASSERT_TRUE(m.setmessage(c.in));
    EXPECT_EQ(PlainBodyOf(m), c.out);
  }
}

TEST(MailHeader, EncodedWordsTable) {
  EXPECT_EQ(mailer::encodeHeader("", "utf-8"),
            "=?utf-8?b?"
            "?=");
  EXPECT_EQ(mailer::encodeHeader("Hi", "utf-8"), "=?utf-8?b?SGk=?=");
  for (size_t len : {44u, 45u, 46u, 75u, 76u, 200u}) {
    SCOPED_TRACE(len);
    std::string in;
    while (in.size() < len) in += "\xe2\x82\xac";  // three-byte characters
    in.resize(len - len % 3);
    in += std::string(len % 3, 'x');
    std::string out = mailer::encodeHeader(in, "utf-8");
    std::string decoded;
    size_t pos = 0;
    for (;;) {
      size_t end = out.find("\r\n ", pos);
      std::string word = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      EXPECT_LE(word.size(), 75u);
      ASSERT_EQ(word.substr(0, 10), "=?utf-8?b?");
      ASSERT_EQ(word.substr(word.size() - 2), "?=");
      std::string b64 = word.substr(10, word.size() - 12);
      CBase64Utils codec;
      int n = static_cast<int>(b64.size());
      char* raw = codec.Decode(&b64[0], &n);
      ASSERT_NE(raw, nullptr);
      std::string bytes(raw, static_cast<size_t>(n));
      free(raw);
      // Each word holds whole characters.
      EXPECT_NE(static_cast<unsigned char>(bytes.empty() ? 'a' : bytes[0]) & 0xC0, 0x80u);
      decoded += bytes;
      if (end == std::string::npos) break;
      pos = end + 3;
    }
    EXPECT_EQ(decoded, in);
  }
}

TEST(MailLayout, PlainOnlyMailHasNoMimeParts) {
  FixedTime fixed;
  mailer m;
  m.setsender("nvr@example.test");
  m.addrecipient("a@example.test");
  m.addrecipient("Bee <b@example.test>", mailer::TO);
  m.addrecipient("c@example.test", mailer::Cc);
  m.addrecipient("d@example.test", mailer::Bcc);
  m.setsubject("Hi");
  m.setmessage("body");
  EXPECT_EQ(Text(m.makesmtpmessage()),
            "From: nvr@example.test\r\n"
            "Reply-To: nvr@example.test\r\n"
            "To: a@example.test,\r\n b@example.test\r\n"
            "Cc: c@example.test\r\n"
            "Date: 14 Nov 23 22:13:20 +0000\r\n"
            "Subject: =?utf-8?b?SGk=?=\r\n\r\n"
            "body\r\n.\r\n");
}

TEST(MailLayout, HtmlMailWithAttachment) {
  FixedTime fixed;
  vigiltest::CTestRoot root;
  std::string file = root.Dir() + "/note.txt";
  vigiltest::WriteFile(file, "hi");
  mailer m;
  m.setsender("Cam <nvr@example.test>");
  m.addrecipient("a@example.test");
  m.setsubject("S");
  m.setmessageHTML("<b>x</b>");
  ASSERT_TRUE(m.attach(file));
  const std::string outer = "bounds=_NextP_0056wi_0_8_ty789432_tp";
  const std::string inner = "inner_jfd_0078hj_0_8_part_tp";
  EXPECT_EQ(Text(m.makesmtpmessage()),
            "From: nvr@example.test (=?utf-8?b?Q2FtIA==?=) \r\n"
            "Reply-To: nvr@example.test\r\n"
            "To: a@example.test\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"" +
                outer +
                "\"\r\n"
                "Date: 14 Nov 23 22:13:20 +0000\r\n"
                "Subject: =?utf-8?b?Uw==?=\r\n\r\n"
                "This is a MIME encapsulated message\r\n\r\n--" +
                outer +
                "\r\n"
                "Content-Type: multipart/alternative;\r\n\tboundary=\"" +
                inner + "\"\r\n\r\n\r\n--" + inner +
                "\r\n"
                "Content-type: text/plain; charset=utf-8\r\n\r\n\r\n\r\n--" +
                inner +
                "\r\n"
                "Content-type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                "PGI+eDwvYj4=\r\n\r\n--" +
                inner + "--\r\n\r\n--" + outer +
                "\r\n"
                "Content-Type: text/plain;\r\n\tname=\"note.txt\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"note.txt\"\r\n\r\n"
                "aGk=\r\n\r\n--" +
                outer +
                "--\r\n"
                "\r\n.\r\n");
  // Without the attachment the outer part closes right after the alternative one.
  m.clearattachments();
  std::string noAttach = Text(m.makesmtpmessage());
  EXPECT_NE(noAttach.find("--" + inner + "--\r\n\r\n--" + outer + "--\r\n\r\n.\r\n"), std::string::npos);
}

TEST(MailLayout, AttachmentTypesByNameEnding) {
  struct Case {
    const char* name;
    const char* line;
  } cases[] = {
      {"a.gif", "Content-Type: image/gif;"},
      {"a.jpg", "Content-Type: image/jpg;"},
      {"a.jpeg", "Content-Type: image/jpg;"},
      {"a.JPG", "Content-Type: application/X-other-1;"},
      {"a.txt", "Content-Type: text/plain;"},
      {"a.bmp", "Content-Type: image/bmp;"},
      {"a.htm", "Content-Type: text/html;"},
      {"a.html", "Content-Type: text/html;"},
      {"a.png", "Content-Type: image/png;"},
      {"a.exe", "Content-Type: application/X-exectype-1;"},
      {"a.bin", "Content-Type: application/X-other-1;"},
      {"gif", "Content-Type: application/X-other-1;"},
  };
  vigiltest::CTestRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = root.Dir() + "/" + c.name;
    vigiltest::WriteFile(file, "x");
    mailer m;
    m.setsender("a@example.test");
    ASSERT_TRUE(m.attach(file));
    std::string msg = Text(m.makesmtpmessage());
    EXPECT_NE(msg.find(std::string(c.line) + "\r\n\tname=\"" + c.name + "\""), std::string::npos);
  }
}

TEST(MailLayout, ResetKeepsSenderAndSubject) {
  FixedTime fixed;
  mailer m;
  m.setsender("nvr@example.test");
  m.setsubject("Keep");
  m.addrecipient("a@example.test");
  m.setmessage("gone");
  m.reset();
  std::string msg = Text(m.makesmtpmessage());
  EXPECT_EQ(msg.find("\r\nTo:"), std::string::npos);
  EXPECT_EQ(msg.find("gone"), std::string::npos);
  EXPECT_NE(msg.find("From: nvr@example.test"), std::string::npos);
  EXPECT_NE(msg.find(mailer::encodeHeader("Keep", "utf-8")), std::string::npos);
}
