// The backup transfer against a scripted recorder: rows, sizes, the done
// message, Pause and Resume, Cancel, and the failures with their codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "Replon/backup/BackupProgressDlg.h"
#include "Replon/tests/backup/BackupPeer.h"
#include "Replon/tests/support/FastTimings.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "clientkit/tests/support/TempFolder.h"
#include "formats/PacketType.h"
#include "formats/RecordFileReader.h"
#include "formats/RecordFileWrite.h"
#include "formats/RecordNames.h"
#include "formats/ZyloHeader.h"

namespace {

using backuptest::CBackupPeer;
using backuptest::Exists;
using backuptest::ReadAll;
using replon::CBackupProgressDlg;

// Each test loads a scripted CBackupPeer with files, points a CBackupProgressDlg at it through
// Transfer and lets RunModal run until the dialog closes. A callback given to RunModal is called
// on the dialog's ticks, which is where tests press Pause or Cancel while a worker downloads or
// cuts. Afterwards they compare the result code, the rows, the message boxes, the files on disk
// and the requests the peer counted. Replacements made with SetTimings, SetCut and SetDownload go
// in before RunModal.
const char kDat[] = "/VIDEODATA/20120406/C00001/13/C00001A20120406130000000.dat";
// A relative name, where kDat is an absolute one. Both land under the backup folder by their day,
// kDat without its /VIDEODATA part.
const char kRcd[] = "20120406/C00003.rcd";

std::vector<std::string> ProgressMessages(clienttest::CRecordingUiServices& ui) {
  std::vector<std::string> out;
  for (const std::string& c : ui.Calls()) {
    if (c.compare(0, 11, "MessageBox|") == 0) out.push_back(c);
  }
  return out;
}

// Searches the whole recorded call, title included. It serves both to prove that a question came
// and that none did.
bool Asked(clienttest::CRecordingUiServices& ui, const std::string& text) {
  for (const std::string& m : ProgressMessages(ui)) {
    if (m.find(text) != std::string::npos) return true;
  }
  return false;
}

// Makes a dialog ready to run. The constructor cannot return Setup's answer, so it is kept in ok
// for the test to assert. The range 13:00 to 14:00 matters to the tests whose record files reach
// across its ends.
struct Transfer {
  explicit Transfer(CBackupPeer& peer, const std::string& folder, bool toDisc = false) {
    replon::QvppClientTimings t = playertest::FastQvppTimings();
    t.replyMs = 5000;  // a held line stays open until the test pauses
    replon::BackupProgressTimings d;
    // A short tick, so that callbacks come often enough to catch a transfer in the middle.
    d.timerMs = 5;
    dlg.SetTimings(t, d);
    // What these arguments become on the wire is checked in the first test: camera mask 5, event
    // and system logs on, counter log off.
    ok = dlg.Setup("127.0.0.1", static_cast<DWORD>(peer.Port()), 77, folder, CDateTime(2012, 4, 6, 13, 0, 0),
                   CDateTime(2012, 4, 6, 14, 0, 0), 5, 0, 1, 0, 1, 0, toDisc, nullptr);
  }
  CBackupProgressDlg dlg;
  BOOL ok = FALSE;
};

TEST(BackupProgress, CopiesTheRecorderLayoutAsDataAndReportsTheTotal) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t94a-progress");
  CBackupPeer peer;
  const std::string dat(5000, 'd'), rcd(1000, 'r'), player(3000, 'p');
  peer.Add(kDat, dat);
  peer.Add(kRcd, rcd);
  peer.Add("replon-player", player);
  peer.Add("skin\\default\\file16.bmp", "bmp");
  const std::string folder = tmp.Path() + "/Backup";
  Transfer run(peer, folder);
  ASSERT_TRUE(run.ok);
  // A finished run returns 0 and closes with IDCANCEL. Failures close with IDOK, so the closing id
  // alone does not tell success; the result code does.
  EXPECT_EQ(0, run.dlg.RunModal());
  EXPECT_EQ(clientkit::IDCANCEL, run.dlg.ClosedWith());

