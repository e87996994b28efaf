// The playback server over loopback: the request framework and login,
// session expiry, day logs, the playback stream and the log requests.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/MemStream.h"
#include "base/QvAssert.h"
#include "record/RecordFileManager.h"
#include "servers/QVPPResponder.h"
#include "servers/QvppTestSupport.h"

namespace {

using namespace qvpptest;
using vigiltest::QvspReply;

// Polls every 5 ms against the steady clock, so it runs in real time however far a test has moved
// m_clock. The condition is tried once more after the deadline, which catches a change made during
// the last sleep. It may run many times, so a condition with side effects has to bear repeating.
bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

using QvppFramework = QvppServerTest;

// The first session stays logged in through all the refusals, so a user count of 1 after them
// shows that a refused login leaves no session behind. That same session then fills the limit of 1
// near the end.
TEST_F(QvppFramework, LoginRepliesAndRefusals) {
  const QvspReply ok = LoginReply("viewer");
  ASSERT_EQ(200, ok.code);
  EXPECT_EQ("QVPP/1.0", ok.version);
  EXPECT_NE(0, ok.Number("User-Session-No"));
  EXPECT_EQ("9", ok.Header("Max-IPCam-Count"));
  EXPECT_EQ("1", ok.Header("Max-Playback-Channel"));
  // The pattern ends in the blank line, so this header has to be the last one of the reply.
  EXPECT_NE(std::string::npos, ok.raw.find("\r\nServerCodePageCap: 65001\r\n\r\n"));

  struct Case {
    const char* user;
    const char* password;
    int code;
  };
  for (const Case& c : {Case{"nobody", "secret", 601}, Case{"viewer", "wrong", 602}, Case{"liveonly", "secret", 605}}) {
    SCOPED_TRACE(c.user);
    const QvspReply r = LoginReply(c.user, c.password);
    EXPECT_EQ(c.code, r.code);
    // The reason phrase is the same for each refusal; only the number tells them apart. Comparing
    // the raw text also proves that no further header comes with it.
    EXPECT_EQ("QVPP/1.0 " + std::to_string(c.code) + " Internal Server Error\r\nCSeq: 1\r\n\r\n", r.raw);
  }
  // Lengths the password buffer cannot hold: refused unread.
  for (const char* length : {"300", "-1"}) {
    // No password bytes follow these headers, so the 602 has to come from the announced length
    // alone.
    const QvspReply r =
        Request("USERLOGIN", "QVPP/1.0", std::string("Username: viewer\r\nPassword-Length: ") + length + "\r\n");
    EXPECT_EQ(602, r.code) << length;
  }
  EXPECT_EQ(1, m_server->GetUserCount());
  // A password expired whose inactive period has passed.
  ASSERT_TRUE(vigiltest::SetShadowAging(m_root, "viewer", "1:0:1:7:0::"));
  // The aging fields follow the order of the shadow file: last changed on day 1, valid for at most
  // 1 day, 7 days of warning, 0 days of grace. The password sent is the right one, yet the reply
  // is the same 602 as for a wrong one.
  EXPECT_EQ(602, LoginReply("viewer").code);
  EXPECT_EQ(1, m_server->GetUserCount());
  // Puts the account back in order (changed on day 19000, valid for 99999 days); without this the
  // login that ends the test would still get 602.
  ASSERT_TRUE(vigiltest::SetShadowAging(m_root, "viewer", "19000:0:99999:7:::"));

  // At the limit: 603 before the password is read (none is sent).
  m_server->SetMaxUser(1);
  const QvspReply full = Request("USERLOGIN", "QVPP/1.0", "Username: viewer\r\nPassword-Length: 6\r\n");
  EXPECT_EQ(603, full.code);
  const DWORD no = static_cast<DWORD>(ok.Number("User-Session-No"));
  // The logout frees the only place. A second logout with the same number finds no session and
  // gets 500, and the next login succeeds with the limit still at 1.
  EXPECT_EQ(200, Request("USERLOGOUT", "QVPP/1.0", Session(no)).code);
  EXPECT_EQ(500, Request("USERLOGOUT", "QVPP/1.0", Session(no)).code);
  EXPECT_EQ(200, LoginReply("viewer").code);
}

TEST_F(QvppFramework, DispatchAndSessionQueries) {
  const DWORD no = Login();
  ASSERT_NE(0u, no);
  struct Case {
    std::string method, version, headers, raw;
    int code;
  };
  // Only one session is logged in, so the next number belongs to nobody.
  const std::string unknown = Session(no + 1);
  // A method is tied to its version: USERLOGIN under 2.0 and GETDAYLOGS under 1.0 both give 500.
  // The unknown version 3.0 gives 400 and CSeq 0 instead of the request's 7. For an unknown
  // session QUERYIFALIVE answers 702, where the other queries answer 500. The MAXDURATIONDAY reply
  // has no CSeq line at all.
  const std::vector<Case> cases = {
      {"USERLOGIN", "QVPP/3.0", "", "QVPP/1.0 400 Internal Server Error\r\nCSeq: 0\r\n\r\n", 400},
      {"USERLOGIN", "QVPP/2.0", "", "QVPP/1.0 500 Internal Server Error\r\nCSeq: 7\r\n\r\n", 500},
      {"GETDAYLOGS", "QVPP/1.0", Session(no), "", 500},
      {std::string(32, 'M'), "QVPP/2.0", Session(no), "", 500},
      {"MAXDURATIONDAY", "QVPP/2.0", Session(no), "QVPP/2.0 200 OK\r\nMaxDurationDay: 2\r\n\r\n", 200},
      {"MAXDURATIONDAY", "QVPP/2.0", unknown, "", 500},
      {"QUERYIFALIVE", "QVPP/2.0", unknown, "QVPP/2.0 702 OK\r\nCSeq: 7\r\n\r\n", 702},
      {"QUERYIFALIVE", "QVPP/2.0", Session(no), "QVPP/2.0 200 OK\r\nCSeq: 7\r\n\r\n", 200},
      {"GETSERVERINFO", "QVPP/2.0", Session(no),
       "QVPP/2.0 200 OK\r\nCSeq: 7\r\nServer-Type: Sentrio\r\nServer-Version: 2.8.0\r\n\r\n", 200},
      {"GETSERVERINFO", "QVPP/2.0", unknown, "", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.version);
    const QvspReply r = Request(c.method, c.version, c.headers);
    EXPECT_EQ(c.code, r.code);
    // An empty raw text in the table means that only the code is checked.
    if (!c.raw.empty()) {
      EXPECT_EQ(c.raw, r.raw);
    }
  }
  // A version word over 9 characters is no version.
  EXPECT_EQ(400, Request("QUERYIFALIVE", "QVPP/2.0000", Session(no)).code);
}

// Both sessions begin 300000 ms before the 32-bit count wraps, and only one of them is used again.
// The idle one has to go at the right millisecond and take its stream along, while the other
// survives.
TEST_F(QvppFramework, IdleSessionsExpireWithTheirStreamsAcrossTheWrap) {
  // Just before the millisecond count wraps.
  m_clock.Advance(0xFFFFFFFFull - GetMsCount() - 300000);
  const DWORD idle = Login();
  const DWORD busy = Login();
  ASSERT_NE(0u, idle);
  // The stream belongs to the idle session, so its removal can be seen in the stream count and on
  // this connection.
  SetupResult s = qvpptest::Setup(m_port, idle, 0, "2010/3/4;10:00:00", "2010/3/4;10:30:00");
  ASSERT_EQ(1u, s.flag);
  ASSERT_TRUE(WaitFor([&] { return m_server->GetStreamCount() == 1; }));

  // The count goes from 4294667295 to 299999 here. Only an unsigned 32-bit difference still yields
  // the true idle time of 600000 ms; comparing the two values directly would go wrong.
  m_clock.Advance(600000);  // the count wrapped meanwhile
  EXPECT_EQ(200, Request("QUERYIFALIVE", "QVPP/2.0", Session(busy)).code);
  // Exactly 600000 ms of idling is still allowed, so both sessions remain. One more millisecond
  // removes the idle one, while the busy one was renewed by the query just above.
  m_server->RemoveTimeoutUserSessions();
  EXPECT_EQ(2, m_server->GetUserCount());
  m_clock.Advance(1);
  m_server->RemoveTimeoutUserSessions();
  EXPECT_EQ(1, m_server->GetUserCount());
  EXPECT_EQ(0, m_server->GetStreamCount());
  EXPECT_EQ(702, Request("QUERYIFALIVE", "QVPP/2.0", Session(idle)).code);
  EXPECT_EQ(200, Request("QUERYIFALIVE", "QVPP/2.0", Session(busy)).code);
  EXPECT_TRUE(s.conn->WaitClosed(5000));
}

// ---- Day logs -----------------------------------------------------------------

// A password file that cannot be read is the server's failure, never a
// wrong password; a password trickled in under the byte wait ends at the
// whole-request deadline instead of holding the responder.
TEST_F(QvppFramework, PasswordStoreAndPasswordBodyFailures) {
  // The password sent is right both times, so the 500 comes from the missing file alone. The 200
  // after the file is back shows that the failure does not stick.
  ASSERT_EQ(0, rename(m_root.Path("/etc/shadow").c_str(), m_root.Path("/etc/shadow.away").c_str()));
  EXPECT_EQ(500, LoginReply("viewer").code);
  ASSERT_EQ(0, rename(m_root.Path("/etc/shadow.away").c_str(), m_root.Path("/etc/shadow").c_str()));
  EXPECT_EQ(200, LoginReply("viewer").code);

  // Set after the logins above, so the short limit applies to the slow request only. Its headers
  // announce 255 bytes, which then arrive one at a time.
  m_server->SetRequestHeadDeadline(800);
  vigiltest::CQvspClient c(m_port);
  ASSERT_TRUE(c.Send(vigiltest::QvspRequestText("USERLOGIN", "qvpp://127.0.0.1/", "QVPP/1.0", 1,
                                                "Username: viewer\r\nPassword-Length: 255\r\n")));
  const auto begin = std::chrono::steady_clock::now();
  bool closed = false;
  // With up to 100 ms of waiting after each byte, the whole body would take about 25 seconds. A
  // close within 3 seconds can therefore only come from the deadline of 800 ms, not from the end
  // of the body.
  for (int i = 0; i < 255 && !closed; ++i) {
    // A send refused once the server has closed is the close seen first.
    if (!c.Send("x")) {
      closed = true;
      break;
    }
    std::string extra;
    closed = c.WaitClosed(100, &extra);
    // Whatever the server sent before closing would land here; the connection has to end without a
    // reply.
    EXPECT_EQ("", extra);
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3000));
}

