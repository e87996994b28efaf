#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>

#include "CoreTestUtil.h"
#include "core/PTZSettings.h"
#include "support/TestRoot.h"

namespace {

typedef CPTZSettings::PatrolOpt PatrolOpt;

// A patrol file as the recorder writes it, with parts replaced by the test.
struct FileText {
  std::string host = "10.0.0.7";
  std::string model = "3";
  std::string maxGroup = "4";
  std::string maxPoint = "32";
  std::string active = "1";
  std::string trigger = "4294967295";
  std::string pointCount = "3";
  std::string nextPoint = "1";
  std::string name = "Round";
  int groups = 4;
  int points = 32;
  std::string Build() const {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PatrolOpt>";
    x += "<HostIP>" + host + "</HostIP><ModelIndex>" + model + "</ModelIndex><bEnable>1</bEnable>";
    x += "<ActiveGroupIndex>" + active + "</ActiveGroupIndex>";
    x += "<EventTriggerGroupIndex>" + trigger + "</EventTriggerGroupIndex>";
    x += "<MaxPatrolGroup>" + maxGroup + "</MaxPatrolGroup><MaxPatrolPoint>" + maxPoint + "</MaxPatrolPoint>";
    for (int g = 0; g < groups; ++g) {
      char tag[16];
      snprintf(tag, sizeof(tag), "Group%03d", g);
      x += std::string("<") + tag + ">";
      for (int p = 0; p < points; ++p) {
        char pt[16];
        snprintf(pt, sizeof(pt), "PstPt%03d", p);
        x += std::string("<") + pt + ">" + std::to_string(100 * g + p) + "</" + pt + ">";
      }
      x += "<PointCount>" + pointCount + "</PointCount><Period>10</Period><PreTime>1700000000</PreTime>";
      x += "<NextPoint>" + nextPoint + "</NextPoint><Name>" + name + "</Name>";
      x += std::string("</") + tag + ">";
    }
    return x + "</PatrolOpt>\n";
  }
};

class PatrolFileTest : public ::testing::Test {
 protected:
  std::string Path(int ch) {
    char name[32];
    snprintf(name, sizeof(name), "/etc/nvr/PatrolOpt%03d.xml", ch);
    return root_.Path(name);
  }
  void Put(int ch, const std::string& text) { vigiltest::WriteFile(Path(ch), text); }
  static PatrolOpt Marked() {
    PatrolOpt o;
    o.bEnable = 7;
    o.Group[0].PresetPoint[0] = 4242;
    strcpy(o.Group[1].Name, "marker");
    return o;
  }
  static bool Same(const PatrolOpt& a, const PatrolOpt& b) { return memcmp(&a, &b, sizeof(a)) == 0; }
  vigiltest::CTestRoot root_;
};

TEST_F(PatrolFileTest, WriteThenLoadRoundTripsAndIsWellFormed) {
  PatrolOpt o;
  o.bEnable = TRUE;
  o.ActiveGroupIndex = 3;
  o.EventTriggerGroupIndex = -1;
  for (int g = 0; g < 4; ++g) {
    o.Group[g].PointCount = g * 10;
    o.Group[g].Period = 5 + g;
    o.Group[g].PreTime = 4000000000u;
    o.Group[g].NextPoint = g;
    for (int p = 0; p < 32; ++p) o.Group[g].PresetPoint[p] = g * 100 + p - 1;
    snprintf(o.Group[g].Name, sizeof(o.Group[g].Name), "G%d & <x> \"q\"", g);
  }
  strcpy(o.Group[2].Name, "a</Name><x>&amp;");
  CPTZSettings::FlushPatrolGroupSettingToXML(o, 5, "cam-5.local", 12);
  std::string text = vigiltest::ReadFile(Path(5));
  EXPECT_NE(text.find("<EventTriggerGroupIndex>4294967295</EventTriggerGroupIndex>"), std::string::npos);
  EXPECT_NE(text.find("<MaxPatrolGroup>4</MaxPatrolGroup>"), std::string::npos);
  EXPECT_EQ(text.find("a</Name><x>"), std::string::npos);  // escaped
  EXPECT_TRUE(vigiltest::FileExists(root_.Path("/tmp/nvr_backup_conf")));
  if (vigiltest::HaveTool("xmllint")) {
    EXPECT_EQ(vigiltest::RunCommand("xmllint --noout " + Path(5)), 0) << text;
  } else {
    ADD_FAILURE() << "xmllint missing (scripts/deps/test-records.txt)";
  }

  PatrolOpt r;
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(r, 5, "cam-5.local", 12));
  EXPECT_TRUE(Same(r, o));
  EXPECT_STREQ(r.Group[2].Name, "a</Name><x>&amp;");
  EXPECT_EQ(r.EventTriggerGroupIndex, -1);
  EXPECT_EQ(coretest::AssertLines(), 0);
}