  const std::vector<replon::BackupRow> rows = run.dlg.Rows();
  ASSERT_EQ(4u, rows.size());
  // The recorder's names become local ones: /VIDEODATA is dropped and backslashes turn into folder
  // separators.
  const char* const local[] = {"/20120406/C00001/13/C00001A20120406130000000.dat", "/20120406/C00003.rcd",
                               "/replon-player", "/skin/default/file16.bmp"};
  // Whole kilobytes, rounded down but at least 1: 5000 / 1024 is 4.9 and shows 4KB, 3000 shows
  // 2KB, and the three bytes of the bitmap show 1KB.
  const char* const sizes[] = {"4KB", "1KB", "2KB", "1KB"};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::to_string(i + 1), rows[i].no);
    EXPECT_EQ(folder + local[i], rows[i].name);
    EXPECT_EQ("Done", rows[i].status);
    EXPECT_EQ(sizes[i], rows[i].size);
    struct stat st {};
    ASSERT_EQ(0, stat(rows[i].name.c_str(), &st));
    // 0111 covers the execute bits of owner, group and others. It matters most for replon-player,
    // which must not arrive ready to run.
    EXPECT_EQ(0u, st.st_mode & 0111) << "carried files are data";
  }
  EXPECT_EQ(dat, ReadAll(rows[0].name));
  EXPECT_EQ(player, ReadAll(rows[2].name));
  // The done message, and "Done" after all files asks nothing.
  const std::vector<std::string> messages = ProgressMessages(ui);
  ASSERT_EQ(1u, messages.size());
  // The four files make 9003 bytes, under 0.01 MB. A total above zero shows at least 0.1, and only
  // an empty list shows 0.0.
  EXPECT_NE(std::string::npos, messages[0].find("Backup recorded video/audio done (0.1 MB)"));
  EXPECT_EQ(1u, peer.Count("BACKUPINIT"));
  EXPECT_EQ(1u, peer.Count("BACKUPUNINIT"));
  const std::string init = peer.HeadsOf("BACKUPINIT")[0];
  EXPECT_NE(std::string::npos, init.find("Include-Exe-Files: YES\r\nSelected-Cameras: 5\r\n"));
  EXPECT_NE(std::string::npos, init.find("Include-EventLog: 1\r\nInclude-CounterLog: 0\r\nInclude-SystemLog: 1\r\n"));
}

// The cut runs on the worker: the dialog's timer goes on meanwhile, a
// "Done" pressed then is not taken, and the box shows the cut's result.
TEST(BackupProgress, TheCutRunsOnTheWorkerWhileTheDialogTicks) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t132-cut-worker");
  CBackupPeer peer;
  peer.Add(kDat, std::string(5000, 'd'));
  peer.Add(kRcd, std::string(1000, 'r'));
  const std::string folder = tmp.Path() + "/Backup";
  Transfer run(peer, folder);
  ASSERT_TRUE(run.ok);
  // The gate holds the cut on its worker until the dialog has ticked three times, so the test does
  // not depend on how fast a real cut would be.
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  // Written by the worker inside the cut and read by the test after RunModal has returned.
  std::thread::id cutThread;
  std::vector<std::string> cutPaths;
  run.dlg.SetCut([&](const std::vector<std::string>& paths, const CDateTime&, const CDateTime&) {
    cutThread = std::this_thread::get_id();
    cutPaths = paths;
    // The wait is bounded, so if the dialog stopped ticking the test would fail after 30 seconds
    // instead of hanging.
    open.wait_for(std::chrono::seconds(30));
    replon::BackupCutResult r;
    // 3 x 1048576 bytes, far from the 6000 that were sent. The 3.0 MB in the box can therefore
    // come only from the cut's result.
    r.bytes = 3145728;
    r.keptWhole = 1;
    return r;
  });
  int ticksWhileCutting = 0;
  EXPECT_EQ(0, run.dlg.RunModal([&](CBackupProgressDlg& dlg) {
    if (!dlg.Cutting()) return;
    // Pressed on each tick of the cut. It must neither close the dialog nor ask, and the single
    // message counted at the end shows that it asked nothing.
    dlg.OnCancel();
    EXPECT_FALSE(dlg.Closed()) << "not while the files are rewritten";
    // Exactly at the third tick and not from then on, because a second set_value on the same
    // promise throws.
    if (++ticksWhileCutting == 3) gate.set_value();
  }));
  // The gate opens at the third tick; the dialog may tick again before it
  // sees the worker done.
  EXPECT_GE(ticksWhileCutting, 3);
  EXPECT_NE(std::this_thread::get_id(), cutThread);
  // The cut is given local paths, not the recorder's, and the day index along with the record
  // file.
  EXPECT_EQ((std::vector<std::string>{folder + "/20120406/C00001/13/C00001A20120406130000000.dat",
                                      folder + "/20120406/C00003.rcd"}),
            cutPaths);
  EXPECT_EQ(clientkit::IDCANCEL, run.dlg.ClosedWith());
  EXPECT_EQ(3145728u, run.dlg.TotalBytes());
  const std::vector<std::string> messages = ProgressMessages(ui);
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos, messages[0].find("Backup recorded video/audio done (3.0 MB)")) << messages[0];
}

