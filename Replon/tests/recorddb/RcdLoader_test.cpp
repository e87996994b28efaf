// The day-index loader: over the index files the recorder's own writer made
// (every line a record of an existing file that the store checker passes),
// and over hand-made files for line ends, lengths and fields that must be
// skipped or stop the reading.
#include <gtest/gtest.h>

#include "Replon/recorddb/RcdLoader.h"
#include "clientkit/tests/support/TempFolder.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "record/RecordingHelper.h"
#include "servers/QvppTestSupport.h"
#include "support/TestRoot.h"

namespace {

using clientkit::CDateTime;
using replon::CQvRcdLoader;
using replon::LocalRecordFile;

class LoaderOverStore : public qvpptest::QvppServerTest {};

CDateTime TimeOf(const RecordTime& t) { return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.ms); }

TEST_F(LoaderOverStore, EveryIndexLineIsARecordOfAFileTheCheckerPasses) {
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 10, 57, 0));
  {
    CRecordFileManager store;
    recordtest::Feeder f(store, m_clock);
    f.Start(0);
    f.Start(4);
    f.Run(8000);  // over five minutes: a split, and 11:00
    store.StopAll();
  }
  std::string out;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' --orphans '" + Store() + "'", &out))
      << out;
  for (int camera : {0, 4}) {
    SCOPED_TRACE(camera);
    std::vector<RcdEntry> lines;
    char index[64];
    snprintf(index, sizeof(index), "/20100304/C%05d.rcd", camera);
    ASSERT_TRUE(ReadDayIndex((Store() + index).c_str(), lines));
    ASSERT_GE(lines.size(), 2u);
    CQvRcdLoader loader;
    ASSERT_TRUE(loader.Load(Store(), CDateTime(2010, 3, 4, 16, 0, 0), camera, true));
    std::vector<LocalRecordFile> records;
    ASSERT_TRUE(loader.GetRecords(records));
    ASSERT_EQ(lines.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      char prefix[64];
      snprintf(prefix, sizeof(prefix), "/20100304/C%05d/", camera);
      EXPECT_EQ(Store() + prefix + lines[i].RelativePath().substr(7), records[i].path);
      EXPECT_TRUE(vigiltest::FileExists(records[i].path)) << records[i].path;
      EXPECT_EQ(camera, records[i].camera);
      EXPECT_EQ(TimeOf(lines[i].start), static_cast<const ::CDateTime&>(records[i].start));
      EXPECT_EQ(TimeOf(lines[i].end), static_cast<const ::CDateTime&>(records[i].end));
    }
  }
  CQvRcdLoader other;
  EXPECT_FALSE(other.Load(Store(), CDateTime(2010, 3, 4, 0, 0, 0), 1, true)) << "camera 1 recorded nothing";
}

class LoaderLines : public ::testing::Test {
 protected:
  // Writes the camera's index of 2008-05-02 under the root.
  void WriteIndex(int camera, const std::string& text) {
    char day[64];
    snprintf(day, sizeof(day), "/20080502/C%05d.rcd", camera);
    vigiltest::MakeDirs(m_rootPath + "/20080502");
    ASSERT_TRUE(vigiltest::WriteFile(m_rootPath + day, text));
  }
  static std::string Line(int camera, const std::string& start, const std::string& end, const std::string& name) {
    return std::to_string(camera) + ",2008/05/02," + start + ",2008/05/02," + end + "," + name;
  }
  std::vector<LocalRecordFile> Load(int camera, bool fullPaths, bool* loaded = nullptr) {
    CQvRcdLoader loader;
    const bool ok = loader.Load(m_rootPath, CDateTime(2008, 5, 2, 13, 0, 0), camera, fullPaths);
    if (loaded) *loaded = ok;
    std::vector<LocalRecordFile> records{LocalRecordFile()};
    const bool any = loader.GetRecords(records);
    EXPECT_EQ(any, !records.empty());
    return records;
  }
  static std::vector<std::string> Paths(const std::vector<LocalRecordFile>& records) {
    std::vector<std::string> out;
    for (const LocalRecordFile& r : records) out.push_back(r.path);
    return out;
  }

  clienttest::CTempFolder m_root{"rcdloader"};
  std::string m_rootPath = m_root.Path();
};