// Writes day directories into the store and reads them back through the two log requests.
// GETRECLOG depends on an earlier GETDAYLOGS of the same session, so a test has to call DayLogs
// before RecLog with the same number.
class QvppDayLogs : public QvppServerTest {
 protected:
  void Day(const std::string& day, const std::string& recordLog) {
    vigiltest::MakeDirs(Store() + "/" + day);
    vigiltest::WriteFile(Store() + "/" + day + "/record.log", recordLog);
  }
  QvspReply DayLogs(DWORD no) { return Request("GETDAYLOGS", "QVPP/2.0", Session(no)); }
  QvspReply RecLog(DWORD no, const std::string& date) {
    return Request("GETRECLOG", "QVPP/2.0", Session(no) + "Date: " + date + "\r\n");
  }
  // Day records of a GETDAYLOGS body: date count and items per slot.
  struct DayRecord {
    int year, month, day;
    std::vector<std::vector<std::pair<CDateTime, int>>> slots;
  };
  // The body is a 32-bit day count followed by that many records, each with 64 camera lists
  // whether they are filled or not. Failed reads are noted with EXPECT because the ASSERT macros
  // cannot be used in a function that returns a value.
  static std::vector<DayRecord> Parse(const std::string& body) {
    CMemInStream in;
    in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
    int32_t count = 0;
    in.Get(count);
    std::vector<DayRecord> days;
    for (int i = 0; i < count; ++i) {
      DayLogEntry e;
      EXPECT_TRUE(e.SysSerializeFrom(in));
      DayRecord d{e.m_Date.GetYear(), e.m_Date.GetMonth(), e.m_Date.GetDay(), {}};
      for (int c = 0; c < 64; ++c) {
        d.slots.emplace_back();
        for (const SystemLogItem& item : e.m_SysLog[c]) d.slots.back().emplace_back(item.logTime, item.type);
      }
      days.push_back(d);
    }
    return days;
  }
};