// A record file of camera 0 as the recorder closes it: five minutes from
// start, a picture every five seconds, a key picture every thirty, with
// its tail and digest. entry is its day index line.
std::string RecordFile(const RecordTime& start, RcdEntry& entry) {
  // Apart from its four-byte mark the header stays zero. Packets start right after it, at
  // kRecordHeaderSize.
  std::string bytes(kRecordHeaderSize, '\0');
  memcpy(&bytes[0], "H264", 4);
  RecordFileScan scan;
  for (int i = 0; i < 60; ++i) {
    // Time stamps are gaps from the picture before, hence 0 for the first and 5000 for the others.
    ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(i % 6 == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P),
                       i == 0 ? 0u : 5000u, 100};
    // Noted before the append, while the size of bytes is still the offset at which this packet
    // begins.
    scan.packets.push_back(RecordPacketInfo{static_cast<DWORD>(bytes.size()), h.packet_type, h.time_stamp, 100, 12});
    bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
    bytes.append(100, static_cast<char>('a' + i % 26));
  }
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  // The digest covers the header and all packets. It must be fed before the tail is built, since
  // BuildRecordTail takes the digest state, and the tail itself is appended after.
  qv::MD5::MD5Update(&ctx, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  const std::vector<BYTE> tail = BuildRecordTail(&ctx, kRecordStatusLive, 1, BuildIFrameIndex(scan));
  bytes.append(tail.begin(), tail.end());
  entry.channel = 0;
  entry.start = start;
  // Sixty pictures have 59 gaps, 295 seconds. A file started at 12:58:00 ends at 13:02:55 and
  // crosses the range's start; one started at 13:58:00 ends at 14:02:55 and crosses its end.
  entry.end = AddMilliseconds(start, 59 * 5000);
  entry.hour = start.hour;
  entry.fileName = RecordFileName(0, start).c_str();
  return bytes;
}

// The backup of 13:00-14:00 cuts a file running into its start and one
// running past its end. One byte of the second's pictures changed after its
// close: it comes as it was sent, its digest failing still, and the done
// box names it; the intact one is cut and its new digest checks.
TEST(BackupProgress, AnAlteredRecordFileIsKeptWholeAndNamed) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t128-cut");
  CBackupPeer peer;
  RcdEntry intact, altered;
  const std::string first = RecordFile(RecordTime{2012, 4, 6, 12, 58, 0, 0}, intact);
  std::string second = RecordFile(RecordTime{2012, 4, 6, 13, 58, 0, 0}, altered);
  // Flips one bit 50 bytes into the first picture, past its 12-byte packet header. Length, packet
  // headers and tail stay as they were, so only the digest can tell.
  second[kRecordHeaderSize + 12 + 50] ^= 0x01;
  peer.Add("/VIDEODATA/20120406/" + intact.RelativePath(), first);
  peer.Add("/VIDEODATA/20120406/" + altered.RelativePath(), second);
  // The day index lists both files, each with its own start and end, as a recorder's backup would
  // carry it.
  peer.Add("20120406/C00000.rcd", std::string(FormatRcdLine(intact).c_str()) + FormatRcdLine(altered).c_str());
  const std::string folder = tmp.Path() + "/Backup";
  Transfer run(peer, folder);
  ASSERT_TRUE(run.ok);
  // A file kept whole is not a failure: the run still returns 0, and the done box tells of it.
  EXPECT_EQ(0, run.dlg.RunModal());

  const std::string kept = folder + "/20120406/" + altered.RelativePath();
  // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files.
  EXPECT_TRUE(second == ReadAll(kept)) << "the altered file as it came";
  EXPECT_FALSE(CheckRecordDigest(kept.c_str()));
  // The cut file is named by its new start and moves from hour 12 to hour 13. 13:00:00 is 120
  // seconds into the file, which is picture 24, and 24 % 6 is 0: a key picture lies exactly on the
  // range's start.
  const std::string cut = folder + "/20120406/C00000/13/C00000A20120406130000000.dat";
  EXPECT_TRUE(CheckRecordDigest(cut.c_str()));
  EXPECT_LT(ReadAll(cut).size(), first.size());
  EXPECT_FALSE(Exists(folder + "/20120406/" + intact.RelativePath()));
  const std::vector<std::string> messages = ProgressMessages(ui);
  ASSERT_EQ(1u, messages.size());
  EXPECT_NE(std::string::npos,
            messages[0].find(altered.fileName + " is kept whole, unchanged: its digest does not check."))
      << messages[0];
}

