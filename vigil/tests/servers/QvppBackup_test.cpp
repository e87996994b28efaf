// Backups over QVPP: the whole backup as a client makes it over files the
// real store wrote (the downloads form a store that plays like the
// original), the list's order, refusals, unsafe names and a stalled
// download.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "base/MemStream.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "formats/BackupInfo.h"
#include "servers/QvppTestSupport.h"

namespace {

using namespace qvpptest;
using vigiltest::QvspReply;

// "backer" may back up cameras 1 and 5 (indexes 0 and 4); "viewer" may not
// back up at all.
constexpr const char* kBackupAccess =
    "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0;0;0;0\n"
    "backer;1,2,3,4,5,6,7,8,9;1,5;0;0;1;0;0\n";

class QvppBackup : public QvppServerTest {
 protected:
  void SetUp() override {
    QvppServerTest::SetUp();
    UseAccounts(kBackupAccess, {"viewer", "backer"});
  }

  // Cameras 0 and 4 through midnight.
  void RecordThroughMidnight() {
    m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 23, 58, 0));
    CRecordFileManager store;
    recordtest::Feeder f(store, m_clock);
    f.Start(0);
    f.Start(4);
    f.Run(4500);  // three minutes
    store.StopAll();
  }

  QvspReply Init(DWORD no, const std::string& cameras, const std::string& start, const std::string& end,
                 const std::string& extra = "") {
    return Request("BACKUPINIT", "QVPP/2.0",
                   Session(no) + "Start-Date-Time: " + start + "\r\nEnd-Date-Time: " + end +
                       "\r\nSelected-Cameras: " + cameras + "\r\n" + extra);
  }
  QvspReply Download(DWORD no, const std::string& name) {
    return Request("BACKUPBEGIN", "QVPP/2.0", Session(no) + "File-Fullpath: " + name + "\r\n");
  }
  static CBackupInfo List(const QvspReply& r) {
    CMemInStream in;
    in.SetMemInput(reinterpret_cast<const BYTE*>(r.body.data()), static_cast<DWORD>(r.body.size()));
    CBackupInfo info;
    info.SerializeFrom(in);
    return info;
  }
  // Every frame of a range, as one string.
  std::string PlayAll(DWORD no, int camera, const std::string& start, const std::string& end) {
    SetupResult s = qvpptest::Setup(m_port, no, camera, start, end);
    std::string all;
    for (int i = 0; i < 100000 && s.flag == 1; ++i) {
      const FrameReply f = NextFrame(*s.conn, no, false);
      if (!f.ok || f.frame.empty()) break;
      all += f.frame;
      all.append(reinterpret_cast<const char*>(f.desc), 12);
    }
    return all;
  }
};