TEST_F(QvppDayLogs, DaysNewestFirstMaskedAndSized) {
  Day("20100303", "2010/03/03,08:00:00,0,1\n2010/03/03,09:00:00,0,0\n2010/03/03,08:30:00,3,1\n");
  // A bad record, a line of another date and a line of camera 5.
  Day("20100304", "2010/03/04,10:00:00,0,1\nxx/garbage\n2010/03/05,01:00:00,3,5\n2010/03/04,11:00:00,5,1\n");
  // A directory whose name is no date must not add a fourth day.
  vigiltest::MakeDirs(Store() + "/notaday");
  const DWORD viewer = Login("viewer");
  const DWORD cam3 = Login("cam3");

  QvspReply r = DayLogs(viewer);
  ASSERT_EQ(200, r.code);
  // Three days (the line dated 03/05 makes its own), 272 bytes each plus 20
  // per item.
  EXPECT_EQ(4 + 3 * 272 + 20 * 6, static_cast<int>(r.body.size()));
  // The six items are three of the first day and three good lines of the second file; the garbage
  // line adds none. That makes 4 + 816 + 120 = 940 bytes.
  std::vector<DayRecord> days = Parse(r.body);
  ASSERT_EQ(3u, days.size());
  EXPECT_EQ(5, days[0].day);
  EXPECT_EQ(4, days[1].day);
  EXPECT_EQ(3, days[2].day);
  // The line of camera 3 at 08:30 lies between these two in time but goes to its own slot.
  ASSERT_EQ(2u, days[2].slots[0].size());
  EXPECT_EQ(1, days[2].slots[0][0].second);
  EXPECT_EQ(8, days[2].slots[0][0].first.GetHour());
  // This is the line dated 03/05 from the file of 03/04: camera index 3, type 5. The date written
  // in the line decides the day, not the directory it is found in.
  EXPECT_EQ(5, days[0].slots[3][0].second);

  // Camera index 3 only: the days stay, the other cameras' lists are empty.
  r = DayLogs(cam3);
  days = Parse(r.body);
  ASSERT_EQ(3u, days.size());
  // Camera 3 has one line on 03/03 and one on 03/05, so 4 + 816 + 40 = 860 bytes. The day of 03/04
  // is still sent, with no items.
  EXPECT_EQ(4 + 3 * 272 + 20 * 2, static_cast<int>(r.body.size()));
  for (const DayRecord& d : days) {
    EXPECT_TRUE(d.slots[0].empty());
    EXPECT_TRUE(d.slots[5].empty());
  }

  // Record spans of a day: an empty day is 256 bytes; unlisted dates 500.
  r = RecLog(viewer, "2010/3/3");
  EXPECT_EQ(200, r.code);
  // An empty day still carries its 64 camera slots, which works out at 4 bytes each.
  EXPECT_EQ(256u, r.body.size());
  EXPECT_EQ(500, RecLog(viewer, "2010/3/9").code);
  EXPECT_EQ(500, Request("GETRECLOG", "QVPP/2.0", Session(viewer)).code);
  // The day list belongs to the session, not to the account: viewer has fetched one above, but
  // this new login has not.
  EXPECT_EQ(500, RecLog(Login("viewer"), "2010/3/3").code);  // before any GETDAYLOGS
}