TEST(BackupProgress, SizeTextsAndTotals) {
  struct Case {
    std::vector<size_t> files;
    std::vector<std::string> sizes;
    const char* message;
  };
  // Rows round down while the total goes to the nearest tenth: 207603 bytes are 202.7 KB, shown as
  // 202KB, and 0.198 MB, shown as 0.2.
  const Case cases[] = {
      // Below 10 MB to the tenth, as the estimate says it.
      {{}, {}, "(0.0 MB)"},  // an empty list completes at once
      {{1000, 1024, 1025, 5000}, {"1KB", "1KB", "1KB", "4KB"}, "(0.1 MB)"},
      {{207603}, {"202KB"}, "(0.2 MB)"},
      {{1048577}, {"1024KB"}, "(1.0 MB)"},
      {{1048576, 2097152}, {"1024KB", "2048KB"}, "(3.0 MB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + std::to_string(c.files.size()));
    clienttest::CRecordingUiServices ui;
    clienttest::CTempFolder tmp("t94a-sizes");
    CBackupPeer peer;
    for (size_t i = 0; i < c.files.size(); ++i) {
      peer.Add("20120406/" + std::to_string(i) + ".log", std::string(c.files[i], 'x'));
    }
    Transfer run(peer, tmp.Path());
    EXPECT_EQ(0, run.dlg.RunModal());
    const auto rows = run.dlg.Rows();
    ASSERT_EQ(c.sizes.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(c.sizes[i], rows[i].size);
    const auto messages = ProgressMessages(ui);
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find(c.message));
  }
}

TEST(BackupProgress, PauseMidFileThenResumeFetchesItAgainFromItsStart) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t94a-pause");
  CBackupPeer peer;
  const std::string second(40000, 's');
  peer.Add("20120406/a.log", "first");
  peer.Add(kRcd, second);
  peer.Add("20120406/c.log", "third");
  // The peer sends 20000 of the 40000 bytes and then holds the line, so the transfer stands still
  // in the middle of the second file until the test pauses it.
  peer.CutFirst(kRcd);
  Transfer run(peer, tmp.Path());
  const std::string part = tmp.Path() + "/20120406/C00003.rcd.part";
  int phase = 0;
  std::vector<replon::BackupRow> atPause;
  const int result = run.dlg.RunModal([&](CBackupProgressDlg& d) {
    struct stat st {};
    // Three signs are needed before pausing: the partial file exists, it has bytes, and the second
    // BACKUPBEGIN was counted. Without them the pause could fall between two files.
    if (phase == 0 && stat(part.c_str(), &st) == 0 && st.st_size > 0 && peer.Count("BACKUPBEGIN") == 2) {
      d.OnPause();
      // Taken right after OnPause returns, when the row of the interrupted file must already read
      // "Canceled".
      atPause = d.Rows();
      EXPECT_EQ(3, d.Result());
      EXPECT_EQ("Resume", d.PauseCaption());
      phase = 1;
    } else if (phase == 1) {
      // The same button resumes, one tick later.
      d.OnPause();
      EXPECT_EQ("Pause", d.PauseCaption());
      phase = 2;
    } else if (phase == 2 && !d.TimerOn(1)) {
      d.OnCancel();
    }
  });
  EXPECT_EQ(2, phase);
  EXPECT_EQ(0, result);
  ASSERT_EQ(3u, atPause.size());
  EXPECT_EQ("Done", atPause[0].status);
  EXPECT_EQ("Canceled", atPause[1].status);
  const auto rows = run.dlg.Rows();
  ASSERT_EQ(3u, rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::to_string(i + 1), rows[i].no);
    EXPECT_EQ(atPause[i].name, rows[i].name);
    EXPECT_EQ("Done", rows[i].status);
  }
  // Equal to the whole content, so the 20000 bytes of the first try were not left in front of the
  // second.
  EXPECT_EQ(second, ReadAll(tmp.Path() + "/20120406/C00003.rcd"));
  EXPECT_FALSE(Exists(part));
  const auto begins = peer.HeadsOf("BACKUPBEGIN");
  // Four requests for three files: a.log, the index cut short, the index again, then c.log. The
  // finished a.log is not fetched twice.
  ASSERT_EQ(4u, begins.size());
  EXPECT_NE(std::string::npos, begins[1].find(kRcd));
  EXPECT_NE(std::string::npos, begins[2].find(kRcd));
  EXPECT_FALSE(Asked(ui, "cancel backup"));
}