TEST_F(QvppBackup, TheDownloadsFormAStoreThatPlaysLikeTheOriginal) {
  RecordThroughMidnight();
  const DWORD no = Login("backer");
  ASSERT_NE(0u, no);
  const std::string start = "2010/3/4;23:58:30", end = "2010/3/5;0:00:40";

  // Sizes: the files of the range of cameras 0 and 4; none for camera 2.
  long long want = 0;
  for (int ch : {0, 4}) {
    for (const std::string& rel : ListChannelRecordFiles(Store().c_str(), ch, false)) {
      want += static_cast<long long>(vigiltest::ReadFile(Store() + "/" + rel).size());
    }
  }
  QvspReply size =
      Request("QUERYRECSIZE", "QVPP/2.0",
              Session(no) + "Start-Date-Time: " + start + "\r\nEnd-Date-Time: " + end + "\r\nSelected-Cameras: 17\r\n");
  EXPECT_EQ(std::to_string(want), size.Header("QueryFileRecordSize"));
  size =
      Request("QUERYRECSIZE", "QVPP/2.0",
              Session(no) + "Start-Date-Time: " + start + "\r\nEnd-Date-Time: " + end + "\r\nSelected-Cameras: 4\r\n");
  EXPECT_EQ("0", size.Header("QueryFileRecordSize"));

  // All cameras asked: only those of the playback mask come.
  const QvspReply init = Init(no, "511", start, end, "Include-EventLog: 1\r\n");
  ASSERT_EQ(200, init.code);
  const CBackupInfo info = List(init);
  UINT total = 0;
  for (const QvString& n : info.m_vFileList) total += static_cast<UINT>(n.size());
  EXPECT_EQ(total, info.m_uTotalSize);
  std::vector<std::string> names(info.m_vFileList.begin(), info.m_vFileList.end());
  std::vector<std::string> expected;
  for (int ch : {0, 4}) {
    std::string lastDay;
    for (const std::string& rel : ListChannelRecordFiles(Store().c_str(), ch, false)) {
      expected.push_back(Store() + "/" + rel);
      const std::string day = rel.substr(0, 8);
      char rcd[32];
      snprintf(rcd, sizeof(rcd), "/C%05d.rcd", ch);
      if (day != lastDay) expected.push_back(day + rcd);
      lastDay = day;
    }
  }
  expected.push_back("20100305/record.log");
  expected.push_back("20100304/record.log");
  expected.push_back("EventLog.db");
  ASSERT_EQ(expected.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i][0] == '/') {
      // Record files by their real path in the store.
      EXPECT_EQ(0, names[i].compare(names[i].size() - 40, 40, expected[i].substr(expected[i].size() - 40))) << i;
    } else {
      EXPECT_EQ(expected[i], names[i]);
    }
  }

  // Download everything into a new store laid out as the names say.
  const std::string copy = m_root.MakeVolume();
  for (const std::string& n : names) {
    const QvspReply r = Download(no, n);
    ASSERT_EQ(200, r.code) << n;
    std::string target = n;
    if (n[0] == '/') {
      const size_t at = n.find("/2010030");
      target = n.substr(at + 1);
      EXPECT_TRUE(r.body == vigiltest::ReadFile(n)) << n;
    }
    vigiltest::MakeDirs(copy + "/" + target.substr(0, target.rfind('/') == std::string::npos ? 0 : target.rfind('/')));
    ASSERT_TRUE(vigiltest::WriteFile(copy + "/" + target, r.body));
  }
  // The cut "record.log": the range's start line (cut to its start) and
  // midnight's pair, the end of the range.
  EXPECT_EQ("2010/03/04,23:58:30,0,1\n2010/03/04,23:58:30,4,1\n2010/03/04,23:59:59,0,0\n2010/03/04,23:59:59,4,0\n",
            vigiltest::ReadFile(copy + "/20100304/record.log"));

  // The end of the backup removes the workspace.
  EXPECT_EQ(200, Request("BACKUPUNINIT", "QVPP/2.0", Session(no)).code);
  EXPECT_FALSE(vigiltest::FileExists(Store() + "/BkTmp" + std::to_string(no)));
  EXPECT_EQ(701, Request("BACKUPUNINIT", "QVPP/2.0", Session(no)).code);

  const std::string original = PlayAll(no, 0, start, end);
  EXPECT_GT(original.size(), 100000u);
  m_root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", copy);
  const DWORD other = Login("backer");
  EXPECT_EQ(200, Request("GETDAYLOGS", "QVPP/2.0", Session(other)).code);
  EXPECT_TRUE(original == PlayAll(other, 0, start, end));
}

TEST_F(QvppBackup, RefusalsAndUnsafeNames) {
  const std::string day = Store() + "/20100304";
  FixtureFile a;
  a.packets = Gop(4, 2, 0);
  vigiltest::MakeDirs(day + "/C00000/10");
  ASSERT_TRUE(a.Write(day + "/C00000/10/C00000A20100304100000000.dat"));
  ASSERT_TRUE(a.Write(day + "/C00000/10/C00000A20100304103000000.dat"));  // not in the range
  vigiltest::WriteFile(
      day + "/C00000.rcd",
      RcdLine(0, "2010/03/04", "10:00:00.000", "2010/03/04", "10:05:00.000", "10/C00000A20100304100000000.dat") +
          RcdLine(0, "2010/03/04", "10:30:00.000", "2010/03/04", "10:35:00.000", "10/C00000A20100304103000000.dat"));
  vigiltest::WriteFile(day + "/record.log", "2010/03/04,10:00:00,0,1\n2010/03/04,10:35:00,0,0\n");
  const std::string outside = m_root.Dir() + "/secret.log";
  vigiltest::WriteFile(outside, "secret");
  symlink(outside.c_str(), (day + "/C00000/10/link.dat").c_str());

  const DWORD viewer = Login("viewer");
  const DWORD backer = Login("backer");
  EXPECT_EQ(500, Init(viewer, "1", "2010/3/4;10:00:00", "2010/3/4;10:10:00").code);
  EXPECT_EQ(701, Download(backer, "20100304/record.log").code);  // no workspace yet
  EXPECT_EQ(701, Request("BACKUPUNINIT", "QVPP/2.0", Session(backer)).code);
  const QvspReply backwards = Init(backer, "1", "2010/3/4;10:10:00", "2010/3/4;10:00:00");
  EXPECT_EQ("QVPP/2.0 607 OK\r\nCSeq: 7\r\n\r\n", backwards.raw);

  const QvspReply init = Init(backer, "1", "2010/3/4;10:00:00", "2010/3/4;10:10:00");
  ASSERT_EQ(200, init.code);
  const CBackupInfo info = List(init);
  ASSERT_EQ(3u, info.m_vFileList.size());
  EXPECT_EQ("20100304/C00000.rcd", info.m_vFileList[1]);
  EXPECT_EQ(500, Download(viewer, info.m_vFileList[0]).code);
  EXPECT_EQ(a.Build().size(), Download(backer, info.m_vFileList[0]).body.size());
  // A repeated BACKUPINIT starts from an empty workspace.
  ASSERT_EQ(200, Init(backer, "1", "2010/3/4;10:00:00", "2010/3/4;10:10:00").code);
  const std::string index = Download(backer, "20100304/C00000.rcd").body;
  EXPECT_EQ("0,2010/03/04,10:00:00.000,2010/03/04,10:05:00.000,10/C00000A20100304100000000.dat\n", index);

  for (const std::string& bad :
       {std::string("../../../etc/shadow"), std::string("20100304/../../secret.log"), std::string("/etc/nvr/access"),
        outside, std::string("/20100304/record.log"), day + "/C00000/10/C00000A20100304103000000.dat",
        day + "/C00000/10/link.dat", Store() + "/../../../../etc/shadow"}) {
    SCOPED_TRACE(bad);
    const QvspReply r = Download(backer, bad);
    EXPECT_EQ(200, r.code);
    EXPECT_EQ("0", r.Header("Content-Length"));
  }
  // The workspace goes with the session.
  EXPECT_TRUE(vigiltest::FileExists(Store() + "/BkTmp" + std::to_string(backer)));
  EXPECT_EQ(200, Request("USERLOGOUT", "QVPP/1.0", Session(backer)).code);
  EXPECT_FALSE(vigiltest::FileExists(Store() + "/BkTmp" + std::to_string(backer)));
}