// A damaged piece in record.log (a file-system repair, a hand edit over the
// share) costs the day list only its own line: every camera's lines after
// it are listed, and nothing the damage made up.
TEST_F(QvppDayLogs, ADamagedPieceHidesNoLineAfterIt) {
  // A sound line is 23 characters and its line feed. The second piece is one longer and must not
  // turn into an item of camera 2. The third has no line feed, so it runs into the 10:10 line of
  // camera 3, which must still be found inside the joined text.
  const struct {
    const char* what;
    std::string damage;
  } cases[] = {
      {"a torn line with its line feed", "2010/03/04,10:0\n"},
      {"a piece of 25 characters", "2010/03/04,10:05:300,2,1\n"},
      {"a torn piece glued in front of a line", "2010/03/04,10:0"},
  };
  const DWORD viewer = Login("viewer");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round puts its damage between the 10:00 line and three sound ones, so the expected list
    // is the same for all cases.
    Day("20100304", "2010/03/04,10:00:00,0,1\n" + c.damage +
                        "2010/03/04,10:10:00,3,1\n2010/03/04,10:20:00,0,0\n2010/03/04,10:30:00,3,0\n");
    const QvspReply r = DayLogs(viewer);
    ASSERT_EQ(200, r.code);
    const std::vector<DayRecord> days = Parse(r.body);
    ASSERT_EQ(1u, days.size());
    std::vector<std::string> items;
    for (int slot = 0; slot < 64; ++slot) {
      for (const auto& item : days[0].slots[slot]) {
        items.push_back(std::to_string(slot) + " " + std::to_string(item.first.GetMinute()) + " " +
                        std::to_string(item.second));
      }
    }
    // Each text is slot, minute and type, in slot order; the hour is 10 throughout. Comparing the
    // whole list catches an invented item as well as a lost one.
    EXPECT_EQ((std::vector<std::string>{"0 0 1", "0 20 0", "3 10 1", "3 30 0"}), items);
  }
}

TEST_F(QvppDayLogs, RecordSpansByTheLinesOwnCamera) {
  Day("20100304", "2010/03/04,10:00:00,0,1\n2010/03/04,10:00:00,3,1\n");
  // The file is named after camera 0 but holds a line of camera 3, which must land in slot 3. The
  // garbage line and the line with a path of 93 characters are left out, so slot 0 keeps one span.
  vigiltest::WriteFile(
      Store() + "/20100304/C00000.rcd",
      RcdLine(0, "2010/03/04", "10:00:00.000", "2010/03/04", "10:05:00.250", "10/a.dat") + "0,2010/03/04,garbage\n" +
          RcdLine(3, "2010/03/04", "10:06:00.000", "2010/03/04", "10:07:00.000", "10/b.dat") +
          RcdLine(0, "2010/03/04", "10:08:00.000", "2010/03/04", "10:09:00.000", "10/" + std::string(90, 'x')));
  const DWORD viewer = Login("viewer");
  // This request has to come first, since GETRECLOG serves only dates that the session's day list
  // holds.
  ASSERT_EQ(200, DayLogs(viewer).code);
  const QvspReply r = RecLog(viewer, "2010/3/4");
  ASSERT_EQ(200, r.code);
  CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(r.body.data()), static_cast<DWORD>(r.body.size()));
  DayLogEntry e;
  ASSERT_TRUE(e.RecSerializeFrom(in));
  ASSERT_EQ(1u, e.m_RecLog[0].size());
  EXPECT_EQ(250, e.m_RecLog[0][0].endTime.GetMilliSecond());
  ASSERT_EQ(1u, e.m_RecLog[3].size());
  EXPECT_EQ(6, e.m_RecLog[3][0].startTime.GetMinute());
  // Two spans of 32 bytes on top of the empty day: 320 bytes.
  EXPECT_EQ(256u + 2 * 32, r.body.size());
}

// The recording starts at 12:00 and is still running when the list is asked for at 12:30. The log
// then has a start without an end, and the reply closes it with an item of type 0 at the current
// time.
TEST_F(QvppDayLogs, ARecordingCameraGetsANowItem) {
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 12, 0, 0));
  CRecordFileManager store;
  UseStore(&store);
  ASSERT_TRUE(store.Start(2, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE));
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 12, 30, 0));
  const DWORD viewer = Login("viewer");
  const QvspReply r = DayLogs(viewer);
  // The store is a local of this test, so the server has to let go of it before it is destroyed.
  // The reply was fetched before StopAll, while the camera was still recording.
  UseStore(nullptr);
  store.StopAll();
  std::vector<DayRecord> days = Parse(r.body);
  ASSERT_EQ(1u, days.size());
  ASSERT_EQ(2u, days[0].slots[2].size());
  EXPECT_EQ(1, days[0].slots[2][0].second);
  EXPECT_EQ(0, days[0].slots[2][1].second);
  EXPECT_EQ(30, days[0].slots[2][1].first.GetMinute());
}

