// Rule files of the control's tag filter in the "pos" folder of the
// per-user data folder (under the test's own XDG root): encoding, the
// version rule, import, save and load, the file-name check, and names or
// counts from outside that must not reach beyond the folder or memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Vistel/pos/TagFilter.h"

namespace {

using vistel::CTagFilterBase;
using vistel::TagFilter;

// Binary mode hands back the CR LF pairs as stored. A file that cannot be opened gives an empty
// text, so the caller's search fails rather than this helper.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the whole text is on disk before
// a filter reads it. The folder must already exist, because a failed open is not reported here.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A filter on the per-user folder whose "pos" folder exists.
struct UserFilter : CTagFilterBase {
  // The folder is taken from the path of a made-up set "x", cut at its last slash. mkdir makes one
  // level, and its result is ignored because an earlier filter may have made the folder already.
  UserFilter() {
    SetSaveFolderForNAS(1);
    const std::string dir = RuleFilePath("x");
    mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
  }
  // The slash at the end stays, so tests can append "../import" or a file name directly.
  std::string Folder() const {
    const std::string p = RuleFilePath("x");
    return p.substr(0, p.rfind('/') + 1);
  }
};

// An empty version leaves out the whole [INFORMATION] section, not just its value. The count is a
// text so that a test can pass "-1" or a huge number. The wait time 7 differs from the 10 of a
// filter that has loaded nothing, which makes a load visible.
std::string RuleFile(const std::string& version, const std::string& count, const std::string& rules) {
  std::string text;
  if (!version.empty()) text += "[INFORMATION]\r\nRULE_VERSION=" + version + "\r\n";
  return text + "[TagFilter]\r\nRuleCount=" + count + "\r\nMaxWaitTime=7\r\n" + rules;
}

// A byte is stored as three decimal digits: 'a' is 97 and becomes "097". The byte 0xC8 must count
// as 200, not as a negative char, or it would not fit the three digits.
TEST(PosRuleFiles, TextEncoding) {
  EXPECT_EQ(std::string(CTagFilterBase::EncodeRuleString("abc")), "097098099");
  EXPECT_EQ(std::string(CTagFilterBase::DecodeRuleString("097098099")), "abc");
  EXPECT_EQ(std::string(CTagFilterBase::DecodeRuleString("0650")), "A") << "a short last group is ignored";
  EXPECT_EQ(std::string(CTagFilterBase::EncodeRuleString("\n\xc8")), "010200");
}

// Equal or older versions load. "2.9.9" shows that the parts are compared from the left, since its
// later parts are larger than those of 3.3.0. A version of two parts, or none, is refused.
TEST(PosRuleFiles, VersionRuleAgainstTheControlsVersion) {
  struct Case {
    const char* version;
    bool loads;
  } cases[] = {{"3.3.0", true},  {"3.2.9", true}, {"2.9.9", true}, {"3.3.1", false},
               {"4.0.0", false}, {"3.3", false},  {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    UserFilter f;
    // The table has one rule after a load and after a refusal alike, so the text of that rule
    // tells the two apart.
    f.m_aFilterTable.push_back({"keep", "me"});
    WriteAll(f.RuleFilePath("Shop"), RuleFile(c.version, "1", "Original0000=065\r\nReplaced0000=066\r\n"));
    EXPECT_EQ(f.IsVaildRuleFile("Shop", vistel::kRuleVersion), c.loads ? 1 : 0);
    EXPECT_EQ(f.BuildFilterRule("Shop", vistel::kRuleVersion, 0), c.loads ? 1 : 0);
    ASSERT_EQ(f.m_aFilterTable.size(), 1u);
    EXPECT_EQ(std::string(f.m_aFilterTable[0].Original), c.loads ? "A" : "keep");
    EXPECT_EQ(f.m_MaxWaitTime, c.loads ? 7 : 10);
  }
  UserFilter f;
  EXPECT_EQ(f.IsVaildRuleFile("Missing", vistel::kRuleVersion), 1);
  EXPECT_EQ(f.BuildFilterRule("Missing", vistel::kRuleVersion, 0), 1) << "a missing file is an empty set";
  EXPECT_TRUE(f.m_aFilterTable.empty());
}

TEST(PosRuleFiles, SaveThenLoadGivesTheSameSet) {
  UserFilter f;
  // The hex escape in "\x1bp" ends before the p because p is no hex digit; a letter from a to f
  // would become part of the number. The last rule has an empty original text and must survive as
  // well.
  f.m_aFilterTable = {{"\x1b@", POS_TAG_START}, {"TOTAL", POS_TAG_END}, {"\x1bp", POS_TAG_CASH_DRAWER},
                      {"\n", POS_TAG_NEW_LINE}, {"\xc8", "Ü"},          {"", "empty"}};
  f.m_OriginalData = "sample\r\n";
  f.m_MaxWaitTime = 15;
  f.SetCodePage(950);
  ASSERT_EQ(f.SaveFilterRule("Shop", vistel::kRuleVersion, 0), 1);
  const std::string text = ReadAll(f.RuleFilePath("Shop"));
  EXPECT_NE(text.find("RULE_VERSION=3.3.0"), std::string::npos);
  EXPECT_NE(text.find("RuleCount=6"), std::string::npos);
  // Keys count from 0000, so the sixth rule has 0005. Its key is written even though the text is
  // empty.
  EXPECT_NE(text.find("Original0005="), std::string::npos);

  // A second filter is used so that the values compared can come from the file alone.
  UserFilter g;
  ASSERT_EQ(g.BuildFilterRule("Shop", vistel::kRuleVersion, 0), 1);
  ASSERT_EQ(g.m_aFilterTable.size(), f.m_aFilterTable.size());
  for (size_t i = 0; i < f.m_aFilterTable.size(); ++i) {
    EXPECT_EQ(g.m_aFilterTable[i].Original, f.m_aFilterTable[i].Original) << i;
    EXPECT_EQ(g.m_aFilterTable[i].Replaced, f.m_aFilterTable[i].Replaced) << i;
  }
  EXPECT_EQ(g.m_OriginalData, f.m_OriginalData);
  EXPECT_EQ(g.m_MaxWaitTime, 15);
  EXPECT_EQ(g.GetCodePage(), 950);
  // The start, end and drawer texts were never set on the saving filter. The load derives them
  // from the rules whose replacement is the matching tag.
  EXPECT_EQ(std::string(g.m_TransactionStart), "\x1b@");
  EXPECT_EQ(std::string(g.m_TransactionEnd), "TOTAL");
  EXPECT_EQ(g.m_OpenCashRegister, std::vector<QvString>{"\x1bp"});

  UserFilter none;
  ASSERT_EQ(none.SaveFilterRule("Empty", vistel::kRuleVersion, 0), 1);
  const std::string empty = ReadAll(none.RuleFilePath("Empty"));
  EXPECT_NE(empty.find("RuleCount=0"), std::string::npos);
  EXPECT_EQ(empty.find("Original0"), std::string::npos);
  EXPECT_EQ(empty.find("Replaced0"), std::string::npos);
}

// With 1 as the last argument, load and save take the first argument as a path instead of a set
// name. The name of an imported set ends at the first point, so "Shop.old.ini" becomes "Shop".
TEST(PosRuleFiles, ImportNamesTheSetAfterTheFileAndExportWritesThePath) {
  UserFilter f;
  const std::string outside = f.Folder() + "../import";
  mkdir(outside.c_str(), 0700);
  WriteAll(outside + "/Shop.old.ini", RuleFile("3.0.0", "1", "Original0000=065\r\nReplaced0000=066\r\n"));
  ASSERT_EQ(f.BuildFilterRule((outside + "/Shop.old.ini").c_str(), vistel::kRuleVersion, 1), 1);
  ASSERT_EQ(f.m_aFilterTable.size(), 1u);
  EXPECT_TRUE(Exists(f.RuleFilePath("Shop"))) << "copied into the folder as the set Shop";
  EXPECT_FALSE(Exists(f.RuleFilePath("Shop.old")));

  // A file newer than the control is not imported.
  WriteAll(outside + "/Newer.ini", RuleFile("9.0.0", "0", ""));
  EXPECT_EQ(f.BuildFilterRule((outside + "/Newer.ini").c_str(), vistel::kRuleVersion, 1), 0);
  EXPECT_FALSE(Exists(f.RuleFilePath("Newer")));
  EXPECT_EQ(f.m_aFilterTable.size(), 1u) << "rules unchanged";

  ASSERT_EQ(f.SaveFilterRule((outside + "/export.ini").c_str(), vistel::kRuleVersion, 1), 1);
  EXPECT_NE(ReadAll(outside + "/export.ini").find("RuleCount=1"), std::string::npos);
}

TEST(PosRuleFiles, ReservedAndForbiddenNames) {
  struct Case {
    std::u16string name;
    // Zero means usable, a positive value is the code of the offending character, and a negative
    // one stands for a reserved name or a bad length. Numbered devices count down: LPT1 is -16, so
    // lpt9 is -16 - 8 = -24. Case and extension do not matter for reserved names.
    int code;
  } cases[] = {{u"con", -4},
               {u"CON.ini", -4},
               {u"com1.ini", -7 - 0},
               {u"lpt9.txt", -24},
               {u"aux", -3},
               {u"nul.ini", -5},
               {u"PRN", -6},
               {u"clock$.ini", -2},
               {u"COMA.ini", 0},
               {u"console.ini", 0},
               {u"com10.ini", 0},
               {u"Shop.ini", 0},
               {u"a*b.ini", '*'},
               {u"a?b", '?'},
               {u"x\u0001", 1},
               {u"...", 46},
               {u".hidden", 0},
               {u"", -1},
               {std::u16string(256, u'a'), -1}};
  for (const Case& c : cases) {
    // Copying char16_t to char keeps the names intact because they are all ASCII.
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(CTagFilterBase::CheckFileName(c.name.c_str()), c.code);
  }
  EXPECT_EQ(CTagFilterBase::CheckFileName(u"com1"), -7);
  EXPECT_EQ(CTagFilterBase::CheckFileName(u"LPT1"), -16);
  EXPECT_EQ(CTagFilterBase::CheckFileName(nullptr), -1);
}

TEST(PosRuleFiles, NamesAndCountsFromOutsideStayBounded) {
  UserFilter f;
  f.m_aFilterTable.push_back({"keep", "me"});
  // These names hold a separator or a control character, or are the parent folder itself. Saving,
  // loading and checking must each refuse them, and a refused load leaves the table alone.
  for (const std::string& name :
       {std::string("../x"), std::string("a/b"), std::string("a\\b"), std::string(".."), std::string("x\ny")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f.SaveFilterRule(name.c_str(), vistel::kRuleVersion, 0), 0);
    EXPECT_EQ(f.BuildFilterRule(name.c_str(), vistel::kRuleVersion, 0), 0);
    EXPECT_EQ(f.IsVaildRuleFile(name.c_str(), vistel::kRuleVersion), 0);
    EXPECT_EQ(f.m_aFilterTable.size(), 1u) << "rules unchanged";
  }
  EXPECT_FALSE(Exists(f.Folder() + "../x.ini"));
  EXPECT_EQ(f.SaveFilterRule(std::string(300, 'n').c_str(), vistel::kRuleVersion, 0), 0) << "too long for a file";
  // An empty name also returns 0, but unlike a refused name it clears the table.
  EXPECT_EQ(f.BuildFilterRule("", vistel::kRuleVersion, 0), 0);
  EXPECT_TRUE(f.m_aFilterTable.empty()) << "an empty name loads the empty set";

  // A count outside the accepted range is taken as zero rules while the load itself still
  // succeeds, so no memory is reserved for 2000000000 entries.
  struct Case {
    const char* count;
    size_t rules;
  } cases[] = {{"-1", 0}, {"2000000000", 0}, {"10000", 0}, {"3", 3}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The text "06506" decodes as 065, an "A", and the remaining "06" is dropped. Just the keys
    // for index 0000 exist, so with a count of 3 the rules 1 and 2 come out empty.
    WriteAll(f.RuleFilePath("Odd"), RuleFile("3.3.0", c.count, "Original0000=06506\r\nReplaced0000=066\r\n"));
    EXPECT_EQ(f.BuildFilterRule("Odd", vistel::kRuleVersion, 0), 1);
    ASSERT_EQ(f.m_aFilterTable.size(), c.rules);
    if (c.rules) {
      EXPECT_EQ(std::string(f.m_aFilterTable[0].Original), "A") << "an odd-length text drops its last digits";
      EXPECT_TRUE(f.m_aFilterTable[2].Original.empty()) << "a count above the stored keys gives empty rules";
    }
  }
}

}  // namespace
