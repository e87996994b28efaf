// The backup dialog's model: the range it starts with, the camera pages and
// boxes, the checks of OK and the size estimate.
#include "Replon/backup/BackupDlg.h"

#include <gtest/gtest.h>

#include "Replon/recorddb/QvDb.h"
#include "Replon/tests/backup/BackupPeer.h"
#include "Replon/tests/support/FastTimings.h"
#include "clientkit/tests/support/RecordingUiServices.h"

namespace {

using replon::BackupDlgSource;
using replon::CBackupDlg;

// The tests drive the CBackupDlg model directly, with no window: each builds a BackupDlgSource,
// constructs the dialog from it, calls OnInitDialog and then presses its handlers. Source gives
// the common starting point, and a test changes its fields before construction. OnInitDialog fills
// the picks from the source, so a test that wants other picks writes them afterwards. Tests that
// look at message boxes create a recorder first and read the boxes back through DlgMessages. The
// size estimate is asked of a scripted peer, or of a local database when remote is false.
BackupDlgSource Source(int serverType = 1) {
  BackupDlgSource s;
  s.serverType = serverType;
  s.address = "127.0.0.1";
  s.session = 77;
  s.timings = playertest::FastQvppTimings();
  s.cameraCount = 16;
  s.begin = CDateTime(2012, 4, 6, 10, 0, 0);
  s.end = CDateTime(2012, 4, 6, 11, 30, 0);
  s.engineMask = 0x5;  // cameras 1 and 3
  return s;
}

std::vector<std::string> DlgMessages(clienttest::CRecordingUiServices& ui) {
  std::vector<std::string> out;
  for (const std::string& c : ui.Calls()) {
    if (c.compare(0, 11, "MessageBox|") == 0) out.push_back(c);
  }
  return out;
}

TEST(BackupDialog, StartsWithTheCueRangeOrTheWholeRecording) {
  struct Case {
    int cueIn, cueOut;
    CDateTime start, end;
  };
  // Cues are milliseconds from the recording's begin, and -1 means not set. 60500 gives
  // 10:01:00.500; the end cue also counts from the begin, so 3600000 gives 11:00:00.
  const Case cases[] = {
      {-1, -1, CDateTime(2012, 4, 6, 10, 0, 0), CDateTime(2012, 4, 6, 11, 30, 0)},
      {60500, -1, CDateTime(2012, 4, 6, 10, 1, 0, 500), CDateTime(2012, 4, 6, 11, 30, 0)},
      {-1, 3600000, CDateTime(2012, 4, 6, 10, 0, 0), CDateTime(2012, 4, 6, 11, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cueIn);
    BackupDlgSource s = Source();
    s.cueIn = c.cueIn;
    s.cueOut = c.cueOut;
    CBackupDlg dlg(s);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(c.start == dlg.m_startPick);
    EXPECT_TRUE(c.end == dlg.m_endPick);
  }
}

TEST(BackupDialog, PagesAndCameraBoxes) {
  // Four pages only for a Halvane server.
  for (int type : {0, 1, 2, -1}) {
    CBackupDlg dlg(Source(type));
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(type == 0 ? 4 : 1, dlg.PageCount()) << type;
  }
  BackupDlgSource s = Source(0);
  s.cameraCount = 20;
  // Bits 0, 2 and 17. With 20 cameras the second page holds indexes 16 to 19, so bit 17 is its box
  // 1.
  s.engineMask = 0x5 | (uint64_t(1) << 17);
  CBackupDlg dlg(s);
  ASSERT_TRUE(dlg.OnInitDialog());
  // At start only the loaded recording's cameras can be toggled.
  for (int n = 0; n < 16; ++n) EXPECT_EQ(n == 0 || n == 2, dlg.Box(n).enabled) << n;
  // Box 1 is disabled, so the press changes nothing; box 0 is enabled and starts checked, so the
  // same call clears it.
  dlg.OnCameraBox(1);
  EXPECT_FALSE(dlg.CameraFlag(1));
  dlg.OnCameraBox(0);
  EXPECT_FALSE(dlg.CameraFlag(0));
  // After a page change every camera below the server's count can.
  dlg.OnPageChange(1);
  EXPECT_EQ("17", dlg.Box(0).caption);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(n < 4, dlg.Box(n).enabled) << n;
  EXPECT_TRUE(dlg.Box(1).checked);
  // Box 3 of page 1 is index 16 + 3 = 19, a camera the loaded recording lacks.
  dlg.OnCameraBox(3);
  EXPECT_TRUE(dlg.CameraFlag(19));
  // Select All never takes a camera outside the loaded recording.
  dlg.OnDeselectAll();
  dlg.OnSelectAll();
  for (int i = 16; i < 32; ++i) EXPECT_EQ(i == 17, dlg.CameraFlag(i)) << i;
  // Camera 0 was cleared by hand above, so finding it set again shows that Select All works on
  // this page.
  dlg.OnPageChange(0);
  dlg.OnSelectAll();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(i == 0 || i == 2, dlg.CameraFlag(i)) << i;
  EXPECT_TRUE(dlg.Box(0).checked);
  EXPECT_FALSE(dlg.Box(1).checked);
}

TEST(BackupDialog, OkChecksTheRangeAndTheCameras) {
  struct Case {
    const char* name;
    int type;
    CDateTime start, end;
    uint64_t mask;
    const char* warning;  // "" accepted
  };
  const CDateTime d(2012, 4, 6, 23, 0, 0);
  // From 23:00 to 01:00 the next day is two hours and passes; to the 8th it is 26 hours, refused
  // for type 1 but taken for type 0.
  const Case cases[] = {
      {"recorder into the next day", 1, d, CDateTime(2012, 4, 7, 1, 0, 0), 1, ""},
      {"recorder two days later", 1, d, CDateTime(2012, 4, 8, 1, 0, 0), 1,
       "Selected video cannot span across more than one day"},
      {"PC server two days later", 0, d, CDateTime(2012, 4, 8, 1, 0, 0), 1, ""},
      {"empty range", 1, d, d, 1, "Date time period is invalid"},
      {"reversed range", 2, d, CDateTime(2012, 4, 6, 22, 0, 0), 1, "Date time period is invalid"},
      {"no camera", 1, d, CDateTime(2012, 4, 7, 0, 0, 0), 0, "No camera is selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CRecordingUiServices ui;
    BackupDlgSource s = Source(c.type);
    // The mask goes in through the source, because OnInitDialog turns it into the camera flags
    // that OnOK checks.
    s.engineMask = c.mask;
    CBackupDlg dlg(s);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.m_startPick = c.start;
    dlg.m_endPick = c.end;
    const bool accepted = dlg.OnOK();
    const auto messages = DlgMessages(ui);
    EXPECT_EQ(!*c.warning, accepted);
    if (*c.warning) {
      ASSERT_EQ(1u, messages.size());
      // The recorded call has one more field after the last bar; cutting there compares title and
      // text only.
      EXPECT_EQ(std::string("MessageBox|Warning|") + c.warning, messages[0].substr(0, messages[0].rfind('|')));
    } else {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(c.mask, dlg.m_cameraMask);
      EXPECT_TRUE(c.start == dlg.m_start);
    }
  }
}

TEST(BackupDialog, EstimateIsTheRecordSizePlusAllowances) {
  struct Case {
    unsigned long long recordSize;
    bool refuse;
    BOOL event, system, counter, pos;
    const char* shown;
  };
  // Event and system logs together add 1.5 MB, as do system and counter logs, and all four add 3.5
  // MB, so 3 MB becomes 6.5MB. From 10 MB on, whole megabytes are shown: 20.57 becomes 21MB.
  const Case cases[] = {
      // Below 10 MB to the tenth, as the done box says it.
      {0, false, 1, 1, 0, 0, "Minimal disk space required: 1.5MB"},
      {1048575, false, 0, 0, 0, 0, "Minimal disk space required: 1.0MB"},
      {207603, false, 0, 0, 0, 0, "Minimal disk space required: 0.2MB"},
      {3 * 1048576ull, false, 1, 1, 1, 1, "Minimal disk space required: 6.5MB"},
      {20 * 1048576ull + 600000, false, 0, 0, 0, 0, "Minimal disk space required: 21MB"},
      {50 * 1048576ull, true, 0, 1, 1, 0, "Minimal disk space required: 1.5MB"},  // no answer: allowances only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    clienttest::CRecordingUiServices ui;
    backuptest::CBackupPeer peer;
    peer.SetRecordSize(c.recordSize);
    if (c.refuse) peer.Refuse("QUERYRECSIZE");
    BackupDlgSource s = Source();
    s.port = static_cast<DWORD>(peer.Port());
    CBackupDlg dlg(s);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.m_bEventLog = c.event;
    dlg.m_bSystemLog = c.system;
    dlg.m_bCounterLog = c.counter;
    dlg.m_bPosRecord = c.pos;
    dlg.OnCalculateSize();
    const auto messages = DlgMessages(ui);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(std::string("MessageBox|Size Estimation|") + c.shown, messages[0].substr(0, messages[0].rfind('|')));
    const auto heads = peer.HeadsOf("QUERYRECSIZE");
    // One request per estimate, also when it is refused: there is no second try.
    ASSERT_EQ(1u, heads.size());
    EXPECT_NE(std::string::npos, heads[0].find("Selected-Cameras: 5\r\nInclude-Exe: 1\r\n"));
  }
}

TEST(BackupDialog, LocalSourceWithoutADatabaseShowsOnlyThatMessage) {
  clienttest::CRecordingUiServices ui;
  replon::CQvDb db;  // never filled: not ready
  BackupDlgSource s = Source();
  s.remote = false;
  s.recordDb = &db;
  CBackupDlg dlg(s);
  ASSERT_TRUE(dlg.OnInitDialog());
  // A ticked log would give an allowance to show, so an estimate box following the failure would
  // break the count of one below.
  dlg.m_bEventLog = 1;
  EXPECT_EQ(-1, dlg.OnCalculateSize());
  const auto messages = DlgMessages(ui);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("MessageBox||Fail to open database", messages[0].substr(0, messages[0].rfind('|')));
}

}  // namespace