// ---- Playback stream ------------------------------------------------------------

class QvppStream : public QvppServerTest {
 protected:
  // Camera 0 on 2010-03-04: 09:55-10:05 and 10:05-10:15, the second file
  // with an OSD flag, so the header changes at the boundary.
  void SetUp() override {
    QvppServerTest::SetUp();
    const std::string day = Store() + "/20100304";
    FixtureFile a, b;
    // The frames carry ids from 0 to 5 in the first file and from 100 to 103 in the second, so a
    // test can tell from an id which file a frame came from.
    a.packets = Gop(6, 3, 0);
    b.packets = Gop(4, 2, 100);
    b.osd = 0x1000;
    b.name = "Door";
    vigiltest::MakeDirs(day + "/C00000/09");
    vigiltest::MakeDirs(day + "/C00000/10");
    ASSERT_TRUE(a.Write(day + "/C00000/09/C00000A20100304095500000.dat"));
    ASSERT_TRUE(b.Write(day + "/C00000/10/C00000A20100304100500000.dat"));
    m_fileA = a;
    m_fileB = b;
    // The third line lies inside the range the tests ask for, but its path climbs out of the
    // camera's directory. The tests expect two files, so it must not be listed.
    vigiltest::WriteFile(
        day + "/C00000.rcd",
        RcdLine(0, "2010/03/04", "09:55:00.000", "2010/03/04", "10:05:00.000", "09/C00000A20100304095500000.dat") +
            RcdLine(0, "2010/03/04", "10:05:00.000", "2010/03/04", "10:15:00.000", "10/C00000A20100304100500000.dat") +
            RcdLine(0, "2010/03/04", "10:20:00.000", "2010/03/04", "10:21:00.000", "10/../../x.dat"));
  }
  FixtureFile m_fileA, m_fileB;
};

TEST_F(QvppStream, SetupListsTheRangesFiles) {
  const DWORD no = Login();
  SetupResult s = qvpptest::Setup(m_port, no, 0, "2010/3/4;10:00:00", "2010/3/4;10:30:00");
  ASSERT_EQ(200, s.reply.code);
  EXPECT_EQ(2, s.reply.Number("File-Count"));
  ASSERT_EQ(2u, s.files.size());
  // Offsets are milliseconds from the start of the range, not of the day. The first file begins at
  // 09:55, five minutes before 10:00, hence -300000; the second begins at 10:05, hence 300000.
  EXPECT_EQ(-300000, s.files[0].offset);
  EXPECT_EQ(300000, s.files[1].offset);
  for (const FileBlock& f : s.files) {
    // A block is the file name plus 53 bytes of fixed fields, so its length changes with the path.
    EXPECT_EQ(f.name.size() + 53, f.length);
    EXPECT_EQ(30.0f, f.rate);
    EXPECT_EQ(1u, f.frames);
  }
  EXPECT_NE(std::string::npos, s.files[0].name.find("/20100304/C00000/09/C00000A20100304095500000.dat"));
  EXPECT_EQ(64u, s.header.size());
  EXPECT_EQ("H264", s.header.substr(0, 4));
  EXPECT_EQ(1u, s.flag);

  // No playback right on camera 0: an empty stream.
  SetupResult refused = qvpptest::Setup(m_port, Login("cam3"), 0, "2010/3/4;10:00:00", "2010/3/4;10:30:00");
  // The missing right is not reported as an error: the reply has no files and no header, but the
  // flag is still 1 and the connection stays open for requests.
  EXPECT_EQ(0, refused.reply.Number("File-Count"));
  EXPECT_TRUE(refused.header.empty());
  EXPECT_EQ(1u, refused.flag);
  // The session number sent is 0, which is not the one this stream was set up with, so the request
  // gets 500.
  const FrameReply f = NextFrame(*refused.conn, static_cast<DWORD>(std::stoul(std::to_string(0))), false);
  EXPECT_EQ(500, f.head.code);
}