TEST(BackupProgress, CancelWhileFilesRemainAsksAndLeavesThree) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t94a-cancel");
  CBackupPeer peer;
  peer.Add("20120406/a.log", "first");
  peer.Add(kRcd, std::string(40000, 's'));
  peer.CutFirst(kRcd);
  Transfer run(peer, tmp.Path());
  // Answers are used in the order they are queued: No for the first press, Yes for the second.
  ui.AnswerMessageBox(clientkit::IDNO);
  ui.AnswerMessageBox(clientkit::IDYES);
  int presses = 0;
  const int result = run.dlg.RunModal([&](CBackupProgressDlg& d) {
    // Waits for the partial file, so that a download is under way at the press. The held line
    // keeps it there after the No, and the next tick presses again.
    if (!Exists(tmp.Path() + "/20120406/C00003.rcd.part")) return;
    d.OnCancel();  // No keeps the dialog, Yes ends it
    ++presses;
    if (presses == 1) {
      EXPECT_FALSE(d.Closed());
    }
  });
  EXPECT_EQ(2, presses);
  // Canceled gives 3, although the closing id is the same as for a finished run.
  EXPECT_EQ(3, result);
  EXPECT_EQ(clientkit::IDCANCEL, run.dlg.ClosedWith());
  EXPECT_TRUE(Asked(ui, "Do you want to cancel backup proccess?"));
  const auto rows = run.dlg.Rows();
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("Canceled", rows[1].status);
  EXPECT_FALSE(Exists(tmp.Path() + "/20120406/C00003.rcd"));
  EXPECT_FALSE(Exists(tmp.Path() + "/20120406/C00003.rcd.part"));
  EXPECT_TRUE(Exists(tmp.Path() + "/20120406/a.log"));  // downloaded files stay
  // The recorder's session is ended once, also after a cancel.
  EXPECT_EQ(1u, peer.Count("BACKUPUNINIT"));
}

