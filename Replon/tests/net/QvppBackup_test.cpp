// The backup, POS and system-log requests of the playback client against a
// scripted peer, and the backup's path helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "Replon/net/QVPPClient.h"
#include "Replon/tests/support/FastTimings.h"
#include "clientkit/tests/support/ClientTestRoot.h"
#include "clientkit/tests/support/ScriptedQvspPeer.h"

namespace {

using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

const char kOk2[] = "QVPP/2.0 200 OK";

replon::QvppClientTimings Fast() { return playertest::FastQvppTimings(); }
std::string Url() { return playertest::QvppUrl(); }

// An open end of a range.
CDateTime Open() {
  CDateTime t;
  t.SetStatus(CDateTime::null);
  return t;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

std::string ReadAll(const std::string& p) {
  std::string s;
  FILE* f = fopen(p.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

TEST(QvppBackupPaths, LocalFolderOfServerPaths) {
  struct Case {
    const char* server;
    bool ok;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"/VIDEODATA/20120406/C00001/10/x.dat", true, "20120406/C00001/10/", "x.dat"},
      {"/mnt/HD/VIDEODATA/20261217/C00000/08/080000.264", true, "20261217/C00000/08/", "080000.264"},
      {"C00001-00-20120406-100000.264", true, "20120406/C00001/", "C00001-00-20120406-100000.264"},
      {"20261217/C00000.rcd", true, "20261217/", "C00000.rcd"},
      {"20261217/record.log", true, "20261217/", "record.log"},
      {"EventLog.db", true, "", "EventLog.db"},
      {"pos/PosSetup.xml", true, "pos/", "PosSetup.xml"},
      // Parts that are not plain names: refused.
      {"/x/../C00000/08/a.264", false, "", ""},
      {"/../../08/a.264", false, "", ""},
      {"../C00000.rcd", false, "", ""},
      {"/etc/C00000.rcd", false, "", ""},
      {"a//b.rcd", false, "", ""},
      {"20261217/..", false, "", ""},
      {"pos/../../x.xml", false, "", ""},
      {"a/b.264", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    std::string folder, name;
    EXPECT_EQ(c.ok, replon::CQVPPClient::LocalBackupPath(c.server, folder, name));
    if (c.ok) {
      EXPECT_EQ(c.folder, folder);
      EXPECT_EQ(c.name, name);
    }
  }
}

TEST(QvppBackupPaths, CreateFolderPathAndTheListBody) {
  clienttest::CClientTestRoot root;
  const std::string base = root.Dir() + "/a/b/";
  EXPECT_TRUE(replon::CQVPPClient::CreateFolderPath(base));
  EXPECT_TRUE(IsDir(root.Dir() + "/a/b"));
  std::string deep = root.Dir() + "/";
  deep += std::string(261 - deep.size(), 'd');
  EXPECT_FALSE(replon::CQVPPClient::CreateFolderPath(deep));
  EXPECT_FALSE(Exists(deep));

  // A body under 4 bytes lists nothing; a full one its names in order.
  for (const std::string& body : {std::string(""), std::string("\x01\x02\x03", 3)}) {
    replon::CClientBackupInfo info;
    info.m_vFileList.push_back("old");
    CMemInStream in;
    in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
    info.SerializeFrom(in);
    EXPECT_TRUE(info.m_vFileList.empty());
  }
}

TEST(QvppBackupRequests, DownloadsGoThroughAPartFile) {
  clienttest::CClientTestRoot root;
  CScriptedQvspPeer peer;
  replon::CQVPPClient client;
  client.SetPort(peer.Port());
  client.SetTimings(Fast());
  replon::CClientBackupInfo info;
  info.m_sBakDestPath = (root.Dir() + "/Backup").c_str();
  info.m_bIncludeEventLog = 1;
  CMemOutStream body(256);
  ::CBackupInfo sent;
  sent.Add("/VIDEODATA/20120406/C00001/10/x.dat");
  sent.Add("20120406/C00001.rcd");
  sent.Add("/VIDEODATA/../../etc/10/y.dat");
  sent.SerializeTo(body);
  const std::string list(reinterpret_cast<const char*>(body.GetMemPtr()), body.GetMemSize());
  peer.Push(QvspReplyHead(kOk2, {"CSeq: 0", "Content-Length: " + std::to_string(list.size())}) + list);
  ASSERT_TRUE(
      client.BackupInit(Url(), 77, CDateTime(2012, 4, 6, 10, 0, 0), CDateTime(2012, 4, 6, 11, 0, 0), 3, false, info));
  ASSERT_EQ(3u, info.m_vFileList.size());

  const std::string data(25000, 'v');
  peer.Push(QvspReplyHead(kOk2, {"CSeq: 1", "Content-Length: 25000"}) + data);
  std::atomic<uint64_t> received{0};
  ASSERT_TRUE(client.BackupBegin(Url(), 77, info, 0, received));
  EXPECT_EQ(25000u, received.load());
  EXPECT_EQ(data, ReadAll(root.Dir() + "/Backup/20120406/C00001/10/x.dat"));
  EXPECT_FALSE(Exists(root.Dir() + "/Backup/20120406/C00001/10/x.dat.part"));

  // Cut short: nothing stays.
  peer.Push(QvspReplyHead(kOk2, {"CSeq: 2", "Content-Length: 100"}) + "short");
  EXPECT_FALSE(client.BackupBegin(Url(), 77, info, 1, received));
  EXPECT_FALSE(Exists(root.Dir() + "/Backup/20120406/C00001.rcd"));
  EXPECT_FALSE(Exists(root.Dir() + "/Backup/20120406/C00001.rcd.part"));

  // An unsafe name and an index past the list: refused without a request.
  EXPECT_FALSE(client.BackupBegin(Url(), 77, info, 2, received));
  EXPECT_FALSE(client.BackupBegin(Url(), 77, info, 3, received));
  EXPECT_FALSE(Exists(root.Dir() + "/etc"));
  peer.Push(QvspReplyHead(kOk2, {"CSeq: 3"}));
  EXPECT_TRUE(client.BackupUninit(Url(), 77));
  const auto requests = peer.Wait(4);
  ASSERT_EQ(4u, requests.size());
  EXPECT_NE(std::string::npos, requests[0].bytes.find("BACKUPINIT qvpp://127.0.0.1/ QVPP/2.0\r\nCSeq: 0\r\n"
                                                      "User-Session-No: 77\r\nInclude-Exe-Files: NO\r\n"
                                                      "Selected-Cameras: 3\r\nStart-Date-Time: 2012/4/6;10:0:0\r\n"
                                                      "End-Date-Time: 2012/4/6;11:0:0\r\nInclude-EventLog: 1\r\n"
                                                      "Include-CounterLog: 0\r\nInclude-SystemLog: 0\r\n"
                                                      "Include-PosRecord: 0\r\n\r\n"));
  EXPECT_NE(std::string::npos, requests[1].bytes.find("File-Fullpath: /VIDEODATA/20120406/C00001/10/x.dat\r\n"));
  EXPECT_NE(std::string::npos, requests[3].bytes.find("BACKUPUNINIT "));
}

TEST(QvppBackupRequests, CancelEndsTheDownloadAndRemovesThePart) {
  clienttest::CClientTestRoot root;
  CScriptedQvspPeer peer;
  replon::CQVPPClient client;
  client.SetPort(peer.Port());
  replon::QvppClientTimings t = Fast();
  t.replyMs = 5000;
  client.SetTimings(t);
  replon::CClientBackupInfo info;
  info.m_sBakDestPath = (root.Dir() + "/Backup").c_str();
  info.m_vFileList.push_back("EventLog.db");
  // Half the file, then the peer holds the connection.
  peer.Push(clienttest::ScriptedReply{
      QvspReplyHead(kOk2, {"CSeq: 0", "Content-Length: 40000"}) + std::string(20000, 'e'), true, 3000});
  std::atomic<uint64_t> received{0};
  std::thread cancel([&] {
    for (int i = 0; i < 200 && received.load() < 20000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client.CancelBackup();
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.BackupBegin(Url(), 77, info, 0, received));
  cancel.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  EXPECT_FALSE(Exists(root.Dir() + "/Backup/EventLog.db"));
  EXPECT_FALSE(Exists(root.Dir() + "/Backup/EventLog.db.part"));
}

TEST(QvppBackupRequests, SystemLogSizeAndPosRecords) {
  CScriptedQvspPeer peer;
  replon::CQVPPClient client;
  client.SetPort(peer.Port());
  client.SetTimings(Fast());
  peer.Push(QvspReplyHead(kOk2, {"CSeq: 0", "bSuccess: 1"}));
  EXPECT_TRUE(client.AddSystemLog(Url(), 77, 3, {"one", "two\r\nFake: 1", "three"}));
  peer.Push(QvspReplyHead(kOk2, {"CSeq: 1", "QueryFileRecordSize: 5000000000"}));
  uint64_t size = 0;
  EXPECT_TRUE(client.QueryRecSize(Url(), 77, CDateTime(2012, 4, 6, 10, 0, 0), Open(), 1, true, size));
  EXPECT_EQ(5000000000ull, size);
  const std::string rec1 =
      "Date-Time: 2012/4/6;10:0:5\r\nPos-ID: 3\r\nCodepage: 950\r\nDescription-Length: 4\r\n"
      "Description: A\x0B\x0E"
      "B\r\nCamera-ID: 2:a,5:b\r\n\r\n";
  const std::string rec2 = "Date-Time: 2012/4/6;10:0:6\r\nPos-ID: 4\r\nDescription: plain line\r\n\r\n";
  peer.Push(QvspReplyHead(kOk2, {"CSeq: 2", "Pos-Record-Count: 2"}) + rec1 + rec2);
  std::vector<replon::PosRecordItem> records;
  ASSERT_TRUE(client.PosRecord(Url(), 77, "beer\r\nX: 1", {3, 4}, Open(), Open(), records));
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("A\r\nB", records[0].description);
  EXPECT_EQ(3, records[0].posId);
  EXPECT_EQ(950, records[0].codePage);
  EXPECT_EQ("2:a,5:b", records[0].cameraIds);
  EXPECT_TRUE(records[0].time == CDateTime(2012, 4, 6, 10, 0, 5));
  EXPECT_EQ("plain line", records[1].description);
  peer.Push(QvspReplyHead("QVPP/2.0 500 Internal Server Error", {"CSeq: 3"}));
  EXPECT_FALSE(client.PosRecord(Url(), 77, "", {}, CDateTime(), CDateTime(), records));

  const auto sent = peer.Wait(4);
  ASSERT_EQ(4u, sent.size());
  EXPECT_NE(std::string::npos, sent[0].bytes.find("ADDSYSTEMLOG qvpp://127.0.0.1/ QVPP/2.0\r\nCSeq: 0\r\n"
                                                  "User-Session-No: 77\r\nLogType: 3\r\nLogCount:3\r\n"
                                                  "LogInfo0000: one\r\nLogInfo0001: two  Fake: 1\r\n"
                                                  "LogInfo0002: three\r\n\r\n"));
  EXPECT_NE(std::string::npos, sent[1].bytes.find("Selected-Cameras: 1\r\nInclude-Exe: 1\r\n"
                                                  "Start-Date-Time: 2012/4/6;10:0:0\r\nEnd-Date-Time: null\r\n"));
  EXPECT_NE(std::string::npos, sent[2].bytes.find("Key-Word: beer  X: 1\r\nPos-ID: 3,4,\r\n"
                                                  "Start-Date-Time: null\r\nEnd-Date-Time: null\r\n\r\n"));
}

}  // namespace