// Each stream holds a thread, a connection and open files: past the cap of
// its session, or in all, SETUPFILEINFO is refused before anything is
// listed, and a stream that ends makes room again.
TEST_F(QvppStream, StreamsAreCappedPerSessionAndInAll) {
  // Two streams for each session, three in all. The third of a fails on its session's cap with
  // only two open; the first of c fails on the total, although c has none.
  m_server->SetStreamCaps(2, 3);
  const DWORD a = Login(), b = Login(), c = Login();
  std::vector<SetupResult> open;
  struct Case {
    const char* name;
    DWORD session;
    int code;
  } cases[] = {
      {"first of a", a, 200},
      {"second of a", a, 200},
      {"third of a", a, 603},
      {"first of b", b, 200},
      {"first of c past the total", c, 603},
  };
  for (const Case& k : cases) {
    SetupResult r = qvpptest::Setup(m_port, k.session, 0, "2010/3/4;10:00:00", "2010/3/4;10:30:00");
    EXPECT_EQ(k.code, r.reply.code) << k.name;
    if (k.code == 200) {
      EXPECT_EQ(1u, r.flag) << k.name;
      // The connection has to be kept, because a stream ends when its client goes away and would
      // then no longer count towards the caps.
      open.push_back(std::move(r));
    }
  }
  // A stream is listed just after its flag went out.
  EXPECT_TRUE(WaitFor([&] { return m_server->GetStreamCount() == 3; }));
  open.front().conn->Close();
  // The server may not have noticed the close yet at the first try, so the clean-up is repeated
  // until the count drops from 3 to 2. Only then is there room for c.
  ASSERT_TRUE(WaitFor([&] {
    m_server->RemoveExceptionSessions();
    return m_server->GetStreamCount() == 2;
  }));
  EXPECT_EQ(200, qvpptest::Setup(m_port, c, 0, "2010/3/4;10:00:00", "2010/3/4;10:30:00").reply.code);
}

// Two sessions with different client versions read the same range in turn, so each stream has to
// keep its own position. Both get the same frames, but only the 2.0 client is told of the header
// change between the files.
TEST_F(QvppStream, OneAndTwoClientsPlayAtOnce) {
  const DWORD v2 = Login("viewer", "2.0");
  const DWORD v1 = Login("viewer", "1.0");
  SetupResult s2 = qvpptest::Setup(m_port, v2, 0, "2010/3/4;10:00:00", "2010/3/4;10:30:00");
  SetupResult s1 = qvpptest::Setup(m_port, v1, 0, "2010/3/4;10:00:00", "2010/3/4;10:30:00");
  ASSERT_EQ(1u, s2.flag);
  ASSERT_EQ(1u, s1.flag);
  std::vector<int> ids;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const FrameReply a = NextFrame(*s2.conn, v2, true);
    const FrameReply b = NextFrame(*s1.conn, v1, false);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.frame, b.frame);
    ASSERT_EQ(1u, a.times.size());
    EXPECT_EQ(a.desc[2], a.times[0]);
    // The fixture frames carry their id at byte 12; memcpy reads it without relying on alignment.
    int id = 0;
    memcpy(&id, &a.frame[12], 4);
    ids.push_back(id);
    // The first file has six frames, so the frame at index 6 is the first of the second file. It
    // brings the new 64-byte header, the camera name and the time 300000, which is 10:05 counted
    // from 10:00.
    const bool expectNewHeader = i == 6;
    EXPECT_EQ(expectNewHeader, !a.head.Header("Header-Length").empty());
    EXPECT_EQ(expectNewHeader ? 64u : 0u, a.header.size());
    if (expectNewHeader) {
      EXPECT_EQ("Door", a.head.Header("New-Camera-Name"));
      EXPECT_EQ(300000, a.times[0]);
    }
    // The 1.0 client gets no header bytes: its next reply reads cleanly.
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 100, 101, 102, 103}), ids);

  // Another session's number: 500, and the stream goes on.
  s1.conn->Send(StreamRequest("ENDDATA", v2));
  EXPECT_EQ(500, s1.conn->ReadReply(5000).code);
  s1.conn->Send(StreamRequest("SEEK", v1, "Seek-Time: 0\r\n"));
  QvspReply seek = s1.conn->ReadReply(5000);
  // The first file begins at -300000 and its second I-frame comes 120 ms later, at -299880. No
  // later frame before 10:00 is an I-frame, so a seek to 0 lands there.
  EXPECT_EQ(200, seek.code);
  // The last I-frame at or before the range start.
  EXPECT_EQ("-299880", seek.Header("Seek-Time"));
  // Past the end: empty frames and End-Data 1.
  const FrameReply end = NextFrame(*s2.conn, v2, true);
  // All ten frames have been read, so this is the eleventh request. The end is a normal reply with
  // zero counts, not an error code.
  EXPECT_EQ(0, end.head.Number("Frame-Length"));
  EXPECT_EQ(0, end.head.Number("Frame-Count"));
  EXPECT_TRUE(end.ok);
  s2.conn->Send(StreamRequest("ENDDATA", v2));
  EXPECT_EQ("1", s2.conn->ReadReply(5000).Header("End-Data"));
  // Wrong version and unknown methods: 500, still usable.
  s2.conn->Send(StreamRequest("ENDDATA", v2, "", "QVPP/2.0"));
  // The client version 2.0 given at login does not change the protocol word on the stream:
  // requests under QVPP/2.0 are refused even for this session.
  EXPECT_EQ(500, s2.conn->ReadReply(5000).code);
  s2.conn->Send(StreamRequest("DROPAUDIO", v2, "Drop-Audio: 1\r\n"));
  EXPECT_EQ(200, s2.conn->ReadReply(5000).code);
}

