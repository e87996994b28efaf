// Deletion of recordings through the route only the test harness adds: on
// a fixture store, files inside the range go, indexes are rewritten, empty
// folders go; appends of the store during a rewrite are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "record/RecordingHelper.h"
#include "servers/QvppTestSupport.h"

namespace {

using namespace qvpptest;
using vigiltest::QvspReply;

// "deleter" plays cameras 1, 2, 3 and 5 (indexes 0, 1, 2, 4) and may delete;
// "viewer" may not delete.
constexpr const char* kDeleteAccess =
    "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0;0;0;0\n"
    "deleter;1,2,3,4,5,6,7,8,9;1,2,3,5;0;0;0;1;0\n";

class QvppDelete : public QvppServerTest {
 protected:
  void SetUp() override {
    QvppServerTest::SetUp();
    UseAccounts(kDeleteAccess, {"viewer", "deleter"});
    m_server->AddHiddenRoute("DELETEFILERECORD", kQvppHiddenDeleteFileRecord);
    m_day = Store() + "/20100304";
    // Camera 0: four files in one span 10:00-11:00; camera 4: one file;
    // camera 3 (not the deleter's): one span.
    const char* files[4][3] = {{"10:00:00.000", "10:10:00.000", "A"},
                               {"10:10:00.500", "10:19:00.000", "B"},
                               {"10:20:00.000", "10:30:00.000", "C"},
                               {"10:30:00.000", "11:00:00.000", "D"}};
    std::string rcd;
    for (auto& f : files) {
      Put(0, std::string("10/C00000") + f[2] + ".dat");
      rcd += RcdLine(0, "2010/03/04", f[0], "2010/03/04", f[1], std::string("10/C00000") + f[2] + ".dat");
    }
    rcd += RcdLine(0, "2010/03/04", "10:12:00.000", "2010/03/04", "10:13:00.000", "10/../../../victim.dat");
    vigiltest::WriteFile(m_day + "/C00000.rcd", rcd);
    vigiltest::WriteFile(m_root.Dir() + "/victim.dat", "keep");
    Put(4, "10/C00004E.dat");
    vigiltest::WriteFile(m_day + "/C00004.rcd",
                         RcdLine(4, "2010/03/04", "10:11:00.000", "2010/03/04", "10:14:00.000", "10/C00004E.dat"));
    vigiltest::WriteFile(m_day + "/record.log",
                         "2010/03/04,10:00:00,0,1\n2010/03/04,10:05:00,3,1\n2010/03/04,10:11:00,4,1\n"
                         "2010/03/04,10:14:00,4,0\n2010/03/04,10:50:00,3,0\n2010/03/04,11:00:00,0,0\n");
  }
  void Put(int cam, const std::string& token) {
    char folder[16];
    snprintf(folder, sizeof(folder), "/C%05d/", cam);
    const std::string path = m_day + folder + token;
    vigiltest::MakeDirs(path.substr(0, path.rfind('/')));
    vigiltest::WriteFile(path, "record file");
  }
  QvspReply Delete(DWORD no, const std::string& cameras, const std::string& from, const std::string& to) {
    return Request("DELETEFILERECORD", "QVPP/2.0",
                   Session(no) + "Start-Date-Time: 2010/3/4;" + from + "\r\nEnd-Date-Time: 2010/3/4;" + to +
                       "\r\nSelected-Cameras: " + cameras + "\r\n");
  }
  std::string m_day;
};

TEST_F(QvppDelete, FilesInsideTheRangeGoAndTheIndexesFollow) {
  // Unrouted the word is unknown; without the right nothing changes.
  m_server->AddHiddenRoute("DELETEFILERECORD", kQvppHiddenNone);
  const DWORD deleter = Login("deleter");
  EXPECT_EQ(500, Delete(deleter, "511", "10:10:00", "10:25:00").code);
  m_server->AddHiddenRoute("DELETEFILERECORD", kQvppHiddenDeleteFileRecord);
  const std::string before = vigiltest::ReadFile(m_day + "/record.log");
  EXPECT_EQ(500, Delete(Login("viewer"), "511", "10:10:00", "10:25:00").code);
  EXPECT_EQ(before, vigiltest::ReadFile(m_day + "/record.log"));
  EXPECT_TRUE(vigiltest::FileExists(m_day + "/C00000/10/C00000B.dat"));

  ASSERT_EQ(200, Delete(deleter, "511", "10:10:00", "10:25:00").code);
  // B lay inside; C starts inside and ends after: it stays.
  EXPECT_FALSE(vigiltest::FileExists(m_day + "/C00000/10/C00000B.dat"));
  for (const char* kept : {"A", "C", "D"}) {
    EXPECT_TRUE(vigiltest::FileExists(m_day + "/C00000/10/C00000" + kept + ".dat")) << kept;
  }
  EXPECT_EQ("keep", vigiltest::ReadFile(m_root.Dir() + "/victim.dat"));
  const std::string rcd = vigiltest::ReadFile(m_day + "/C00000.rcd");
  EXPECT_EQ(std::string::npos, rcd.find("C00000B"));
  EXPECT_NE(std::string::npos, rcd.find("victim"));
  EXPECT_NE(std::string::npos, rcd.find("0,2010/03/04,10:20:00.000,2010/03/04,10:30:00.000,10/C00000C.dat\n"));
  // Camera 4 lost its only file: index and folder go.
  EXPECT_FALSE(vigiltest::FileExists(m_day + "/C00004.rcd"));
  EXPECT_FALSE(vigiltest::FileExists(m_day + "/C00004"));
  // The span of camera 0 splits around the cut (A's end to C's start);
  // camera 3's lines stay as they were.
  EXPECT_EQ(
      "2010/03/04,10:00:00,0,1\n2010/03/04,10:05:00,3,1\n2010/03/04,10:10:00,0,0\n2010/03/04,10:20:00,0,1\n"
      "2010/03/04,10:50:00,3,0\n2010/03/04,11:00:00,0,0\n",
      vigiltest::ReadFile(m_day + "/record.log"));
}

// A damaged piece in record.log (a file-system repair, a hand edit over the
// share) before other cameras' lines: the rewrite keeps every line after
// it, and the piece itself, which is not the deletion's to drop.
TEST_F(QvppDelete, ADamagedPieceCostsTheRewriteNoLine) {
  const struct Case {
    const char* what;
    std::string damage;
    std::string kept;  // the piece as the rewrite keeps it
  } cases[] = {
      {"a torn line with its line feed", "2010/03/04,10:0\n", "2010/03/04,10:0\n"},
      {"a piece of 25 characters", "2010/03/04,10:05:300,2,1\n", "2010/03/04,10:05:300,2,1\n"},
      {"a torn piece glued in front of a line", "2010/03/04,10:0", ""},
  };
  const DWORD deleter = Login("deleter");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vigiltest::WriteFile(m_day + "/record.log",
                         "2010/03/04,10:00:00,0,1\n" + c.damage +
                             "2010/03/04,10:05:00,3,1\n2010/03/04,10:11:00,4,1\n"
                             "2010/03/04,10:14:00,4,0\n2010/03/04,10:50:00,3,0\n2010/03/04,11:00:00,0,0\n");
    ASSERT_EQ(200, Delete(deleter, "1", "10:10:00", "10:25:00").code);
    const std::string log = vigiltest::ReadFile(m_day + "/record.log");
    EXPECT_EQ(0u, log.find(c.kept)) << log;
    std::vector<RecordLogEntry> entries;
    ReadRecordLog((m_day + "/record.log").c_str(), entries);
    std::vector<std::string> lines;
    for (const RecordLogEntry& e : entries) {
      char line[32];
      snprintf(line, sizeof(line), "%02d:%02d %d %d", e.time.hour, e.time.minute, e.channel, e.operation);
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<std::string>{"10:00 0 1", "10:05 3 1", "10:10 0 0", "10:11 4 1", "10:14 4 0", "10:20 0 1",
                                        "10:50 3 0", "11:00 0 0"}),
              lines);
  }
}

TEST_F(QvppDelete, AppendsDuringARewriteAreKept) {
  const DWORD deleter = Login("deleter");
  std::atomic<bool> stop{false};
  std::vector<std::string> appended;
  std::thread writer([&] {
    for (int i = 0; !stop && i < 3000; ++i) {
      RecordTime t{2010, 3, 4, 12, i / 60 % 60, i % 60, 0};
      t.hour = 12 + i / 3600;
      if (WriteRecordLogLine(t, 3, i % 2 ? kSCHEDULE_OPERATION_NONE : kSCHEDULE_OPERATION_RECORD_ONLY,
                             Store().c_str())) {
        appended.push_back(std::string(FormatRecordLogLine(RecordLogEntry{t, 3, i % 2 ? 0 : 1}).c_str()));
      }
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(200, Delete(deleter, "1", "10:10:00", "10:25:00").code);
  stop = true;
  writer.join();
  const std::string log = vigiltest::ReadFile(m_day + "/record.log");
  ASSERT_FALSE(appended.empty());
  for (const std::string& line : appended) EXPECT_NE(std::string::npos, log.find(line)) << line;
}

}  // namespace