TEST_F(LoaderLines, LineEndsAndLengthsDecideWhatIsRead) {
  const std::string a = Line(3, "10:00:00.000", "10:05:00.250", "10/a.dat");
  const std::string b = Line(3, "10:05:00.250", "10:10:00.000", "10/b.dat");
  const std::string c = Line(3, "11:00:00.000", "11:01:00.000", "11/c.dat");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"line feeds", a + "\n" + b + "\n", {"a", "b"}},
      {"carriage return and line feed", a + "\r\n" + b + "\r\n", {"a", "b"}},
      {"mixed", a + "\r\n" + b + "\n" + c + "\r\n", {"a", "b", "c"}},
      {"last line without its end", a + "\n" + b, {"a"}},
      {"a lone carriage return stops", a + "\n" + b + "\r" + c + "\n", {"a"}},
      {"a carriage return at the end stops", a + "\n" + b + "\r", {"a"}},
      {"garbage between", a + "\nnot,a,line\n\x01\x02\n" + c + "\n", {"a", "c"}},
      {"a line of 256 characters", a + "\n" + std::string(256, 'x') + "\n" + c + "\n", {"a", "c"}},
      {"a long line's rest starts anew", a + "\n" + std::string(256, 'x') + b + "\n" + c + "\n", {"a", "b", "c"}},
      {"another camera", a + "\n" + Line(4, "10:00:00.000", "10:01:00.000", "10/d.dat") + "\n" + c + "\n", {"a", "c"}},
      {"month 13", a + "\n3,2008/13/02,10:00:00.000,2008/05/02,10:01:00.000,10/e.dat\n" + c + "\n", {"a", "c"}},
      {"hour 24 carries", "3,2008/05/02,24:00:00.000,2008/05/03,00:01:00.000,00/f.dat\n", {"f"}},
      {"missing name", a + "\n3,2008/05/02,10:00:00.000,2008/05/02,10:01:00.000,\n", {"a"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WriteIndex(3, k.text);
    std::vector<std::string> want;
    for (const std::string& n : k.names) {
      const std::string hour = n == "a" || n == "b" ? "10/" : n == "f" ? "00/" : "11/";
      want.push_back(hour + n + ".dat");
    }
    bool loaded = false;
    EXPECT_EQ(want, Paths(Load(3, false, &loaded)));
    EXPECT_TRUE(loaded);
  }
  WriteIndex(3, a + "\r\n" + b + "\r\n");
  std::vector<LocalRecordFile> r = Load(3, false);
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ(3, r[0].camera);
  EXPECT_EQ(CDateTime(2008, 5, 2, 10, 0, 0), static_cast<const ::CDateTime&>(r[0].start));
  EXPECT_EQ(CDateTime(2008, 5, 2, 10, 5, 0, 250), static_cast<const ::CDateTime&>(r[0].end));
}

TEST_F(LoaderLines, FullPathsStayUnder260Characters) {
  // A deep root: the index lines stay short while the full paths reach 260.
  m_rootPath = m_root.Path() + "/" + std::string(150 - m_root.Path().size() - 18, 'r');
  const std::string prefix = m_rootPath + "/20080502/C00003/";
  ASSERT_EQ(150u, prefix.size());
  const size_t room = 259 - prefix.size();  // the longest name that fits
  const std::string fits = "10/" + std::string(room - 3, 'n');
  const std::string over = "10/" + std::string(room - 2, 'o');
  WriteIndex(
      3, Line(3, "10:00:00.000", "10:01:00.000", fits) + "\n" + Line(3, "10:01:00.000", "10:02:00.000", over) + "\n");
  EXPECT_EQ(std::vector<std::string>{prefix + fits}, Paths(Load(3, true)));
  EXPECT_EQ((std::vector<std::string>{fits, over}), Paths(Load(3, false))) << "names as written";
}

TEST_F(LoaderLines, EmptyMissingAndUnmatchedFiles) {
  bool loaded = true;
  EXPECT_TRUE(Load(3, true, &loaded).empty());
  EXPECT_FALSE(loaded) << "missing";
  WriteIndex(3, "");
  EXPECT_TRUE(Load(3, true, &loaded).empty());
  EXPECT_FALSE(loaded) << "empty";
  WriteIndex(3, Line(4, "10:00:00.000", "10:01:00.000", "10/x.dat") + "\n");
  EXPECT_TRUE(Load(3, true, &loaded).empty());
  EXPECT_TRUE(loaded) << "read, nothing matched";
}

}  // namespace
