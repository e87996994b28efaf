// "email.ini" and the address book as the event engine keeps them.
#include <gtest/gtest.h>

#include <chrono>

#include <functional>

#include "base/QvAssert.h"
#include "events/EventActionManager.h"
#include "support/TestRoot.h"
#include "support/FarCount.h"

namespace {

struct Loaded {
  HotlineOption option;
  std::vector<ContactInfo> book;
};

Loaded LoadText(const vigiltest::CTestRoot& root, const std::string& text) {
  vigiltest::MakeDirs(root.Path("/etc/nvr"));
  vigiltest::WriteFile(root.Path("/etc/nvr/email.ini"), text);
  CEventActionManager engine;
  EXPECT_TRUE(engine.LoadSmtpEmail("email.ini"));
  Loaded l;
  engine.GetHotlineOption(l.option);
  engine.GetAddressBook(l.book);
  return l;
}

}  // namespace

// A count of two thousand million with an entry numbered 999999999: the
// book holds what the page keeps and that entry, read at once.
TEST(MailSettings, AFarNumberedContactCostsWhatTheBookHolds) {
  vigiltest::CTestRoot root;
  const auto start = std::chrono::steady_clock::now();
  Loaded l = LoadText(root,
                      "[SMTP]\n[Contactors]\nCount=2000000000\nName0=Ann\nEmail0=ann@example.test\n"
                      "Name999999999=Zed\nEmail999999999=zed@example.test\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, vigiltest::kFarCountBound);
  ASSERT_EQ(l.book.size(), 257u);
  EXPECT_EQ(l.book[0].Name, "Ann");
  EXPECT_EQ(l.book[1].Name, "");
  EXPECT_EQ(l.book[256].EMail, "zed@example.test");
}

TEST(MailSettings, EmailIniTable) {
  struct Case {
    const char* name;
    std::string smtp;
    std::function<void(const HotlineOption&)> check;
  } cases[] = {
      {"all keys",
       "Address=mail.example.test\nSender=Cam <nvr@example.test>\nSubject=Alarm\nBody=One\nAuthentication=1\n"
       "UserName=u\nPassword=p\nUseSSL=1\nPort=465\n",
       [](const HotlineOption& o) {
         EXPECT_EQ(o.szSMTP, "mail.example.test");
         EXPECT_EQ(o.szSender, "Cam <nvr@example.test>");
         EXPECT_EQ(o.szSubject, "Alarm");
         EXPECT_TRUE(o.bNeedAuth);
         EXPECT_EQ(o.szSmtpUser, "u");
         EXPECT_EQ(o.szSmtpPassword, "p");
         EXPECT_TRUE(o.bUseSSL);
         EXPECT_EQ(o.smtpPort, 465u);
       }},
      {"no keys", "",
       [](const HotlineOption& o) {
         EXPECT_EQ(o.szSMTP, "");
         EXPECT_FALSE(o.bNeedAuth);
         EXPECT_FALSE(o.bUseSSL);
         EXPECT_EQ(o.smtpPort, 25u);
       }},
      {"UseSSL 2 is on", "UseSSL=2\n", [](const HotlineOption& o) { EXPECT_TRUE(o.bUseSSL); }},
      {"Authentication as a word is off", "Authentication=true\n",
       [](const HotlineOption& o) { EXPECT_FALSE(o.bNeedAuth); }},
      {"Body with backslash-n", "Body=First line.\\nSecond line.\n",
       [](const HotlineOption& o) { EXPECT_EQ(o.szBody, "First line.\nSecond line."); }},
      {"Body with another escape", "Body=a\\qb\\\n", [](const HotlineOption& o) { EXPECT_EQ(o.szBody, "aqb"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::CTestRoot root;
    c.check(LoadText(root, "[SMTP]\n" + c.smtp + "[Contactors]\nCount=0\n").option);
  }
}

TEST(MailSettings, ContactorsTable) {
  struct Case {
    const char* name;
    std::string section;
    std::vector<std::pair<std::string, std::string>> book;
  } cases[] = {
      {"two full",
       "Count=2\nName0=Ann\nEmail0=ann@example.test\nName1=Bob\nEmail1=bob@example.test\n",
       {{"Ann", "ann@example.test"}, {"Bob", "bob@example.test"}}},
      {"second missing", "Count=2\nName0=Ann\nEmail0=ann@example.test\n", {{"Ann", "ann@example.test"}, {"", ""}}},
      {"count not a number", "Count=many\nName0=Ann\n", {}},
      {"no count", "Name0=Ann\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vigiltest::CTestRoot root;
    Loaded l = LoadText(root, "[SMTP]\n[Contactors]\n" + c.section);
    std::vector<std::pair<std::string, std::string>> got;
    for (const ContactInfo& ci : l.book) {
      got.emplace_back(ci.Name, ci.EMail);
      EXPECT_EQ(ci.Phone, "");
      EXPECT_EQ(ci.Description, "");
    }
    EXPECT_EQ(got, c.book);
  }
}

TEST(MailSettings, MissingFileKeepsThePreviousSettings) {
  vigiltest::CTestRoot root;
  vigiltest::MakeDirs(root.Path("/etc/nvr"));
  vigiltest::WriteFile(root.Path("/etc/nvr/email.ini"),
                       "[SMTP]\nAddress=kept.example.test\n[Contactors]\nCount=1\nName0=Ann\nEmail0=a@example.test\n");
  CEventActionManager engine;
  ASSERT_TRUE(engine.LoadSmtpEmail("email.ini"));
  std::remove(root.Path("/etc/nvr/email.ini").c_str());
  EXPECT_FALSE(engine.LoadSmtpEmail("email.ini"));
  HotlineOption o;
  engine.GetHotlineOption(o);
  EXPECT_EQ(o.szSMTP, "kept.example.test");
  EXPECT_EQ(engine.GetContactPersonCount(), 1);
}

TEST(MailSettings, AddressBookLookups) {
  vigiltest::CTestRoot root;
  CEventActionManager engine;
  std::vector<ContactInfo> book(3);
  book[0].Name = "Ann";
  book[0].EMail = "first@example.test";
  book[1].Name = "Bob";
  book[1].EMail = "bob@example.test";
  book[2].Name = "Ann";
  book[2].EMail = "second@example.test";
  EXPECT_TRUE(engine.SetAddressBook(book));
  EXPECT_EQ(engine.GetContactPersonCount(), 3);
  EXPECT_EQ(engine.GetContactPersonName(1), "Bob");
  EXPECT_EQ(engine.GetContactPersonName(-1), "");
  EXPECT_EQ(engine.GetContactPersonName(3), "");
  EXPECT_EQ(engine.GetContactPersonInfo("Ann", ContactEmail), "first@example.test");
  EXPECT_EQ(engine.GetContactPersonInfo("ann", ContactEmail), "");
  EXPECT_EQ(engine.GetContactPersonInfo(nullptr, ContactEmail), "");
  // Another contact type: one assertion line per contact of that name.
  EXPECT_EQ(engine.GetContactPersonInfo("Ann", static_cast<ContactType>(2)), "");
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  size_t lines = 0;
  for (size_t p = log.find("ASSERT fail"); p != std::string::npos; p = log.find("ASSERT fail", p + 1)) ++lines;
  EXPECT_EQ(lines, 2u);

  HotlineOption o;
  o.szSMTP = "set.example.test";
  engine.SetHotlineOption(o);
  HotlineOption back;
  engine.GetHotlineOption(back);
  EXPECT_EQ(back.szSMTP, "set.example.test");
}

TEST(MailSettings, TextConversionsAndSplits) {
  QvString out;
  ReplaceLFtoBR("a\r\nb\nc", out);
  EXPECT_EQ(out, "a\r<br>b<br>c");
  ReplaceBsNtoLF("x\\ny\\\\z\\", out);
  EXPECT_EQ(out, "x\ny\\z");
  std::vector<QvString> names;
  CEventActionManager::FormatContactor("Ann;;Bob;", names);
  EXPECT_EQ(names, (std::vector<QvString>{"Ann", "Bob"}));
  EXPECT_EQ(SplitPieces("a@x;b@x\nc@x;;", ";\n"), (std::vector<QvString>{"a@x", "b@x", "c@x"}));
}
