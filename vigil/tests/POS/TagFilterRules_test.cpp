// Rule files of the point-of-sale filters: the digit encoding, the version
// check, save and load, where "Default" lives, and files the recorder must
// not trust.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "POS/PosTestSupport.h"
#include "POS/TagFilter.h"
#include "support/TestRoot.h"

namespace postest {
namespace {

using vigiltest::FileExists;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

// Drives CTagFilterBase through rule files on a scratch disk and judges it by return values, the
// rule table and the text left in the files. Most tests write an INI text, call IsVaildRuleFile or
// BuildFilterRule with a name and a program version, then look at m_aFilterTable and the strings
// derived from it. Rule texts are stored as decimal digits, so the encoding is checked first and
// the later tests lean on it. Where a refusal should be logged, the assertion log is read before
// and after the call and the sizes are compared.
TEST(RuleEncoding, ThreeDigitsAByte) {
  struct Case {
    std::string text, encoded;
  } encode[] = {
      {"A\r\n", "065013010"},
      {"\xff", "255"},
      {"", ""},
      {"<Transaction End>", "060084114097110115097099116105111110032069110100062"},
  };
  // Both directions are checked from the same pair. 'A' is 65, CR 13 and LF 10, hence 065 013 010.
  // The byte 0xff must give 255, so bytes above 127 are encoded as unsigned values.
  for (const Case& c : encode) {
    EXPECT_EQ(c.encoded, std::string(CTagFilterBase::EncodeRuleString(c.text.c_str()))) << c.text;
    EXPECT_EQ(c.text, std::string(CTagFilterBase::DecodeRuleString(c.encoded.c_str()))) << c.encoded;
  }
  // These inputs are not what the encoder writes, so they are decoded only. The decoder works in
  // whole groups of three and does not reject odd input: 999 - 3 * 256 = 231, which is 0xe7, and
  // "00:" is 0 * 100 + 0 * 10 + 10 = 10.
  struct Decode {
    const char* encoded;
    std::string text;
  } decode[] = {
      {"999", "\xe7"},  // 999 modulo 256
      {"06501", "A"},   // a last group of two digits is dropped
      {"0650", "A"},
      {"00:", std::string(1, '\x0a')},  // not checked: ':' counts as ten
  };
  for (const Decode& c : decode)
    EXPECT_EQ(c.text, std::string(CTagFilterBase::DecodeRuleString(c.encoded))) << c.encoded;
}

// Inherits the scratch disk and current folder, so the name "Till" resolves to Pos("Till.ini") in
// each test.
class RuleFileTest : public PosFolderTest {
 protected:
  // A rule file of the given version line and rule texts (encoded here).
  void WriteRules(const std::string& path, const std::string& versionLine, int count,
                  const std::vector<std::pair<std::string, std::string>>& rules, const std::string& extra = "") {
    // versionLine brings its own line break, so an empty one leaves the section without the key.
    // The count is written as passed and is not taken from rules.size(), so callers keep the two
    // in step.
    std::string text =
        "[INFORMATION]\n" + versionLine + "[TagFilter]\nRuleCount=" + std::to_string(count) + "\n" + extra;
    for (size_t i = 0; i < rules.size(); ++i) {
      char key[32];
      // Keys carry a four-digit index from zero, Original0000 and Replaced0000 for the first rule,
      // the same form SaveFilterRule writes.
      snprintf(key, sizeof(key), "%04zu", i);
      text += std::string("Original") + key + "=" +
              std::string(CTagFilterBase::EncodeRuleString(rules[i].first.c_str())) + "\nReplaced" + key + "=" +
              std::string(CTagFilterBase::EncodeRuleString(rules[i].second.c_str())) + "\n";
    }
    // A failed ASSERT leaves this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(WriteFile(path, text));
  }
};

TEST_F(RuleFileTest, VersionCheck) {
  // The parts are weighed from the left: 3.2.9 and 2.9.9 pass against 3.3.0 although their last
  // part is larger, while 3.3.1 is already too new. A version of two parts is refused with an
  // assertion line, a missing one silently.
  struct Case {
    const char* versionLine;
    BOOL valid;
    bool assertLine;
  } cases[] = {
      {"RULE_VERSION=3.3.0\n", TRUE, false},  {"RULE_VERSION=3.4.0\n", FALSE, false},
      {"RULE_VERSION=3.2.9\n", TRUE, false},  {"RULE_VERSION=2.9.9\n", TRUE, false},
      {"RULE_VERSION=4.0.0\n", FALSE, false}, {"RULE_VERSION=3.3.1\n", FALSE, false},
      {"RULE_VERSION=3.3\n", FALSE, true},    {"", FALSE, false},  // a file without a version is refused
  };
  for (const Case& c : cases) {
    WriteRules(Pos("Till.ini"), c.versionLine, 1, {{"A", "B"}});
    // Taken before the check and compared before the load, so a new line can only come from
    // IsVaildRuleFile.
    const std::string before = Asserts();
    CTagFilterBase f;
    f.m_aFilterTable.push_back({"kept", "rule"});
    EXPECT_EQ(c.valid, f.IsVaildRuleFile("Till", "3.3.0")) << c.versionLine;
    EXPECT_EQ(c.assertLine, Asserts().size() > before.size()) << c.versionLine;
    // A refused file leaves the rules loaded before in force.
    EXPECT_EQ(c.valid, f.BuildFilterRule("Till", "3.3.0", FALSE)) << c.versionLine;
    // The table has one row either way, the loaded "A" or the earlier "kept", so the text and not
    // the size tells whether the load took place.
    ASSERT_EQ(1u, f.m_aFilterTable.size());
    EXPECT_EQ(c.valid ? "A" : "kept", std::string(f.m_aFilterTable[0].Original)) << c.versionLine;
  }
  // No file yet: the check passes; the load finds nothing and empties the table.
  CTagFilterBase f;
  // A missing file differs from a refused one: the check returns TRUE, yet the load returns FALSE
  // and drops the old row. TRUE from the check therefore does not mean that a file exists.
  f.m_aFilterTable.push_back({"old", "rule"});
  EXPECT_TRUE(f.IsVaildRuleFile("Nothing", "3.3.0"));
  EXPECT_FALSE(f.BuildFilterRule("Nothing", "3.3.0", FALSE));
  EXPECT_TRUE(f.m_aFilterTable.empty());
}

TEST_F(RuleFileTest, SaveThenLoadGivesTheSameRules) {
  CTagFilterBase saved;
  // Line breaks, control bytes and an empty original would not survive as plain INI values. The
  // two start rules and two cash-drawer rules show how repeated roles are loaded.
  saved.m_aFilterTable = {{"#START#", "<Transaction Start>"}, {"\x1b\x70", "<Cash Drawer Open>"},
                          {"\r\n\r\n", "<New Line>"},         {"TOTAL", "Sum"},
                          {"#BEGIN#", "<Transaction Start>"}, {"#END#", "<Transaction End>"},
                          {"\x07", "<Cash Drawer Open>"},     {"", "empty original"},
                          {"--- HEAD ---", "<Header End>"}};
  // Neither 15 nor 950 is a default (60 and 0), so a load that skipped these keys would be
  // noticed.
  saved.m_MaxWaitTime = 15;
  saved.m_dwCodePage = 950;
  saved.m_OriginalData = "sample\r\nreceipt \xa4\xa4";
  ASSERT_TRUE(saved.SaveFilterRule("Till 1", "3.3.0", FALSE));
  const std::string file = ReadFile(Pos("Till 1.ini"));
  EXPECT_NE(std::string::npos, file.find("RULE_VERSION=3.3.0")) << file;
  EXPECT_NE(std::string::npos, file.find("RuleCount=9")) << file;
  EXPECT_NE(std::string::npos, file.find("CodePage=950")) << file;
  // Index 2 is the third row, "<New Line>": 060 is '<', 078 'N', 101 'e', and so on to 062 for
  // '>'.
  EXPECT_NE(std::string::npos, file.find("Replaced0002=060078101119032076105110101062")) << file;

  CTagFilterBase loaded;
  ASSERT_TRUE(loaded.BuildFilterRule("Till 1", "3.3.0", FALSE));
  ASSERT_EQ(saved.m_aFilterTable.size(), loaded.m_aFilterTable.size());
  for (size_t i = 0; i < saved.m_aFilterTable.size(); ++i) {
    EXPECT_EQ(std::string(saved.m_aFilterTable[i].Original), std::string(loaded.m_aFilterTable[i].Original)) << i;
    EXPECT_EQ(std::string(saved.m_aFilterTable[i].Replaced), std::string(loaded.m_aFilterTable[i].Replaced)) << i;
  }
  EXPECT_EQ(15, loaded.m_MaxWaitTime);
  EXPECT_EQ(950u, loaded.m_dwCodePage);
  EXPECT_EQ(std::string(saved.m_OriginalData), std::string(loaded.m_OriginalData));
  // The later of two start rules is the start string; both stay in the table.
  EXPECT_EQ("#BEGIN#", std::string(loaded.m_TransactionStart));
  EXPECT_EQ("#END#", std::string(loaded.m_TransactionEnd));
  // Unlike the start string, cash-drawer strings are all kept, in table order.
  ASSERT_EQ(2u, loaded.m_OpenCashRegister.size());
  EXPECT_EQ("\x1b\x70", std::string(loaded.m_OpenCashRegister[0]));
  EXPECT_EQ("\x07", std::string(loaded.m_OpenCashRegister[1]));

  // An export goes to the path given; a newer program's version is written as given.
  ASSERT_TRUE(saved.SaveFilterRule((m_disk + "/export.ini").c_str(), "3.4.0", TRUE));
  EXPECT_NE(std::string::npos, ReadFile(m_disk + "/export.ini").find("RULE_VERSION=3.4.0"));
}

TEST_F(RuleFileTest, DefaultLivesInTheSettingsFolder) {
  // The file is written to the settings folder only, so a successful load shows that this name is
  // not looked up in the POS folder. Loading also derives m_TransactionEnd from the rule's
  // replacement.
  WriteRules(Settings("Default.ini"), "RULE_VERSION=3.3.0\n", 1, {{"X", "<Transaction End>"}}, "MaxWaitTime=7\n");
  CTagFilterBase f;
  ASSERT_TRUE(f.BuildFilterRule("Default", "3.3.0", FALSE));
  ASSERT_EQ(1u, f.m_aFilterTable.size());
  EXPECT_EQ("X", std::string(f.m_TransactionEnd));
  EXPECT_EQ(7, f.m_MaxWaitTime);
  // A file without the values keeps the defaults.
  WriteRules(Settings("Default.ini"), "RULE_VERSION=3.3.0\n", 0, {});
  // A fresh filter is needed, as f still holds the 7 it loaded. A file with no rules loads
  // successfully, unlike a missing file.
  CTagFilterBase g;
  ASSERT_TRUE(g.BuildFilterRule("Default", "3.3.0", FALSE));
  EXPECT_EQ(60, g.m_MaxWaitTime);
  EXPECT_EQ(0u, g.m_dwCodePage);
}

TEST_F(RuleFileTest, RuleCountsAndTextsFromOutside) {
  struct Case {
    std::string count;
    size_t rules;
    bool assertLine;
  } cases[] = {
      {"3", 3, false},  // one more than stored: an empty rule
      {"2", 2, false}, {"-1", 0, true}, {"2000000000", 0, true}, {"10000", 0, true}, {"abc", 0, false},
  };
  for (const Case& c : cases) {
    // Written by hand because WriteRules takes a number as count and encodes the texts itself, so
    // it could produce neither "abc" nor 06506. That text decodes to "A": 065 is used and the
    // remaining 06 dropped.
    std::string text = "[INFORMATION]\nRULE_VERSION=3.3.0\n[TagFilter]\nRuleCount=" + c.count +
                       "\nOriginal0000=06506\nReplaced0000=066\nOriginal0001=067\nReplaced0001=068\n";
    ASSERT_TRUE(WriteFile(Pos("Odd.ini"), text));
    const std::string before = Asserts();
    CTagFilterBase f;
    // The load succeeds for each count here; one out of range only leaves the table empty and adds
    // an assertion line.
    EXPECT_TRUE(f.BuildFilterRule("Odd", "3.3.0", FALSE)) << c.count;
    ASSERT_EQ(c.rules, f.m_aFilterTable.size()) << c.count;
    EXPECT_EQ(c.assertLine, Asserts().size() > before.size()) << c.count;
    if (c.rules >= 2) {
      EXPECT_EQ("A", std::string(f.m_aFilterTable[0].Original));  // an odd-length text loses its last group
      EXPECT_EQ("D", std::string(f.m_aFilterTable[1].Replaced));
    }
    if (c.rules == 3) {
      EXPECT_TRUE(f.m_aFilterTable[2].Original.empty() && f.m_aFilterTable[2].Replaced.empty());
    }
  }
}

TEST_F(RuleFileTest, NamesThatAreNotPlainFileNamesAreRefused) {
  // A valid rule file one folder above the POS folder: if "../x" were simply joined to the path,
  // it would load, so a refusal must come from the name.
  ASSERT_TRUE(WriteFile(m_disk + "/x.ini",
                        "[INFORMATION]\nRULE_VERSION=3.3.0\n[TagFilter]\nRuleCount=1\n"
                        "Original0000=065\nReplaced0000=066\n"));
  const std::string outside = ReadFile(m_disk + "/x.ini");
  // With this folder present, "a/b" could be opened for writing, so a missing folder cannot be
  // what makes the save fail.
  vigiltest::MakeDirs(Pos("a"));
  for (const char* bad : {"../x", "a/b", "", "..", "x\n"}) {
    CTagFilterBase f;
    f.m_aFilterTable.push_back({"kept", "rule"});
    EXPECT_FALSE(f.IsVaildRuleFile(bad, "3.3.0")) << bad;
    EXPECT_FALSE(f.BuildFilterRule(bad, "3.3.0", FALSE)) << bad;
    // A refused name keeps the rules in force, whereas a missing file empties the table.
    EXPECT_EQ(1u, f.m_aFilterTable.size()) << bad;
    EXPECT_FALSE(f.SaveFilterRule(bad, "3.3.0", FALSE)) << bad;
  }
  EXPECT_FALSE(FileExists(Pos("a/b.ini")));
  EXPECT_FALSE(FileExists(Pos(".ini")));
  EXPECT_EQ(outside, ReadFile(m_disk + "/x.ini"));
}

TEST(RuleFileWithoutDisk, NothingIsReadOrWritten) {
  vigiltest::CTestRoot root;  // the current folder is on the system's disk: no POS folder
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(0, chdir(root.Dir().c_str()));
  CTagFilterBase f;
  // On a proper disk a missing file passes this check, so FALSE here comes from the lack of a POS
  // folder.
  EXPECT_FALSE(f.IsVaildRuleFile("Till", "3.3.0"));
  EXPECT_FALSE(f.BuildFilterRule("Default", "3.3.0", FALSE));
  EXPECT_FALSE(f.SaveFilterRule("Till", "3.3.0", FALSE));
  EXPECT_FALSE(FileExists(root.Dir() + "/pos"));
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  ASSERT_EQ(0, chdir(cwd));
}

}  // namespace
}  // namespace postest