TEST_F(PatrolFileTest, EmptyOptionsStillWriteFourGroupsOf32Points) {
  CPTZSettings::FlushPatrolGroupSettingToXML(PatrolOpt(), 0, "h", 0);
  std::string text = vigiltest::ReadFile(Path(0));
  size_t groups = 0, points = 0;
  for (size_t at = 0; (at = text.find("<Group0", at)) != std::string::npos; ++at) ++groups;
  for (size_t at = 0; (at = text.find("<PstPt0", at)) != std::string::npos; ++at) ++points;
  EXPECT_EQ(groups, 4u);
  EXPECT_EQ(points, 128u);
  EXPECT_NE(text.find("<Group003>"), std::string::npos);
  EXPECT_NE(text.find("<PstPt031>"), std::string::npos);
}

// The file is replaced as a whole; nothing else is left in the folder.
TEST_F(PatrolFileTest, RewriteReplacesTheFile) {
  PatrolOpt o;
  strcpy(o.Group[0].Name, "first");
  CPTZSettings::FlushPatrolGroupSettingToXML(o, 1, "h", 0);
  strcpy(o.Group[0].Name, "second");
  CPTZSettings::FlushPatrolGroupSettingToXML(o, 1, "h", 0);
  PatrolOpt r;
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(r, 1, "h", 0));
  EXPECT_STREQ(r.Group[0].Name, "second");
  DIR* d = opendir(root_.Path("/etc/nvr").c_str());
  ASSERT_NE(d, nullptr);
  int entries = 0;
  while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);
}

TEST_F(PatrolFileTest, AnotherCameraZeroesTheOptions) {
  FileText f;
  Put(2, f.Build());
  struct Case {
    const char* host;
    int model;
  };
  for (const Case& c : {Case{"10.0.0.8", 3}, Case{"10.0.0.7", 4}, Case{"", 3}}) {
    PatrolOpt o = Marked();
    EXPECT_FALSE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 2, c.host, c.model)) << c.host << c.model;
    EXPECT_TRUE(Same(o, [] {
      PatrolOpt z;
      memset(static_cast<void*>(&z), 0, sizeof(z));
      return z;
    }()));
    EXPECT_EQ(o.EventTriggerGroupIndex, 0);
  }
  f.host = "CAM.local";
  Put(2, f.Build());
  PatrolOpt o = Marked();
  EXPECT_FALSE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 2, "cam.local", 3));  // case counts
  EXPECT_EQ(o.bEnable, 0);
}

TEST_F(PatrolFileTest, MissingOrBrokenFiles) {
  PatrolOpt o = Marked();
  EXPECT_FALSE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 3, "10.0.0.7", 3));
  EXPECT_TRUE(Same(o, Marked()));
  EXPECT_FALSE(vigiltest::FileExists(Path(3)));  // loading creates nothing
  Put(3, "<PatrolOpt><HostIP>10.0.0.7</HostIP>");
  EXPECT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 3, "10.0.0.7", 3));
  EXPECT_TRUE(Same(o, Marked()));
}

