/*
 * Runs a UnixSocketService on a socket inside a sandbox and checks its reply text and the rows it
 * leaves in the destination database. The fixture starts the service for each test and deletes it
 * afterwards. CopyRequest builds a request, Send passes it through socat, and the dbtest helpers
 * read the databases from outside the service. In a workspace, rows come from PosRecord.db.0 and
 * go to PosRecord.db. The last test needs no running service: it calls the path getter and the
 * option parser directly.
 */
#include "core/DBHelper.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "POS/PosRecordTable.h"
#include "base/QvAssert.h"
#include "core/DbTestSupport.h"
#include "core/SQLiteUtil.h"
#include "support/TestRoot.h"

namespace {

// The success reply puts the status before the protocol name and the error replies put it after.
// Replies are compared whole, so both orders are fixed here.
const char kOk[] = "200 OK DBHELPER/1.0\r\n\r\n";
const char kBad[] = "DBHELPER/1.0 400 Bad Request\r\n\r\n";
const char kFailed[] = "DBHELPER/1.0 500 Internal Server Error\r\n\r\n";
// quote() prints a missing value as bare NULL and text inside quotes, so a NULL column cannot pass
// for an empty string or for the word NULL.
const char kRows[] =
    "SELECT Id, LogTime, PosId, quote(CameraId), CodePage, quote(Description) FROM PosRecord ORDER BY Id;";

// The tab after "End-Time:" makes each copy request also check that a tab is accepted where the
// other headers have a space. Values go in as given, so a test can pass a bad time or folder.
std::string CopyRequest(const std::string& workspace, const std::string& start, const std::string& end) {
  return "COPYDATABASE /pos DBHELPER/1.0\r\nWorkspace: " + workspace + "\r\nStart-Time: " + start + "\r\nEnd-Time:\t" +
         end + "\r\n\r\n";
}

class DBHelperService : public ::testing::Test {
 protected:
  // A skip returns before the service is created. TearDown still runs then, and deleting the null
  // m_service does nothing.
  void SetUp() override {
    if (!vigiltest::HaveTool("socat") || !vigiltest::HaveTool("sqlite3")) {
      GTEST_SKIP() << "socat and sqlite3 are needed (scripts/deps/test-db.txt)";
    }
    m_volume = m_root.Path("/mnt/HD/HD_a2/VIDEODATA");
    m_workspace = m_volume + "/BkTmp12345";
    vigiltest::MakeDirs(m_workspace);
    m_socket = m_root.Path("/tmp/dbhelper.sock");
    m_service = new UnixSocketService(m_socket.c_str());
    ASSERT_TRUE(m_service->Start());
  }
  void TearDown() override {
    delete m_service;
    // The locked-destination test shortens this timeout. It is not part of the fixture object, so
    // it is put back here, where an assertion that ended the test early cannot prevent it.
    SetSQLiteBusyTimeoutMs(SQLITE_BUSY_TIMEOUT_DEFAULT_MS);
  }

  // Source rows around the range 08:00:00 - 10:00:00 of 4 May 2010.
  void MakeSource(const std::string& folder) {
    // Ids 0 and 4 lie one second outside the range and ids 1 and 3 exactly on its ends, so an end
    // that is wrongly left out or a second too wide shows. Id 1 carries quotes, a semicolon and an
    // apostrophe, and id 2 has NULLs, to show that values are copied unchanged.
    ASSERT_EQ(dbtest::Sqlite(folder + "/PosRecord.db.0",
                             std::string(POS_RECORD_CREATE_TABLE) +
                                 "INSERT INTO PosRecord VALUES(0, 20100504075959, 1, '10000', 950, 'before');"
                                 "INSERT INTO PosRecord VALUES(1, 20100504080000, 1, '10000', 950, "
                                 "'1 x \"cola\"; it''s 1.50');"
                                 "INSERT INTO PosRecord VALUES(2, 20100504090000, 2, NULL, 65001, NULL);"
                                 "INSERT INTO PosRecord VALUES(3, 20100504100000, 1, '10001', 950, 'total');"
                                 "INSERT INTO PosRecord VALUES(4, 20100504100001, 1, '10001', 950, 'after');"),
              "");
  }
  void MakeDestination(const std::string& folder, const std::string& rows = "") {
    ASSERT_EQ(dbtest::Sqlite(folder + "/PosRecord.db", std::string(POS_RECORD_CREATE_TABLE) + rows), "");
  }