TEST(BackupProgress, FailuresAndTheirCodes) {
  struct Case {
    const char* name;
    int code;
    const char* status;  // of the failing row; "" without rows
  };
  // BACKUPINIT refused; a file the recorder does not send; a list name
  // climbing out of the folder; a folder that cannot be written (below a
  // plain file, which even root cannot write into).
  const Case cases[] = {
      {"init", 2, ""},
      {"file", 1, "Failed"},
      {"dots", 1, "Failed"},
      {"unwritable", 1, "Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CRecordingUiServices ui;
    clienttest::CTempFolder tmp("t94a-fail");
    CBackupPeer peer;
    peer.Add("20120406/a.log", "first");
    const std::string name = c.name;
    if (name == "init") peer.Refuse("BACKUPINIT");
    if (name == "file") peer.Refuse("BACKUPBEGIN");
    // From /in/20120406 the three steps up lead to the temporary folder's parent. The two checks
    // for escaped.log below look there and in the temporary folder itself.
    if (name == "dots") peer.Add("20120406/../../../escaped.log", "x");
    if (name == "unwritable") {
      FILE* f = fopen((tmp.Path() + "/plain").c_str(), "w");
      ASSERT_NE(nullptr, f);
      fclose(f);
    }
    const std::string folder = tmp.Path() + (name == "unwritable" ? "/plain/in" : "/in");
    Transfer run(peer, folder);
    EXPECT_EQ(c.code, run.dlg.RunModal());
    EXPECT_EQ(clientkit::IDOK, run.dlg.ClosedWith());
    const auto rows = run.dlg.Rows();
    if (*c.status) {
      ASSERT_FALSE(rows.empty());
      // The climbing name is listed after a.log, which downloads well, so row 1 fails; the other
      // cases fail at their first file.
      const size_t failed = name == "dots" ? 1 : 0;
      EXPECT_EQ(c.status, rows[failed].status);
      EXPECT_EQ("Resume", run.dlg.PauseCaption());
    } else {
      EXPECT_TRUE(rows.empty());
    }
    // Failures are told by the code and the row, with no message box.
    EXPECT_TRUE(ProgressMessages(ui).empty());
    EXPECT_FALSE(Exists(tmp.Path() + "/escaped.log"));
    EXPECT_FALSE(Exists(tmp.Path() + "/../escaped.log"));
    // BACKUPUNINIT goes out once in each case, even where BACKUPINIT was refused.
    EXPECT_EQ(1u, peer.Count("BACKUPUNINIT"));
  }
}

TEST(BackupProgress, AWorkerThatDoesNotStopInTimeGivesOne) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t94a-stuck");
  CBackupPeer peer;
  peer.Add("20120406/a.log", "first");
  Transfer run(peer, tmp.Path());
  replon::BackupProgressTimings d;
  d.timerMs = 5;
  // The pause waits 50 ms for the worker while the replaced download sleeps for 400, so the wait
  // runs out and the result is 1, not the 3 of a pause that succeeds.
  d.pauseWaitMs = 50;
  run.dlg.SetTimings(playertest::FastQvppTimings(), d);
  // Set on the worker and read on the dialog's ticks, hence atomic.
  std::atomic<bool> entered{false};
  // A download that ignores the abort for a while.
  run.dlg.SetDownload(
      [&](replon::CQVPPClient&, const std::string&, DWORD, replon::CClientBackupInfo&, size_t, std::atomic<uint64_t>&) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return false;
      });
  const auto t0 = std::chrono::steady_clock::now();
  const int result = run.dlg.RunModal([&](CBackupProgressDlg& dlg) {
    if (entered) dlg.OnPause();
  });
  EXPECT_EQ(1, result);
  EXPECT_EQ(clientkit::IDOK, run.dlg.ClosedWith());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(BackupProgress, AFullDiskKeepsNoPartialFile) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder tmp("t94a-full");
  CBackupPeer peer;
  peer.Add("20120406/a.log", "first");
  peer.Add("20120406/big.log", std::string(200000, 'b'));
  Transfer run(peer, tmp.Path());
  // The file-size limit stands in for a full disk: writes past it fail.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error instead, so this comes before the limit is set.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Between the two sizes: a.log fits, and big.log with its 200000 bytes fails partway. Only the
  // soft limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 100000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const int result = run.dlg.RunModal();
  // The limit holds for the whole process, so it is lifted before the checks, where a failed
  // ASSERT would return early and leave it to later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(1, result);
  const auto rows = run.dlg.Rows();
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("Done", rows[0].status);
  EXPECT_EQ("Failed", rows[1].status);
  EXPECT_FALSE(Exists(tmp.Path() + "/20120406/big.log"));
  EXPECT_FALSE(Exists(tmp.Path() + "/20120406/big.log.part"));
}

}  // namespace