// Camera 4 has no record file on that day. The stream still opens, sends empty frames and reports
// its end at once; only SEEK fails, as there is no frame to go to, while the drop requests are
// accepted.
TEST_F(QvppStream, AStreamWithoutFiles) {
  const DWORD no = Login();
  SetupResult s = qvpptest::Setup(m_port, no, 4, "2010/3/4;10:00:00", "2010/3/4;10:30:00");
  ASSERT_EQ(1u, s.flag);
  const FrameReply f = NextFrame(*s.conn, no, true);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(0, f.desc[0]);
  EXPECT_EQ(0, f.head.Number("Frame-Length"));
  s.conn->Send(StreamRequest("ENDDATA", no));
  EXPECT_EQ("1", s.conn->ReadReply(5000).Header("End-Data"));
  s.conn->Send(StreamRequest("SEEK", no, "Seek-Time: 0\r\n"));
  EXPECT_EQ(500, s.conn->ReadReply(5000).code);
  for (const char* m : {"DROPFRAME", "DROPAUDIO"}) {
    s.conn->Send(StreamRequest(m, no, "Drop-Mode: 2\r\nDrop-Audio: 1\r\n"));
    EXPECT_EQ(200, s.conn->ReadReply(5000).code) << m;
  }
  // A logout ends the stream.
  EXPECT_EQ(200, Request("USERLOGOUT", "QVPP/1.0", Session(no)).code);
  // The logout came over another connection, so the server itself has to close this one.
  EXPECT_TRUE(s.conn->WaitClosed(5000));
}

// ---- Logs ------------------------------------------------------------------------

TEST_F(QvppServerTest, EventLogMaskedInBothForms) {
  const std::string day = Store() + "/20100304";
  vigiltest::MakeDirs(day);
  // The brackets hold the event number and the camera id, which is 10000 plus the camera index. So
  // cam3, limited to index 3, may see only the line with 10003.
  vigiltest::WriteFile(day + "/event.log",
                       "3WARNING 2010-03-04 12:00:00 (0,10000) Camera 1 motion\n"
                       "3WARNING 2010-03-04 12:01:00 (0,10003) Camera 4 motion\n"
                       "3WARNING 2010-03-04 12:02:00 (50,10005) Connection lost: Camera 6\n");
  const std::string range = "Start-Date-Time: 2010/3/4;11:00:00\r\nEnd-Date-Time: 2010/3/4;13:00:00\r\n";
  const DWORD cam3 = Login("cam3");
  const DWORD viewer = Login("viewer");
  // Event number -1 and camera id 50000 select everything here: all three lines lie in the range
  // and are counted for viewer, while the same request from cam3 counts one.
  QvspReply r = Request("EVENTLOG", "QVPP/1.0",
                        Session(viewer) + "QVPP-Version: 2.0\r\nEvent-Number: -1\r\nCamera-ID: 50000\r\n" + range);
  EXPECT_EQ("3", r.Header("Log-Count"));
  r = Request("EVENTLOG", "QVPP/1.0",
              Session(cam3) + "QVPP-Version: 2.0\r\nEvent-Number: -1\r\nCamera-ID: 50000\r\n" + range);
  ASSERT_EQ("1", r.Header("Log-Count"));
  vigiltest::CQvspClient c(m_port);
  // Sent over a client of its own, so that the lines after the reply head can be read until the
  // server closes.
  c.Send(vigiltest::QvspRequestText(
      "EVENTLOG", "qvpp://127.0.0.1/", "QVPP/1.0", 2,
      Session(cam3) + "QVPP-Version: 2.0\r\nEvent-Number: -1\r\nCamera-ID: 50000\r\n" + range));
  QvspReply head = c.ReadReply(5000);
  std::string rest;
  c.WaitClosed(5000, &rest);
  // Date and time are written without leading zeros, so 12:01:00 becomes 12:1:0. The channel index
  // 3 is the camera id 10003 less 10000.
  EXPECT_EQ(
      "EventLog-LogTime: 2010/3/4;12:1:0\r\nEventLog-EventNumber: 0\r\nEventLog-ChannelIndex: 3\r\n"
      "EventLog-CameraId: 10003\r\nEventLog-Description: Camera 4 motion\r\n\r\n",
      rest);
  // Binary form without a version, one event number, one camera.
  vigiltest::CQvspClient b(m_port);
  b.Send(vigiltest::QvspRequestText("EVENTLOG", "qvpp://127.0.0.1/", "QVPP/1.0", 2,
                                    Session(viewer) + "Event-Number: 50\r\nCamera-ID: 10005\r\n" + range));
  head = b.ReadReply(5000);
  EXPECT_EQ("1", head.Header("Log-Count"));
  EXPECT_EQ("2.0", head.Header("QVPP-Version"));
  rest.clear();
  b.WaitClosed(5000, &rest);
  const std::string text = "Connection lost: Camera 6";
  // After 16 bytes come three 32-bit fields (event number, channel index, text length) and then
  // the 25 characters of text, 53 bytes in all. The exact size leaves no room for a terminating
  // zero.
  ASSERT_EQ(16u + 12 + text.size(), rest.size());
  int32_t fields[3];
  memcpy(fields, &rest[16], 12);
  EXPECT_EQ(50, fields[0]);
  EXPECT_EQ(5, fields[1]);
  EXPECT_EQ(static_cast<int32_t>(text.size()), fields[2]);
  EXPECT_EQ(text, rest.substr(28));
  // A "null" bound finds nothing.
  r = Request(
      "EVENTLOG", "QVPP/1.0",
      Session(viewer) + "Event-Number: -1\r\nCamera-ID: 50000\r\nStart-Date-Time: null\r\nEnd-Date-Time: null\r\n");
  // The event and camera filters would match all three lines, so the count of 0 comes from the
  // bounds alone.
  EXPECT_EQ("0", r.Header("Log-Count"));
}

