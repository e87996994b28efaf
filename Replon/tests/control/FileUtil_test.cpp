// The viewer's file utilities: the backup marker files as written and read
// back, folder sizes, backup log lines, login error texts and the calendar
// key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Replon/app/FileUtil.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/support/FastTimings.h"
#include "Replon/tests/support/QvppPeer.h"
#include "clientkit/tests/support/TempFolder.h"

using namespace replon;
using DT = clientkit::CDateTime;

namespace {

// Binary mode keeps "\r\n" as it stands on disk. A file that cannot be opened gives an empty text,
// so a missing file shows up as a failed comparison and not as an error here.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the code
// under test sees the whole file. Opening it cuts off whatever the file held before.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The keys of a "backup.log" in file order.
std::vector<std::string> Keys(const std::string& path) {
  std::vector<std::string> keys;
  std::istringstream in(Read(path));
  for (std::string line; std::getline(in, line);) {
    // A line without "=", such as a section header, holds no key. Past this check the search for a
    // non-blank cannot fail, because the "=" itself is one: "  A=1" has eq 3 and start 2 and gives
    // "A".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const size_t start = line.find_first_not_of(' ');
    keys.push_back(line.substr(start, eq - start));
  }
  return keys;
}

TEST(BackupInfo, KeysInTableOrderWithServerAddressOnlyForRemote) {
  clienttest::CTempFolder dir("fileutil");
  const struct {
    int type, source;
    std::vector<std::string> keys;
    const char* typeText;
    const char* sourceText;
  } rows[] = {
      {1, 1, {"DATE_TIME", "BACKUP_SW_VERSION", "BACKUP_TYPE", "SERVER_ADDR", "SOURCE"}, "Remote", "SenTrio"},
      {0, 0, {"DATE_TIME", "BACKUP_SW_VERSION", "BACKUP_TYPE", "SOURCE"}, "Local", "Halvane"},
      {7, 5, {"DATE_TIME", "BACKUP_SW_VERSION", "BACKUP_TYPE", "SOURCE"}, "Unknown", "Unknown"},
  };
  int n = 0;
  for (const auto& r : rows) {
    // Each row gets a folder of its own, so no row reads keys left by another. The first one, b0,
    // holds the remote backup and is read back at the end of the test.
    const std::string folder = dir.Path() + "/b" + std::to_string(n++);  // no trailing separator
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    BackupLogInfo info;
    info.type = r.type;
    info.source = r.source;
    info.version = "2.8.0";
    // The address is set for all three rows, so its absence from the local and the unknown log
    // comes from the type and not from an empty field.
    info.serverAddress = "10.0.0.5";
    info.note = "not written";
    EXPECT_EQ(WriteBackupInfo(folder, info), 1);
    const std::string log = Read(folder + "/backup.log");
    EXPECT_EQ(Keys(folder + "/backup.log"), r.keys) << log;
    EXPECT_NE(log.find("BACKUP_TYPE=" + std::string(r.typeText)), std::string::npos) << log;
    EXPECT_NE(log.find("SOURCE=" + std::string(r.sourceText)), std::string::npos) << log;
    EXPECT_EQ(log.find("not written"), std::string::npos);
    EXPECT_EQ(Read(folder + "/FileRecord.ini"), "##Backup##\n");
  }
  // A folder that cannot be written: nothing made, nothing reported.
  BackupLogInfo any;
  // The result is 1 here as well, so it does not tell whether anything was written. That is why
  // the rows above look at the files themselves.
  EXPECT_EQ(WriteBackupInfo(dir.Path() + "/missing/deeper", any), 1);
  EXPECT_FALSE(std::ifstream(dir.Path() + "/missing/deeper/backup.log").good());

  // The date is the present local time in its fixed form.
  const std::string log = Read(dir.Path() + "/b0/backup.log");
  const size_t at = log.find("DATE_TIME=");
  // Has to stop the test on failure: the scan below starts at this offset, and npos would point
  // far outside the text.
  ASSERT_NE(at, std::string::npos);
  int y, mo, d, h, mi, s;
  EXPECT_EQ(sscanf(log.c_str() + at, "DATE_TIME=%4d/%2d/%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s), 6);
  EXPECT_EQ(y, DT::GetPresentTime().GetYear());

  BackupLogInfo back;
  // A remote log carries SERVER_ADDR, so this value must be replaced. The folder is also passed
  // with a trailing separator this time, while it was written without one.
  back.serverAddress = "keep";
  ASSERT_TRUE(ReadBackupInfo(dir.Path() + "/b0/", &back));
  EXPECT_EQ(back.type, 1);
  EXPECT_EQ(back.source, 1);
  EXPECT_EQ(back.version, "2.8.0");
  EXPECT_EQ(back.serverAddress, "10.0.0.5");
}

TEST(BackupInfo, RewriteKeepsOtherLinesAndReplacesTheMarker) {
  clienttest::CTempFolder dir("fileutil");
  // The section to be rewritten is not the first one and already has a SOURCE line. The new value
  // must take that line's place: a second SOURCE line added beside it would leave "SenTrio" in the
  // text and fail the test below.
  Write(dir.Path() + "/backup.log", "[OTHER]\r\nA=1\r\n[INFORMATION]\r\nSOURCE=SenTrio\r\nEXTRA=x\r\n");
  // Longer than the marker on purpose: writing over it without cutting the file would leave the
  // tail of the old text behind.
  Write(dir.Path() + "/FileRecord.ini", "old content that is longer than the marker\n");
  BackupLogInfo info;
  info.source = 0;
  WriteBackupInfo(dir.Path(), info);
  const std::string log = Read(dir.Path() + "/backup.log");
  EXPECT_NE(log.find("A=1"), std::string::npos);
  EXPECT_NE(log.find("EXTRA=x"), std::string::npos);
  EXPECT_NE(log.find("SOURCE=Halvane"), std::string::npos);
  EXPECT_EQ(log.find("SenTrio"), std::string::npos);
  EXPECT_EQ(Read(dir.Path() + "/FileRecord.ini"), "##Backup##\n");
}

TEST(BackupInfo, ReadingUnknownMissingAndGarbageFiles) {
  clienttest::CTempFolder dir("fileutil");
  BackupLogInfo info;
  info.type = 1;
  info.serverAddress = "caller's";
  EXPECT_FALSE(ReadBackupInfo(dir.Path(), &info));  // no file
  Write(dir.Path() + "/backup.log",
        "[INFORMATION]\nBACKUP_TYPE=Unknown\nSERVER_ADDR=elsewhere\nSOURCE=Other\nBACKUP_SW_VERSION=1.0\n");
  // The file exists by now, so the refusal comes from the null target alone.
  EXPECT_FALSE(ReadBackupInfo(dir.Path(), nullptr));
  ASSERT_TRUE(ReadBackupInfo(dir.Path(), &info));
  EXPECT_EQ(info.type, 1);  // "Unknown" leaves the caller's type and address
  EXPECT_EQ(info.serverAddress, "caller's");
  // An unknown source is reported as -1, unlike an unknown type, which leaves the caller's value
  // as it was.
  EXPECT_EQ(info.source, -1);
  EXPECT_EQ(info.version, "1.0");

  // Random bytes, NULs and a line far longer than any buffer.
  std::mt19937 rng(7);
  // The generator has a fixed seed, so the same megabyte of bytes is used on each run. The newline
  // added after it makes the section header start on a line of its own whatever the last byte was.
  std::string junk(1 << 20, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  junk += "\n[INFORMATION]\nBACKUP_TYPE=" + std::string(100000, 'R') + "\n";
  Write(dir.Path() + "/backup.log", junk);
  BackupLogInfo garbage;
  // Reading succeeds as soon as there is a file to read; its content does not have to make sense.
  // The overlong type matches no known word, and with no SOURCE line the source comes out as -1.
  EXPECT_TRUE(ReadBackupInfo(dir.Path(), &garbage));
  EXPECT_EQ(garbage.type, 0);
  EXPECT_EQ(garbage.source, -1);
}

TEST(FileSizes, FoldersFilesAndThePlayerProgram) {
  clienttest::CTempFolder dir("fileutil");
  const std::string d = dir.Path() + "/";
  EXPECT_EQ(GetFolderSize(d, TRUE), 0u);  // empty
  Write(d + "a", std::string(100, 'a'));
  ASSERT_EQ(mkdir((d + "sub").c_str(), 0700), 0);
  Write(d + "sub/b", std::string(30, 'b'));
  ASSERT_EQ(symlink(d.c_str(), (d + "sub/loop").c_str()), 0);  // never followed
  // Without subfolders just "a" counts, 100 bytes; with them "sub/b" adds 30. Going through the
  // link would count "a" a second time and pass 130.
  EXPECT_EQ(GetFolderSize(d, FALSE), 100u);
  EXPECT_EQ(GetFolderSize(d, TRUE), 130u);
  EXPECT_EQ(GetFileSize64(d + "a"), 100u);
  EXPECT_EQ(GetFileSize64(d + "missing"), 0u);
  // A folder has no file size of its own here and gives 0, the same answer as for a missing file.
  EXPECT_EQ(GetFileSize64(d + "sub"), 0u);

  EXPECT_TRUE(IsPlayerProgramMissing(d));
  // A single byte is enough, because the test is for the file's presence and not for its size. The
  // check below then passes the folder without its trailing separator, and both forms must work.
  Write(d + kExecutableFiles[0], "x");
  EXPECT_FALSE(IsPlayerProgramMissing(dir.Path()));
}

TEST(FileSizes, ExecutableEnvironmentCountsFilesLanguageAndSkins) {
  clienttest::CTempFolder dir("fileutil");
  char old[4096];
  // The size function takes no folder and measures the current one, so the test has to move there.
  // The old folder is kept so that the process can go back.
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  const std::string d = dir.Path() + "/";
  Write(d + kExecutableFiles[0], std::string(1000, 'p'));
  Write(d + "qv_config.ini", std::string(10, 'q'));
  ASSERT_EQ(
      system(("mkdir -p " + d + "lang/FRA " + d + "skin/Playback/ENG/x " + d + "skin/Logo " + d + "skin/Playback/DEU")
                 .c_str()),
      0);
  Write(d + "lang/FRA/PlaybackResFRA.xml", std::string(200, 'l'));
  Write(d + "lang/FRA/LogViewResFRA.xml", std::string(300, 'l'));
  Write(d + "skin/Playback/ENG/x/b.bmp", std::string(4000, 's'));
  Write(d + "skin/Logo/l.bmp", std::string(50, 's'));
  Write(d + "skin/Playback/DEU/n.bmp", std::string(7, 'n'));  // not carried
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  // Both sizes are stored first and compared after the way back, so a failed comparison cannot
  // leave the process in a folder that is about to be deleted.
  const ULONGLONG withLang = GetExecutableEnvironmentSize("FRA");
  const ULONGLONG without = GetExecutableEnvironmentSize("");
  ASSERT_EQ(chdir(old), 0);
  // The sum is 5560 bytes with the language and 5060 without it: an empty code leaves out the two
  // language files, 200 and 300 bytes. The ENG skin counts in both cases, even when FRA is asked
  // for, and the 7 bytes under DEU count in neither.
  EXPECT_EQ(withLang, 1000u + 10 + 200 + 300 + 4000 + 50);
  EXPECT_EQ(without, 1000u + 10 + 4000 + 50);
}

TEST(BackupLogLines, CamerasPathsAndAddress) {
  std::vector<BackupRange> ranges(2);
  ranges[0].start = DT(2012, 4, 6, 10, 0, 0);
  ranges[0].end = DT(2012, 4, 6, 11, 0, 0);
  // Bit n stands for camera n + 1: 0x5 has bits 0 and 2 set. The 64-bit mask further down sets bit
  // 63 and so gives camera 64.
  ranges[0].cameras = 0x5;  // cameras 1 and 3
  ranges[1].start = ranges[0].start;
  ranges[1].end = ranges[0].end;
  ranges[1].cameras = 0;
  std::vector<std::string> lines;
  BuildBackupLogLines(lines, ranges, "operator", "D:\\backup", 2, FALSE, "PC7", TRUE);
  ASSERT_EQ(lines.size(), 2u);
  // The number before the bracket is the length of the path inside it: "D:\backup" has 9
  // characters, "\\PC7\backup" 12 and "/srv/backup" 11.
  EXPECT_EQ(lines[0], "operator,2012/04/06 10:00:00,2012/04/06 11:00:00,[1,3],9[D:\\backup],2");
  EXPECT_EQ(lines[1], "operator,2012/04/06 10:00:00,2012/04/06 11:00:00,[],9[D:\\backup],2");

  ranges.resize(1);
  ranges[0].cameras = 1ULL << 63;
  lines.clear();
  BuildBackupLogLines(lines, ranges, "op", "D:\\backup", 1, TRUE, "PC7", TRUE);
  ASSERT_EQ(lines.size(), 1u);
  // These lines carry the machine's own address behind the user name. The drive letter gives way
  // to the computer name, while a path without a drive letter stays as it is.
  const std::string who = "op(" + LocalHostAddress() + ")";
  EXPECT_EQ(lines[0], who + ",2012/04/06 10:00:00,2012/04/06 11:00:00,[64],12[\\\\PC7\\backup],1");
  lines.clear();
  BuildBackupLogLines(lines, ranges, "op", "/srv/backup", 1, TRUE, "PC7", TRUE);
  EXPECT_EQ(lines[0], who + ",2012/04/06 10:00:00,2012/04/06 11:00:00,[64],11[/srv/backup],1");
}

TEST(BackupLogLines, WhichBackupsReport) {
  const std::vector<std::string> none, one = {"line"};
  // With the first argument FALSE no client is needed. Kind 2 reports even without lines, whereas
  // kind 1 needs at least one.
  EXPECT_TRUE(ReportBackupLog(FALSE, 2, none, nullptr, "h", 1));
  EXPECT_FALSE(ReportBackupLog(FALSE, 1, none, nullptr, "h", 1));
  EXPECT_TRUE(ReportBackupLog(FALSE, 1, one, nullptr, "h", 1));
  EXPECT_FALSE(ReportBackupLog(TRUE, 1, none, nullptr, "h", 1));
  EXPECT_FALSE(ReportBackupLog(TRUE, 1, one, nullptr, "h", 1));  // no client
}

// The lines reach the server's log with the kind's mark and log type.
TEST(BackupLogLines, RemoteBackupsReachTheServersLog) {
  // The reply repeats the request's CSeq, taken from behind the six characters of "CSeq: " up to
  // the end of that line, or 0 if the request has none.
  playertest::CQvppPeer peer([](const std::string& head) {
    const size_t at = head.find("CSeq: ");
    const std::string seq = at == std::string::npos ? "0" : head.substr(at + 6, head.find("\r\n", at) - at - 6);
    return "QVPP/2.0 200 OK\r\nCSeq: " + seq + "\r\n\r\n";
  });
  CQVPPClient client;
  client.SetPort(peer.Port());
  client.SetTimings(playertest::FastQvppTimings());
  const struct {
    int kind;
    const char* type;
    const char* mark;
  } rows[] = {{0, "LogType: 1", "0,"}, {1, "LogType: 1", "1,"}, {2, "LogType: 3", "0,"}};
  for (const auto& r : rows) {
    EXPECT_TRUE(ReportBackupLog(TRUE, r.kind, {"a,b", "c"}, &client, "127.0.0.1", 42)) << r.kind;
  }
  const std::vector<std::string> heads = peer.Heads();
  // One request per report, although each report carries two lines. The assertion also guards the
  // loop below, which uses the same index for heads and rows and relies on the order of sending.
  ASSERT_EQ(heads.size(), 3u);
  for (size_t i = 0; i < heads.size(); ++i) {
    const std::string& h = heads[i];
    // Finding the text at position 0, with the search limited to that position, is a test for the
    // beginning of the request.
    EXPECT_EQ(h.rfind("ADDSYSTEMLOG qvpp://127.0.0.1/ QVPP/2.0\r\n", 0), 0u) << h;
    EXPECT_NE(h.find("User-Session-No: 42\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find(std::string(rows[i].type) + "\r\n"), std::string::npos) << h;
    // The mark is put in front of each line, and commas inside a line stay as they are: "a,b" with
    // mark "1," is sent as "1,a,b".
    EXPECT_NE(h.find("LogInfo0000: " + std::string(rows[i].mark) + "a,b\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("LogInfo0001: " + std::string(rows[i].mark) + "c\r\n"), std::string::npos) << h;
  }
}

TEST(ServerErrorText, EveryCodeAndTheHost) {
  const struct {
    int code;
    const char* text;
  } rows[] = {
      {600, "Remote playback server (rec7) can not be connected"},
      {601, "User does not exist. Please enter user name again"},
      {602, "Password is incorrect. Please enter password again"},
      {603, "Maximum user reached. Please try later"},
      {604, "Maximum connection reached. Please try later"},
      {605, "Login denied. Please enter user name and password again"},
      {606, "Live streaming server (rec7) can not be connected"},
      {999, "Internal Server Error (Code=999)"},
      {-1, "Internal Server Error (Code=-1)"},
  };
  // Codes outside 600 to 606 get the general text with their number in it, and a negative number
  // is printed with its sign. The host appears just in the texts for 600 and 606.
  for (const auto& r : rows) EXPECT_EQ(GetServerErrorText(r.code, "rec7"), r.text) << r.code;
  // A host far longer than any message buffer, and one with format marks.
  const std::string longHost(5000, 'h');
  EXPECT_EQ(GetServerErrorText(600, longHost), "Remote playback server (" + longHost + ") can not be connected");
  EXPECT_EQ(GetServerErrorText(606, "%s%n%d"), "Live streaming server (%s%n%d) can not be connected");
}

TEST(DateTimeKey, PackedFields) {
  // The year is shifted by 20 bits, the month by 16, the day by 11 and the hour by 6, with the
  // minute in the lowest bits. 2012 gives 0x7DC00000, April 0x40000, the 6th 0x3000, 23 hours
  // 0x5C0 and 36 minutes 0x24, together 0x7DC435E4.
  EXPECT_EQ(MakeDateTimeKey(DT(2012, 4, 6, 23, 36, 0)), 0x7DC435E4u);
  EXPECT_EQ(MakeDateTimeKey(DT(2012, 4, 6, 23, 36, 59)), 2110010852u);  // seconds do not count
  // The last day of December has the largest month and day. They still fit their 4 and 5 bits, so
  // neither spills into the field above it.
  EXPECT_EQ(MakeDateTimeKey(DT(2000, 12, 31, 0, 0, 0)), (2000u << 20) | (12u << 16) | (31u << 11));
  EXPECT_NE(MakeDateTimeKey(DT(2012, 4, 6, 0, 0, 0)), MakeDateTimeKey(DT(2012, 4, 7, 0, 0, 0)));
}

}  // namespace