  // Sends text over the socket with socat and returns what came back.
  std::string Send(const std::string& text) {
    // The request travels in a file, so its quotes and line ends never pass through the shell.
    // When the file ends, socat closes its sending side and waits up to 5 seconds for the rest of
    // the reply.
    std::string request = m_root.Path("/tmp/request.txt");
    vigiltest::WriteFile(request, text);
    std::string reply;
    vigiltest::RunCommand("socat -t 5 - UNIX-CONNECT:'" + m_socket + "' < '" + request + "'", &reply);
    return reply;
  }
  std::string DestinationRows(const std::string& folder) { return dbtest::Sqlite(folder + "/PosRecord.db", kRows); }
  std::string AssertLog() { return vigiltest::ReadFile(QvAssertLogPath()); }

  vigiltest::CTestRoot m_root;
  std::string m_volume;
  std::string m_workspace;
  std::string m_socket;
  UnixSocketService* m_service = nullptr;
};

TEST_F(DBHelperService, CopiesTheRowsOfTheRange) {
  struct stat st;
  ASSERT_EQ(lstat(m_socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  MakeSource(m_workspace);
  // The destination already holds id 7, so the source ids 1, 2 and 3 must arrive as 8, 9 and 10,
  // and the row already there must stay.
  MakeDestination(m_workspace, "INSERT INTO PosRecord VALUES(7, 20100504070000, 3, '10002', 950, 'kept');");
  EXPECT_EQ(Send(CopyRequest(m_workspace, "20100504080000", "20100504100000")), kOk);
  EXPECT_EQ(DestinationRows(m_workspace),
            "7|20100504070000|3|'10002'|950|'kept'\n"
            "8|20100504080000|1|'10000'|950|'1 x \"cola\"; it''s 1.50'\n"
            "9|20100504090000|2|NULL|65001|NULL\n"
            "10|20100504100000|1|'10001'|950|'total'\n");
  // The source is read only.
  EXPECT_EQ(dbtest::Sqlite(m_workspace + "/PosRecord.db.0", "SELECT count(*) FROM PosRecord;"), "5\n");
}

// With no row to count on from, numbering begins at 0: source ids 2, 3 and 4 become 0, 1 and 2.
TEST_F(DBHelperService, EmptyDestinationStartsAtIdZero) {
  MakeSource(m_workspace);
  MakeDestination(m_workspace);
  EXPECT_EQ(Send(CopyRequest(m_workspace, "20100504090000", "20100504235959")), kOk);
  EXPECT_EQ(dbtest::Sqlite(m_workspace + "/PosRecord.db", "SELECT Id, LogTime FROM PosRecord ORDER BY Id;"),
            "0|20100504090000\n1|20100504100000\n2|20100504100001\n");
}

TEST_F(DBHelperService, MissingSourceCopiesNothing) {
  MakeDestination(m_workspace);
  // These bounds take in every 14-digit time, so the empty result comes from the missing source
  // and not from the range. A missing source still counts as success.
  EXPECT_EQ(Send(CopyRequest(m_workspace, "0", "99999999999999")), kOk);
  EXPECT_EQ(DestinationRows(m_workspace), "");
}

TEST_F(DBHelperService, MalformedRequestsCopyNothing) {
  MakeSource(m_workspace);
  MakeDestination(m_workspace);
  // The headers are valid and span all five source rows, so a request accepted by mistake would
  // leave rows behind for the check after the loop.
  std::string headers = "Workspace: " + m_workspace + "\r\nStart-Time: 0\r\nEnd-Time: 99999999999999\r\n\r\n";
  struct Case {
    std::string name;
    std::string request;
    std::string reply;
  };
  // A faulty COPYDATABASE gets the 400 reply, while an unknown method gets no text at all, only a
  // line in the assertion log. The bad time begins with a valid number, so the whole value has to
  // be checked, not just its leading digits.
  const Case cases[] = {
      {"no protocol mark", "COPYDATABASE x\r\n" + headers, kBad},
      {"no End-Time", "COPYDATABASE x DBHELPER/1.0\r\nWorkspace: " + m_workspace + "\r\nStart-Time: 0\r\n\r\n", kBad},
      {"no header line", "COPYDATABASE x DBHELPER/1.0\r\n\r\n", kBad},
      {"request line without end", "COPYDATABASE DBHELPER/1.0", kBad},
      {"time not a number", CopyRequest(m_workspace, "0", "20100504100000 OR 1=1"), kBad},
      {"other method", "GETDATABASE x DBHELPER/1.0\r\n" + headers, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.request), c.reply) << c.name;
  EXPECT_EQ(DestinationRows(m_workspace), "");
  EXPECT_NE(AssertLog().find("unknown DBHELPER method GETDATABASE"), std::string::npos);
}

TEST_F(DBHelperService, WorkspacesOutsideTheVolumeAreRefused) {
  std::string outside = m_root.Path("/tmp/elsewhere");
  vigiltest::MakeDirs(outside);
  // The refused folder holds a usable source and destination, so accepting it would really copy
  // rows and be noticed.
  MakeSource(outside);
  MakeDestination(outside);
  ASSERT_EQ(symlink(outside.c_str(), (m_volume + "/link").c_str()), 0);
  // The second path climbs four levels from the volume to the sandbox root. The link lies inside
  // the volume but leads out of it, and the "Other" name merely begins with the same characters,
  // so comparing path text is not enough.
  const std::string refused[] = {
      outside, m_volume + "/../../../../tmp/elsewhere", m_volume + "/link", m_volume + "/missing", m_volume + "Other",
      "",
  };
  for (const std::string& workspace : refused) {
    EXPECT_EQ(Send(CopyRequest(workspace, "0", "99999999999999")), kBad) << workspace;
  }
  EXPECT_EQ(DestinationRows(outside), "");
  EXPECT_NE(AssertLog().find("workspace refused"), std::string::npos);

  // The volume itself and folders below it, however written, are accepted.
  MakeSource(m_workspace);
  MakeDestination(m_workspace);
  // Start and end are the same second, which still selects the one row with that time.
  EXPECT_EQ(Send(CopyRequest(m_volume + "/./BkTmp12345/../BkTmp12345", "20100504080000", "20100504080000")), kOk);
  EXPECT_EQ(dbtest::Sqlite(m_workspace + "/PosRecord.db", "SELECT count(*) FROM PosRecord;"), "1\n");
}

TEST_F(DBHelperService, LockedDestinationFailsLoudlyAndStaysAsItWas) {
  // The copy has to give up on the lock, and a short timeout keeps that from slowing the test.
  SetSQLiteBusyTimeoutMs(100);
  MakeSource(m_workspace);
  MakeDestination(m_workspace, "INSERT INTO PosRecord VALUES(0, 20100504070000, 3, '10002', 950, 'kept');");
  {
    // The lock lives only in this block, so the rows are read and the request repeated after it is
    // released.
    dbtest::CForeignLock lock(m_workspace + "/PosRecord.db", dbtest::CForeignLock::kWrite);
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(Send(CopyRequest(m_workspace, "0", "99999999999999")), kFailed);
  }
  EXPECT_EQ(DestinationRows(m_workspace), "0|20100504070000|3|'10002'|950|'kept'\n");
  // Once free, the same request copies every row.
  EXPECT_EQ(Send(CopyRequest(m_workspace, "0", "99999999999999")), kOk);
  EXPECT_EQ(dbtest::Sqlite(m_workspace + "/PosRecord.db", "SELECT count(*) FROM PosRecord;"), "6\n");
}

// The workspace is valid but has no destination table, so the answer is the 500 reply for a failed
// copy and not the 400 for a bad request.
TEST_F(DBHelperService, DestinationWithoutTableFails) {
  MakeSource(m_workspace);
  EXPECT_EQ(Send(CopyRequest(m_workspace, "0", "99999999999999")), kFailed);
}

// The request stops right after the End-Time value, without the blank line. The closed sending
// side must then end both the header and the request.
TEST_F(DBHelperService, ClientClosingItsSideEndsTheRequest) {
  MakeSource(m_workspace);
  MakeDestination(m_workspace);
  std::string request = "COPYDATABASE x DBHELPER/1.0\r\nWorkspace: " + m_workspace +
                        "\r\nStart-Time: 20100504080000\r\nEnd-Time: 20100504080000";
  EXPECT_EQ(Send(request), kOk);
  EXPECT_EQ(dbtest::Sqlite(m_workspace + "/PosRecord.db", "SELECT count(*) FROM PosRecord;"), "1\n");
}

TEST_F(DBHelperService, StopEndsAWaitingService) {
  // A client that sent half a request and waits keeps the worker in its wait.
  int client = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, m_socket.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(write(client, "COPYDATABASE", 12), 12);
  // Gives the worker time to take the connection and reach its wait before Stop is called.
  usleep(50 * 1000);
  auto begin = std::chrono::steady_clock::now();
  m_service->Stop();
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_FALSE(m_service->ThreadExists());
  char c;
  // A read of 0 means end of stream; a reply would give 1 and an error -1.
  EXPECT_EQ(read(client, &c, 1), 0);  // closed without a reply
  close(client);

  // It starts again on the same path.
  EXPECT_TRUE(m_service->Start());
  MakeDestination(m_workspace);
  EXPECT_EQ(Send(CopyRequest(m_workspace, "0", "1")), kOk);
}

TEST(DBHelper, SocketPathAndOptions) {
  UnixSocketService none(nullptr);
  char buf[16];
  EXPECT_TRUE(none.GetSockPath(buf, sizeof(buf)));
  EXPECT_STREQ(buf, "");
  UnixSocketService named("/tmp/x.sock");
  // The path has 11 characters and needs 12 bytes with its terminator, so 11 is refused and 12 is
  // just enough.
  EXPECT_FALSE(named.GetSockPath(buf, 11));
  EXPECT_TRUE(named.GetSockPath(buf, 12));
  EXPECT_STREQ(buf, "/tmp/x.sock");
  EXPECT_FALSE(named.GetSockPath(nullptr, 12));

  struct Case {
    const char* text;
    const char* tag;
    const char* value;  // null: none
  };
  // Blanks around the colon are dropped and the value stops at the line end. An empty value
  // followed by a line end gives "", but at the end of the text it gives null.
  const Case cases[] = {
      {"Workspace: /a/b\r\nX: 1", "Workspace", "/a/b"},
      {"Workspace \t:\t /a/b", "Workspace", "/a/b"},
      {"X-Start-Time: 5\r\n", "Start-Time", "5"},                   // found inside a longer name
      {"Start-Time none\r\nStart-Time: 6\r\n", "Start-Time", "6"},  // first occurrence has no ':'
      {"Workspace:\r\n", "Workspace", ""},
      {"Workspace: ", "Workspace", nullptr},  // empty value at the end
      {"a Workspace", "Workspace", nullptr},  // occurrence at the end
      {"nothing here", "Workspace", nullptr},
  };
  for (const Case& c : cases) {
    char* value = GetOptionAsString(c.text, c.tag);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << c.text;
    } else {
      ASSERT_NE(value, nullptr) << c.text;
      EXPECT_STREQ(value, c.value) << c.text;
    }
    // The caller owns the returned string and releases it with free, which also accepts the null
    // results.
    free(value);
  }
}

}  // namespace