// A backup text's camera list (the fifth field) ends before the first
// number past the recorder's camera count; the count itself is a camera.
TEST(QvppBackupText, TheCameraListEndsPastTheCameraCount) {
  // The camera count is shared by the whole process, so it is put back at the end. The checks
  // between use EXPECT, which lets the test run on to that line.
  const int saved = NUM_OF_IPCAM.load();
  _NUM_OF_IPCAM = 9;
  const struct {
    const char* list;
    const char* kept;
  } cases[] = {
      {"[1,8,9]", "[1,8,9]"},
      {"[1,9,2]", "[1,9,2]"},
      {"[1,10,2]", "[1]"},
      {"[3,4,10]", "[3,4]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    QvString text = QvString("u,2010/3/4,10:00,20:00,") + c.list + ",[a,b],/mnt/usb";
    // With 9 cameras, [1,10,2] shrinks to [1]: the 10 ends the list, and the 2 behind it goes too,
    // although it is a valid camera. The other fields, including the second bracketed list, must
    // come through unchanged.
    FilterBackupLog(text);
    EXPECT_EQ(std::string("u,2010/3/4,10:00,20:00,") + c.kept + ",[a,b],/mnt/usb", text.c_str());
  }
  _NUM_OF_IPCAM = saved;
}

// A record stays open until the next one of its type or the logout, so the rows show when each was
// written as well as what it holds.
TEST_F(QvppServerTest, SystemLogRecordsReachTheDatabase) {
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 12, 0, 0));
  CRecordFileManager store;
  ASSERT_TRUE(store.ConnectSystemLogDB());
  UseStore(&store);
  const DWORD no = Login();
  auto add = [&](int type, const std::string& lines, int count) {
    return Request(
        "ADDSYSTEMLOG", "QVPP/2.0",
        Session(no) + "LogType: " + std::to_string(type) + "\r\nLogCount: " + std::to_string(count) + "\r\n" + lines);
  };
  // A count of 0 brings no text, so nothing is opened and bSuccess is 0. Such refusals come with a
  // normal reply; only the unknown session further down gets an error code.
  EXPECT_EQ("0", add(3, "", 0).Header("bSuccess"));
  EXPECT_EQ("1", add(3, "LogInfo0000: first backup\r\n", 1).Header("bSuccess"));
  // A second start writes the first.
  EXPECT_EQ("1", add(3, "LogInfo0000: second\tbackup\r\n", 1).Header("bSuccess"));
  EXPECT_EQ("1", add(2, "LogInfo0000: an export\r\n", 1).Header("bSuccess"));
  EXPECT_EQ("0", add(7, "LogInfo0000: unknown type\r\n", 1).Header("bSuccess"));
  // An empty line is reported without the session's number: that number is
  // a login, and the log is not the place for it.
  EXPECT_EQ("0", add(3, "LogInfo0000: \r\n", 1).Header("bSuccess"));
  const std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_NE(std::string::npos, log.find("is empty")) << log;
  EXPECT_EQ(std::string::npos, log.find(std::to_string(no))) << log;
  EXPECT_EQ(
      500,
      Request("ADDSYSTEMLOG", "QVPP/2.0", Session(no + 1) + "LogType: 3\r\nLogCount: 1\r\nLogInfo0000: x\r\n").code);
  // The open records are written at logout.
  EXPECT_EQ(200, Request("USERLOGOUT", "QVPP/1.0", Session(no)).code);
  // Detached only after the logout, since that is what writes the last two records, and before the
  // local store is destroyed.
  UseStore(nullptr);
  const std::string db = Store() + "/20100304/SystemLog.db";
  std::string rows;
  // The rows may reach the database after the logout reply, so the query is repeated until the
  // records written at logout show up. The text is cleared first, so each try is judged on its own
  // output.
  EXPECT_TRUE(WaitFor([&] {
    rows.clear();
    vigiltest::RunCommand("sqlite3 " + db + " 'select EventNumber, EventString from SysLog order by Id'", &rows);
    return rows.find("34|") != std::string::npos && rows.find("second") != std::string::npos;
  }));
  // Type 3 is stored as event 35 and type 2 as 34. The first backup was written when the second
  // began, the other two at logout. The tab in the second text has become a space, and the refused
  // requests have left no row.
  EXPECT_EQ("35|first backup\n35|second backup\n34|an export\n", rows);
}

}  // namespace