TEST_F(QvppBackup, AStalledDownloadGivesTheLockBackAtItsDeadline) {
  QvppTimings t = m_server->GetTimings();
  t.backupSendDeadlineMs = 2000;
  m_server->SetTimings(t);
  const std::string day = Store() + "/20100304";
  FixtureFile big, small;
  big.packets = Gop(100, 25, 0);  // 10 MB: more than the loopback buffers hold
  for (FixturePacket& p : big.packets) p.payload.resize(100000);
  small.packets = Gop(2, 2, 0);
  vigiltest::MakeDirs(day + "/C00000/10");
  vigiltest::MakeDirs(day + "/C00004/10");
  ASSERT_TRUE(big.Write(day + "/C00000/10/C00000A20100304100000000.dat"));
  ASSERT_TRUE(small.Write(day + "/C00004/10/C00004A20100304100000000.dat"));
  vigiltest::WriteFile(day + "/C00000.rcd", RcdLine(0, "2010/03/04", "10:00:00.000", "2010/03/04", "10:05:00.000",
                                                    "10/C00000A20100304100000000.dat"));
  vigiltest::WriteFile(day + "/C00004.rcd", RcdLine(4, "2010/03/04", "10:00:00.000", "2010/03/04", "10:05:00.000",
                                                    "10/C00004A20100304100000000.dat"));
  vigiltest::WriteFile(day + "/record.log", "2010/03/04,10:00:00,0,1\n2010/03/04,10:00:00,4,1\n");
  const DWORD first = Login("backer"), second = Login("backer"), viewer = Login("viewer");
  const CBackupInfo a = List(Init(first, "1", "2010/3/4;10:00:00", "2010/3/4;10:10:00"));
  const CBackupInfo b = List(Init(second, "16", "2010/3/4;10:00:00", "2010/3/4;10:10:00"));
  ASSERT_FALSE(a.m_vFileList.empty());
  ASSERT_FALSE(b.m_vFileList.empty());

  vigiltest::CQvspClient stalled(m_port);
  int small_buffer = 4096;
  setsockopt(stalled.Fd(), SOL_SOCKET, SO_RCVBUF, &small_buffer, sizeof(small_buffer));
  stalled.Send(vigiltest::QvspRequestText("BACKUPBEGIN", "qvpp://127.0.0.1/", "QVPP/2.0", 1,
                                          Session(first) + "File-Fullpath: " + std::string(a.m_vFileList[0]) + "\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Without a session or the right, the refusal comes at once, not after
  // the stalled download.
  for (const std::string& who : {std::string("User-Session-No: 12345\r\n"), Session(viewer)}) {
    const auto asked = std::chrono::steady_clock::now();
    const QvspReply refused =
        Request("BACKUPBEGIN", "QVPP/2.0", who + "File-Fullpath: " + std::string(b.m_vFileList[0]) + "\r\n");
    EXPECT_EQ(500, refused.code) << who;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000)) << who;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const QvspReply r = Download(second, b.m_vFileList[0]);
  EXPECT_EQ(small.Build().size(), r.body.size());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
}

}  // namespace