TEST_F(PatrolFileTest, DeclaredCountsBeyondTheRecordAreSkippedAndLogged) {
  FileText f;
  f.maxGroup = "6";
  f.groups = 6;
  Put(4, f.Build());
  PatrolOpt o;
  int before = coretest::AssertLines();
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 4, "10.0.0.7", 3));
  EXPECT_EQ(coretest::AssertLines(), before + 2);
  EXPECT_EQ(o.Group[3].PresetPoint[31], 331);

  f = FileText();
  f.maxPoint = "40";
  f.points = 40;
  Put(4, f.Build());
  before = coretest::AssertLines();
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 4, "10.0.0.7", 3));
  EXPECT_EQ(coretest::AssertLines(), before + 4 * 8);
  EXPECT_EQ(o.Group[2].PresetPoint[31], 231);

  // A damaged count does not flood the log.
  f = FileText();
  f.maxGroup = "2000000000";
  Put(4, f.Build());
  before = coretest::AssertLines();
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 4, "10.0.0.7", 3));
  EXPECT_LE(coretest::AssertLines(), before + 256);
}

TEST_F(PatrolFileTest, OutOfRangeIndexesAreClampedAtLoad) {
  struct Case {
    std::string active, trigger, count, next;
    int wantActive, wantTrigger, wantCount, wantNext;
  };
  const Case cases[] = {
      {"7", "9", "50", "40", 0, -1, 32, 0},
      {"-1", "-2", "-3", "-4", 0, -1, 0, 0},
      {"3", "3", "32", "31", 3, 3, 32, 31},
      {"2", "0", "5", "5", 2, 0, 5, 0},
      {"4294967295", "4294967295", "4294967295", "4294967295", 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    FileText f;
    f.active = c.active;
    f.trigger = c.trigger;
    f.pointCount = c.count;
    f.nextPoint = c.next;
    Put(6, f.Build());
    PatrolOpt o;
    ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 6, "10.0.0.7", 3));
    EXPECT_EQ(o.ActiveGroupIndex, c.wantActive) << c.active;
    EXPECT_EQ(o.EventTriggerGroupIndex, c.wantTrigger) << c.trigger;
    EXPECT_EQ(o.Group[1].PointCount, c.wantCount) << c.count;
    EXPECT_EQ(o.Group[1].NextPoint, c.wantNext) << c.next;
    ASSERT_NE(o.GetGroup(o.ActiveGroupIndex), nullptr);
  }
}

TEST_F(PatrolFileTest, LongNamesAndMissingValuesKeepWhatWasThere) {
  FileText f;
  f.name = std::string(32, 'n');
  Put(7, f.Build());
  PatrolOpt o = Marked();
  int before = coretest::AssertLines();
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 7, "10.0.0.7", 3));
  EXPECT_STREQ(o.Group[1].Name, "marker");
  EXPECT_EQ(coretest::AssertLines(), before + 4);  // one per group
  f.name = std::string(31, 'n');
  Put(7, f.Build());
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 7, "10.0.0.7", 3));
  EXPECT_EQ(std::string(o.Group[1].Name), std::string(31, 'n'));

  Put(7,
      "<PatrolOpt><HostIP>10.0.0.7</HostIP><ModelIndex>3</ModelIndex><MaxPatrolGroup>4</MaxPatrolGroup>"
      "<MaxPatrolPoint>2</MaxPatrolPoint><Group001><PstPt000>9</PstPt000></Group001></PatrolOpt>");
  o = Marked();
  ASSERT_TRUE(CPTZSettings::GetPatrolGroupSettingFromXML(o, 7, "10.0.0.7", 3));
  EXPECT_EQ(o.bEnable, 7);                     // missing: left as it was
  EXPECT_EQ(o.Group[0].PresetPoint[0], 4242);  // Group000 missing: skipped
  EXPECT_EQ(o.Group[1].PresetPoint[0], 9);
  EXPECT_STREQ(o.Group[1].Name, "marker");
}

}  // namespace
