// The page's "backup" through a control logged in to the real recorder,
// with a recorded range opened: the viewer's own backup command copies the
// range into the folder chosen in the dialog, writes "backup.log" and
// "FileRecord.ini", and keeps the dialog's choices in its settings file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Replon/backup/BackupDlg.h"
#include "Replon/backup/BackupProgressDlg.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "Replon/viewer/ViewerOutputWindows.h"
#include "clientkit/platform/MessageBus.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"
#include "support/TestRoot.h"

using namespace replon;
using recorderrun::PumpUntil;
using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;
namespace ck = clientkit;

namespace {

// Milliseconds are dropped before the shift, and the span carries over minutes and days. A start
// of 10:00:05.700 with -1 gives 10:00:04, an end of 10:00:09.900 with 2 gives 10:00:11, so both
// ends lie outside the recording.
CDateTime TimeOf(const RecordTime& t, int addSeconds) {
  return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second) + CDateTimeSpan(0, 0, 0, addSeconds);
}

struct Page {
  std::unique_ptr<CReplonCtrl> control;
  std::vector<std::pair<std::string, std::vector<CtlValue>>> events;
  bool Heard(const std::string& name) const {
    for (const auto& e : events)
      if (e.first == name) return true;
    return false;
  }
  // Looks through the whole history, not the latest state: once a button has reported a status
  // this stays true, even if the button changes later.
  bool HeardButton(const std::string& button, int status) const {
    for (const auto& e : events) {
      if (e.first == "ButtonStatusChanged" && e.second[0].s == button && e.second[1].n == status) return true;
    }
    return false;
  }
};

// A failed ASSERT or a skip returns from the test at once. The destructor still runs then and puts
// the process-wide dialogs and grid factory back for the tests after it.
struct Restore {
  ~Restore() {
    SetViewerDialogs(ViewerDialogs());
    SetViewerGridFactory(nullptr);
  }
};

}  // namespace

TEST(ViewerBackupRig, BackupWordCopiesTheOpenedRange) {
  clienttest::EnsureQtApp();
  clienttest::CTempFolder module("replon-viewer-backup");
  ReplonApp().InitInstance(module.Path());
  Restore restore;
  SetViewerGridFactory([](QWidget*, const std::string&) -> IViewerGrid* { return nullptr; });
  ck::CMessageLoop loop;

  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, 4, &files));
  // Served again without its camera, so the store holds still.
  rig.StopServer(server);
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  // Read after ServeAgain, so it is the port of the run that serves the recordings.
  const int port = rig.daemon.playbackPort;

  Page page;
  page.control = recorderrun::MakeControl(
      port,
      [](int, const char* name, const std::vector<CtlValue>& args, void* ctx) {
        // The callback captures nothing and gets the page through ctx, so page has to stay where
        // it is while the control can send events.
        static_cast<Page*>(ctx)->events.push_back({name, args});
      },
      &page);
  ASSERT_TRUE(page.control);
  CReplonCtrl* c = page.control.get();
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  clienttest::CRecordingUiServices ui;
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page.Heard("LoginUserAccount"); }, 60000))
      << rig.daemon.Output();
  ServerEntry* entry = ReplonApp().GetCurrentServer();
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->loggedIn, 1);

  // Only the date and time search is answered by the test.
  ViewerDialogs dialogs;
  // Takes the dialog's place: the engine gets the server and the login's session number before the
  // choice is returned. Mask 1 is bit 0, the one recorded channel.
  dialogs.dateTimeSearch = [&](CViewerDlg&, int, bool, DateTimeChoice& choice) {
    c->Engine()->SetServerInfo(true, entry->address, port);
    c->Engine()->SetSessionNo(entry->sessionNo);
    choice.begin = TimeOf(files.front().entry.start, -1);
    choice.end = TimeOf(files.back().entry.end, 2);
    choice.cameraMask = 1;
    return ck::IDOK;
  };
  SetViewerDialogs(dialogs);
  c->SendWebCmd("openrecord");
  // The range opens while messages are pumped, so the play button's status 1 is awaited before the
  // channel count is read.
  ASSERT_TRUE(PumpUntil(
      loop, [&] { return page.HeardButton("BUTTON_PLAY", 1); }, 30000))
      << rig.daemon.Output();
  ASSERT_EQ(c->Engine()->GetOpenChannelCount(), 1);

  // The dialog as a user fills it: the hard disk and a folder of its own;
  // the progress runs headless to its end.
  CViewerDlg* v = c->Viewer();
  ViewerSettings& s = v->Settings()->Values();
  // Start values that differ from what the dialog will choose (0 against 2, "/nowhere" against the
  // temporary folder), so the check of the stored settings can't pass on values that were there
  // before.
  s.mediaType = 0;
  s.backupDirectory = "/nowhere";
  s.eventLog = s.systemLog = s.counterLog = s.posRecord = 0;
  clienttest::CTempFolder out("viewer-backup");
  int asked = 0;
  ViewerOutputWindows windows;
  windows.backupDialog = [&](CBackupDlg& d) {
    ++asked;
    if (!d.OnInitDialog()) return false;
    // Set after OnInitDialog, so nothing it fills in can replace them, and before OnOK, which
    // takes them over.
    d.m_nMedia = 2;
    d.m_strBackupFolder = out.Path();
    return d.OnOK();
  };
  windows.backupProgress = [](CBackupProgressDlg& d) { return d.RunModal(); };
  v->SetOutputWindows(windows);
  c->SendWebCmd("backup");
  // No messages are pumped between the command and these checks, so the backup has to be complete
  // when SendWebCmd returns.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(std::filesystem::exists(out.Path() + "/backup.log"));
  EXPECT_EQ("##Backup##\n", vigiltest::ReadFile(out.Path() + "/FileRecord.ini"));
  const std::string store = rig.Store();
  for (const RecordedFile& f : files) {
    SCOPED_TRACE(f.path);
    // The copy keeps the path below the store: with store "/s", the file "/s/day/a" is expected at
    // the output folder plus "/day/a". The cut by length is right only if the path starts with the
    // store, hence the ASSERT.
    ASSERT_EQ(0u, f.path.find(store + "/"));
    EXPECT_EQ(vigiltest::ReadFile(f.path), vigiltest::ReadFile(out.Path() + f.path.substr(store.size())));
  }
  // The dialog's choices are in the settings file.
  CViewerSettingsStore stored([&](std::string& address) {
    address = entry->address;
    return true;
  });
  // A second store object reads the file from disk, so the values checked are the saved ones and
  // not those the viewer holds in memory. The address callback gives it the same server as the
  // viewer's.
  stored.LoadSettings();
  EXPECT_EQ(stored.Values().mediaType, 2);
  EXPECT_EQ(stored.Values().backupDirectory, out.Path());
  const std::string settingsFile = stored.GetSettingsFilePath();
  SetViewerDialogs(ViewerDialogs());
  c->LeavePage();
  // Removed after LeavePage, so that a save made on leaving would go as well.
  remove(settingsFile.c_str());
}
