// The viewer's commands: the page's words and buttons and the grid's
// context menu, each acting on the instance's engine.
#include "Replon/viewer/ViewerCommands.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "Replon/backup/BackupCommand.h"
#include "Replon/app/FileUtil.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/net/DataSource.h"
#include "Replon/recorddb/BackupFiles.h"
#include "Replon/viewer/FullScreenWnd.h"
#include "Replon/viewer/PostProcDlg.h"
#include "Replon/viewer/SettingDlg.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerEngine.h"
#include "Replon/viewer/ViewerGridOwner.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "Replon/viewer/ViewerSearchSlots.h"
#include "Replon/viewer/ViewerOutputWindows.h"
#include "Replon/viewer/ViewerText.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/platform/UserFolders.h"
#include "formats/RecordNames.h"

namespace replon {

namespace ck = clientkit;

namespace {

// One table shared by all viewers, built on first use so that it does not depend on the order in
// which static objects are set up. A slot may be empty, so the commands test it before calling.
ViewerDialogs& Dialogs() {
  static ViewerDialogs dialogs = BuiltInViewerDialogs();
  return dialogs;
}

// The progress animation the engine shows while it opens a recording.
constexpr int kSearchAnimation = 184;
constexpr int kMaxOpenFiles = 16;
// An index, not a count: channel 64 itself still passes the tests below.
constexpr int kLastFisheyeChannel = 64;

// OnSearchMode disables these and OnBrowseMode enables them again. Both walk this one list, so a
// button added here is handled in both directions.
const char* const kModeBoundButtons[] = {"BUTTON_VIEW1x1", "BUTTON_VIEW2x2",     "BUTTON_VIEW3x3",
                                         "BUTTON_VIEW4x4", "BUTTON_VIEW_ACTUAL", "BUTTON_FULLSCREEN"};

// The wait cursor for the scope, when there is a desktop.
class CWaitCursor {
 public:
  // Whether a cursor was pushed is remembered, so the destructor takes back exactly what was put
  // on Qt's stack of override cursors, even if the application object has come or gone in between.
  CWaitCursor() : m_on(QApplication::instance() != nullptr) {
    if (m_on) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~CWaitCursor() {
    if (m_on) QApplication::restoreOverrideCursor();
  }
  // A copy would restore the cursor a second time for a single push.
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  bool m_on;
};

}  // namespace

// Replaces the whole table, search slots included. To change one slot, start from
// BuiltInViewerDialogs or a copy of GetViewerDialogs and pass the result.
void SetViewerDialogs(ViewerDialogs dialogs) { Dialogs() = std::move(dialogs); }

ViewerDialogs BuiltInViewerDialogs() {
  ViewerDialogs d;
  AddSearchSlots(d);
  return d;
}
const ViewerDialogs& GetViewerDialogs() { return Dialogs(); }

// Brings typed text into 1 to 999. "" and "abc" parse as 0 and give 1, "12x" gives 12, and "1500"
// gives 999. Text too large for the type is held at its limit by strtoll and so also ends as 999.
DWORD ClampInterval(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v <= 0) return 1;
  if (v >= 1000) return 999;
  return static_cast<DWORD>(v);
}

void CViewerDlg::TimelineFromPlayTime() {
  if (IViewerEngine* e = Engine()) m_buttons.SetTimelineFromPlayTime(*e, e->PlayTime());
}

void CViewerDlg::OnPlay() {
  Record("OnPlay");
  IViewerEngine* e = Engine();
  if (e == nullptr) return;
  e->Play(-1, TRUE);
  // Play mode 1 is the one OnSearchMode sets. The 0 passed here is the counterpart of the 1 it
  // passes to the same slot on entering search mode. The mode is read after Play has been called.
  if (e->PlayMode() == 1 && Dialogs().searchToolDrawRegion) Dialogs().searchToolDrawRegion(*this, 0);
}

void CViewerDlg::OnReversePlay() {
  Record("OnReversePlay");
  if (IViewerEngine* e = Engine()) e->PlayBackward();
}

void CViewerDlg::OnPause() {
  Record("OnPause");
  if (IViewerEngine* e = Engine()) e->Pause(-1);
}

void CViewerDlg::OnStop() {
  Record("OnStop");
  if (IViewerEngine* e = Engine()) e->Stop(-1);
  m_buttons.SetSliderPos(kTimelineSlider, 0);
  ForgetPictureFigures();
}

void CViewerDlg::OnStepForward() {
  Record("OnStepForward");
  if (IViewerEngine* e = Engine()) e->StepForward();
  TimelineFromPlayTime();
}

void CViewerDlg::OnStepBackward() {
  Record("OnStepBackward");
  if (IViewerEngine* e = Engine()) e->StepBackward();
  TimelineFromPlayTime();
}

void CViewerDlg::OnNext() {
  Record("OnNext");
  // An interval of 5 becomes 300000. The largest that ClampInterval lets through, 999, becomes
  // 59940000, which still fits in an int.
  if (IViewerEngine* e = Engine()) e->SkipForward(static_cast<int>(m_pSettings->Values().nextInterval) * 60000);
}

void CViewerDlg::OnPrevious() {
  Record("OnPrevious");
  if (IViewerEngine* e = Engine()) e->SkipBackward(static_cast<int>(m_pSettings->Values().prevInterval) * 60000);
}

void CViewerDlg::OnCueIn() {
  Record("OnCueIn");
  if (IViewerEngine* e = Engine()) e->SetCuePoint(true);
}

void CViewerDlg::OnCueOut() {
  Record("OnCueOut");
  if (IViewerEngine* e = Engine()) e->SetCuePoint(false);
}

void CViewerDlg::OnSpeedUp() {
  Record("OnSpeedUp");
  if (IViewerEngine* e = Engine()) e->ChangeSpeed(TRUE);
}

void CViewerDlg::OnSpeedDown() {
  Record("OnSpeedDown");
  if (IViewerEngine* e = Engine()) e->ChangeSpeed(FALSE);
}

// A negative step zooms in and a positive one out. An ordinary picture uses only the sign; a
// channel whose fisheye flag is 1 passes the step itself on as a movement of the dewarped view.
void CViewerDlg::Zoom(float step) {
  IViewerEngine* e = Engine();
  if (e == nullptr) return;
  const int ch = e->SelectedChannel();
  if (ch > kLastFisheyeChannel) return;
  if (FisheyeFlag(ch) != 1) {
    if (step < 0) {
      e->ZoomIn(-1);
    } else {
      e->ZoomOut(-1);
    }
    return;
  }
  // In the quad view the zoom goes to the view the user worked in last.
  int view = 0;
  int type = -1;
  // View 1 is the fallback for the quad view, type 1, when FisheyeMode cannot tell which view was
  // used. For the other types, or a channel that is not dewarped, the view stays 0.
  if (e->FisheyeEnabled(ch) && e->FisheyeViewType(ch, type) && type == 1 && !e->FisheyeMode(ch, view)) view = 1;
  e->MoveFisheyeView(ch, 0.0f, 0.0f, step, view);
}

void CViewerDlg::OnZoomIn() {
  Record("OnZoomIn");
  Zoom(-1.0f);
}

void CViewerDlg::OnZoomOut() {
  Record("OnZoomOut");
  Zoom(1.0f);
}

// The remembered browse layout and the search-mode flag stay: a layout in
// search mode leaves the view buttons disabled until browse mode.
void CViewerDlg::ApplyLayout(int layout) {
  if (IViewerEngine* e = Engine()) {
    e->SetPlayMode(0);
    // Layout numbers are one above the grid's side: 2 for 1x1, 3 for 2x2, 4 for 3x3 and 5 for 4x4.
    // Number 1 is the actual view, and 0 is what OnSearchMode sets.
    e->SetLayout(layout);
  }
  if (m_pGrid != nullptr) m_pGrid->Repaint();
  m_buttons.UpdateViewButtons(layout);
}

void CViewerDlg::OnView1x1() {
  Record("OnView1x1");
  ApplyLayout(2);
}

void CViewerDlg::OnView2x2() {
  Record("OnView2x2");
  ApplyLayout(3);
}

void CViewerDlg::OnView3x3() {
  Record("OnView3x3");
  ApplyLayout(4);
}

void CViewerDlg::OnView4x4() {
  Record("OnView4x4");
  ApplyLayout(5);
}

void CViewerDlg::OnViewActual() {
  Record("OnViewActual");
  ApplyLayout(1);
}

// With the viewer's own grid the full-screen window switches and keeps the
// flag (Escape there clears it); a test's grid is told itself.
void CViewerDlg::OnFullScreen() {
  Record("OnFullScreen");
  if (m_pFullScreen) {
    m_pFullScreen->OnFullScreen();
    return;
  }
  m_bFullScreen = 1;
  if (m_pGrid != nullptr) m_pGrid->SetFullScreen(true);
}

void CViewerDlg::OnToggleFullScreen() {
  Record("OnToggleFullScreen");
  if (m_pFullScreen) {
    m_pFullScreen->OnToggleFullScreen();
    return;
  }
  m_bFullScreen = m_bFullScreen ? 0 : 1;
  if (m_pGrid != nullptr) m_pGrid->SetFullScreen(m_bFullScreen != 0);
}

void CViewerDlg::OnMute() {
  Record("OnMute");
  // The flag turns even without a sound output, so the button below always matches it.
  m_bMute = !m_bMute;
  if (IVolume* out = VolumeOut()) {
    if (m_bMute) {
      out->DisableLine();
    } else {
      out->EnableLine();
    }
  }
  // Pressed while the sound is on.
  m_buttons.SetButtonChecked("BUTTON_MUTE", m_bMute ? 0 : 1);
}

void CViewerDlg::OnBrowseMode() {
  Record("OnBrowseMode");
  // The engine, grid and search tool are touched only when search mode is really left.
  // OnOpenRecord calls this in either mode, and in browse mode only the buttons are set.
  if (m_bSearchMode) {
    if (IViewerEngine* e = Engine()) {
      e->SetPlayMode(0);
      // The layout that OnSearchMode stored before it switched the engine to layout 0.
      e->SetLayout(m_nBrowseLayout);
    }
    if (m_pGrid != nullptr) {
      m_pGrid->Repaint();
      m_pGrid->Widget()->setEnabled(true);
    }
    m_bSearchToolVisible = 0;
    if (Dialogs().showSearchTool) Dialogs().showSearchTool(*this, false);
    for (const char* name : kModeBoundButtons) m_buttons.SetButtonEnabled(name, 1);
    m_buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 1);
    m_buttons.SetButtonChecked("BUTTON_SEARCH_MODE", 0);
    m_bSearchMode = 0;
  }
  m_buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 1);
  m_buttons.SetButtonChecked("BUTTON_SEARCH_MODE", 0);
  m_buttons.UpdateViewButtons(m_nBrowseLayout);
}

void CViewerDlg::OnSearchMode() {
  Record("OnSearchMode");
  const InstanceSwitches* s = GetInstanceSwitches(m_nInstance);
  // Search mode needs at least one of the two kinds of search switched on for the instance.
  // Otherwise the command ends before any button or engine state changes.
  if (s == nullptr || (!s->generalMotion && !s->intelligentSearch)) return;
  if (!m_bSearchMode) {
    if (IViewerEngine* e = Engine()) {
      // Must be read before SetLayout(0), or the way back to browse mode would lead to the search
      // layout. The test of m_bSearchMode protects it in the same way: a second press would
      // otherwise store 0.
      m_nBrowseLayout = e->Layout();
      e->SetPlayMode(1);
      e->SetLayout(0);
    }
    if (m_pGrid != nullptr) m_pGrid->Repaint();
    m_bSearchToolVisible = 1;
    if (Dialogs().showSearchTool) Dialogs().showSearchTool(*this, true);
    if (Dialogs().searchToolDrawRegion) Dialogs().searchToolDrawRegion(*this, 1);
    for (const char* name : kModeBoundButtons) m_buttons.SetButtonEnabled(name, 0);
    m_buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 0);
    m_buttons.SetButtonChecked("BUTTON_SEARCH_MODE", 1);
    m_bSearchMode = 1;
  }
  // Set even when search mode was already on, so a repeated press leaves the pair of buttons
  // showing the mode.
  m_buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 0);
  m_buttons.SetButtonChecked("BUTTON_SEARCH_MODE", 1);
}

void CViewerDlg::OnOpenRecord() {
  Record("OnOpenRecord");
  CWaitCursor wait;
  if (m_pWindow != nullptr) m_pWindow->update();
  IViewerEngine* e = Engine();
  const bool wasPlaying = e != nullptr && e->PlayState() == 2;
  // Play is held while the dialog is open. A cancelled dialog resumes it at the end; an accepted
  // one stops and closes everything instead.
  if (wasPlaying) e->Pause(-1);
  // The search opens on the recorder logged in, when its session is owed.
  LogInOwedSession(ReplonApp().GetCurrentServerIndex());
  DateTimeChoice choice;
  const bool recordDisplay = m_pSettings->Values().showDateType == 0;
  // With no dialog in the slot the answer is a cancel, so nothing is closed and the play held
  // above goes on.
  const int answer =
      Dialogs().dateTimeSearch ? Dialogs().dateTimeSearch(*this, m_nInstance, recordDisplay, choice) : ck::IDCANCEL;
  if (answer == ck::IDOK) {
    // A lost session coming back would reopen what the user has moved on from.
    if (m_pRegain) m_pRegain->Stop();
    // Search mode is left before the new recording opens, so the engine is back in play mode 0
    // with the browse layout.
    OnBrowseMode();
    m_buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 1);
    m_buttons.SetButtonChecked("BUTTON_SEARCH_MODE", 0);
    CReplonApp& app = ReplonApp();
    const ServerEntry* current = app.GetCurrentServer();
    const bool recorder = current != nullptr && current->serverKind == 1;
    if (recorder && !current->remotePlayback) app.m_bLocalRecord = 1;
    if (m_pGrid != nullptr) m_pGrid->Repaint();
    if (e != nullptr) {
      e->Stop(-1);
      e->CloseChannel(-1);
    }
    if (Dialogs().resetSearchDetectors) Dialogs().resetSearchDetectors(*this);
    // Armed, and the asked range noted, before OpenPlayback is called, so that all of it is in
    // place when the playback-opened notice comes.
    ArmPlaybackOpened();
    m_bRangeAsked = true;
    m_rangeEnd = choice.end;
    // Until the playback-opened notice.
    if (QApplication::instance() != nullptr && !m_bOpenWaitCursor) {
      // The function's own wait cursor ends with its scope; this second push keeps the cursor on
      // until the notice. The flag stops another search made before then from pushing once more,
      // which one restore would not undo.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      m_bOpenWaitCursor = true;
    }
    ForgetPictureFigures();
    if (e != nullptr) e->OpenPlayback(choice.begin, choice.end, choice.cameraMask, recorder, kSearchAnimation);
    UpdateButtons(false);
    if (e != nullptr) e->ResetFisheye();
  } else if (wasPlaying) {
    // wasPlaying is true only with an engine, so the pointer needs no test here.
    e->Play(-1, TRUE);
  }
  m_pSettings->SaveSettingsXml();
}

namespace {

// The record files a choice stands for: itself, or the ".dat" files of a
// backup whose index was chosen; otherwise why it does not open.
std::vector<std::string> RecordFilesOf(const std::string& path, std::string& why) {
  std::vector<std::string> files;
  // The message depends on the choice: a single file that does not open is named as no recording,
  // while an index gets the text about its missing backup files.
  UINT text = kViewerTextNotRecordFile;
  if (IsBackupIndex(path)) {
    files = BackupRecordFiles(path);
    text = kViewerTextNoBackupFiles;
  } else {
    files.push_back(path);
  }
  // Only a file whose tag names a source of the engine opens.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const std::string& f) {
                               char tag[4] = {0, 0, 0, 0};
                               // The first four bytes decide, not the extension. A file that
                               // cannot be opened or is shorter than four bytes is dropped, and
                               // the file is closed on either path before the tag is tried.
                               FILE* in = fopen(f.c_str(), "rb");
                               const bool read = in != nullptr && fread(tag, 1, 4, in) == 4;
                               if (in != nullptr) fclose(in);
                               return !read || !CFileDataSource::CreateForTag(std::string(tag, 4));
                             }),
              files.end());
  if (files.empty()) {
    const std::string name = std::filesystem::path(path).filename().string();
    char buf[1024];
    // The message names the chosen file without its folder, and snprintf cuts it at 1023
    // characters.
    snprintf(buf, sizeof buf, ViewerText(text).c_str(), name.c_str());
    why = buf;
  }
  return files;
}

// The files as recordings: a camera's files, next to each other in name
// order, play as one; any other file alone.
std::vector<std::vector<std::string>> RecordingsOf(const std::vector<std::string>& files) {
  // Files of cameras 0, 0, 1, 0 in that order give three recordings: the first two together, then
  // one each. Only neighbours are joined, so the list must come in sorted by name. A name that
  // does not parse counts as camera -1 and starts a recording of its own.
  std::vector<std::vector<std::string>> out;
  int last = -1;
  for (const std::string& f : files) {
    int camera = -1;
    RecordTime start;
    if (!ParseRecordFileName(std::filesystem::path(f).filename().string(), camera, start)) camera = -1;
    if (camera < 0 || camera != last || out.empty()) out.emplace_back();
    out.back().push_back(f);
    last = camera;
  }
  return out;
}

}  // namespace

// Shows the file dialog again and again until the user cancels, 16 dialogs have been shown or 16
// channels are filled. Each recording that opens takes the next channel from 0 up. The first
// usable choice closes what was playing; later ones are added beside it.
void CViewerDlg::OnOpenFile() {
  Record("OnOpenFile");
  IViewerEngine* e = Engine();
  if (e == nullptr) return;
  // Both the next free channel and the number of recordings opened so far. A recording that fails
  // to open does not use up a number, so the channels filled have no gaps.
  int channel = 0;
  bool fenced = false;
  for (int i = 0; i < kMaxOpenFiles && channel < kMaxOpenFiles; ++i) {
    ck::FileDialogSpec spec;
    spec.folder = clientkit::UserHomeFolder();
    spec.filter =
        "Record Files (*.264 *.dat record.log *.rcd)|*.264;*.dat;record.log;*.rcd|"
        "H.264 Files (*.264)|*.264|All Files (*.*)|*.*";
    std::string path;
    if (!ck::Ui().OpenFileDialog(m_hwnd, spec, path)) break;
    std::string why;
    const std::vector<std::string> files = RecordFilesOf(path, why);
    // What plays stays until something that opens was chosen.
    if (files.empty()) {
      ck::Ui().MessageBox(m_hwnd, why, ViewerText(kViewerTextError), ck::MB_OK | ck::MB_ICONERROR);
      // A choice with nothing to open still counts as one of the 16 dialogs.
      continue;
    }
    // Still true after an earlier choice whose recordings all failed to open; the close is then
    // done again before the next attempt.
    if (channel == 0) {
      // The session is logged in again when the user next asks for the
      // recorder.
      if (m_pRegain) {
        // Looked up before the regain is stopped. Once it is, m_bLoginOwed is the note left for
        // OnOpenRecord that the recorder's session still has to be logged in.
        const ServerEntry* lost = ReplonApp().GetServer(m_nRegainServer);
        if (lost != nullptr && lost->remotePlayback && !lost->loggedIn) m_bLoginOwed = true;
      }
      if (m_pRegain) m_pRegain->Stop();
      // The recorder's loss is no longer what the pane shows, and nothing
      // logs in again by itself now.
      if (m_bConnectionLost) EndLostNotice();
      m_bConnectionLost = false;
      // Files opened by name have no asked date range, so what a date search noted must not be
      // applied to them.
      m_bRangeAsked = m_bRangeOpened = false;
      e->Stop(-1);
      e->CloseChannel(-1);
      // An end the engine told before the close (a range played out, a
      // recorder gone) would close the files opened now.
      StaleEndsFrom();
      fenced = true;
      ForgetPictureFigures();
      m_pGridOwner->SetPosRecords({});
      if (m_pGrid != nullptr) {
        m_pGrid->ClearDrawingCaches();
        m_pGrid->Repaint();
      }
    }
    for (const std::vector<std::string>& recording : RecordingsOf(files)) {
      if (channel >= kMaxOpenFiles) break;
      const bool opened = e->OpenFiles(channel, recording);
      // The open waited for the engine, which ran the close before it.
      if (fenced) {
        PassStaleEnds();
        fenced = false;
      }
      if (opened) {
        ++channel;
        continue;
      }
      char buf[1024];
      snprintf(buf, sizeof buf, ViewerText(kViewerTextNotRecordFile).c_str(),
               std::filesystem::path(recording.front()).filename().string().c_str());
      ck::Ui().MessageBox(m_hwnd, buf, ViewerText(kViewerTextError), ck::MB_OK | ck::MB_ICONERROR);
    }
  }
  if (fenced) PassStaleEnds();
  // The engine is asked because channel says too little: it is 0 when the first dialog was
  // cancelled, although an earlier recording may still be open and need its buttons.
  const int open = e->OpenChannelCount();
  if (open > 0) {
    e->SelectChannel(-1);
    if (m_pGrid != nullptr) m_pGrid->Repaint();
    m_buttons.SetSliderPos(kTimelineSlider, 0);
    if (m_pSettings->Values().openWhenPlay) e->Play(-1, TRUE);
  }
  UpdateButtons(open > 0);
}

void CViewerDlg::SetOutputWindows(const ViewerOutputWindows& windows) {
  // Keeps a copy, so the caller's object need not outlive the call.
  m_pOutputWindows = std::make_unique<ViewerOutputWindows>(windows);
}

ViewerOutputs CViewerDlg::Outputs() const {
  // Holds pointers into the viewer, not copies, so it is made afresh for each command and must not
  // be kept beyond the viewer's life.
  ViewerOutputs out;
  out.engine = RawEngine();
  out.settings = &m_pSettings->Values();
  out.osd = m_pOsd.get();
  out.parent = m_pWindow.get();
  out.owner = m_hwnd;
  out.instance = m_nInstance;
  return out;
}

void CViewerDlg::OnSetting() {
  Record("OnSetting");
  // Without a slot, SettingCommand does the whole round: dialog, taking back the values and
  // writing the file. Everything after this branch is the same work for a dialog put into the
  // slot.
  if (!Dialogs().setting) {
    SettingCommand(*m_pSettings, RawEngine(), m_pWindow.get(), m_nInstance,
                   m_pOutputWindows ? m_pOutputWindows->setting : nullptr);
    // The OSD page may have changed what the grid draws.
    m_pGridOwner->RefreshOsd(m_pSettings->Values());
    return;
  }
  ViewerSettings& v = m_pSettings->Values();
  // The dialog works on this copy, so a cancel leaves the viewer's values as they were. The
  // intervals travel as text, which lets the dialog hold whatever was typed; ClampInterval makes
  // numbers of them afterwards.
  GeneralSettings g;
  g.showDateType = v.showDateType;
  g.openWhenPlay = v.openWhenPlay;
  g.autoSkip = v.autoSkip;
  g.nextInterval = std::to_string(v.nextInterval);
  g.prevInterval = std::to_string(v.prevInterval);
  g.captureType = v.captureType;
  g.imageFormat = v.imageFormat;
  g.captureDirectory = v.captureDirectory;
  g.verticalSync = v.verticalSync;
  const int answer = Dialogs().setting ? Dialogs().setting(*this, m_nInstance, g) : ck::IDCANCEL;
  if (answer == ck::IDOK) {
    v.showDateType = g.showDateType;
    v.openWhenPlay = g.openWhenPlay;
    v.captureType = g.captureType;
    v.imageFormat = g.imageFormat;
    v.captureDirectory = g.captureDirectory;
    v.nextInterval = ClampInterval(g.nextInterval);
    v.prevInterval = ClampInterval(g.prevInterval);
    IViewerEngine* e = Engine();
    // Both sides are reduced to yes or no, as two different non-zero values mean the same. The
    // engine hears of auto skip only when it changes, but of the synchronisation at each OK.
    if ((g.autoSkip != 0) != (v.autoSkip != 0)) {
      v.autoSkip = g.autoSkip;
      if (e != nullptr) e->SetAutoSkip(v.autoSkip);
    }
    v.verticalSync = g.verticalSync;
    if (e != nullptr) e->SetVerticalSync(static_cast<int>(v.verticalSync));
  }
  // Written after a cancel as well, because the OSD page's own Apply may have changed the settings
  // before it.
  m_pSettings->SaveSettingsXml();
  // The OSD page wrote the viewer's settings: the grids draw from a copy.
  m_pGridOwner->RefreshOsd(m_pSettings->Values());
}

void CViewerDlg::OnSaveAvi() {
  Record("OnSaveAvi");
  // A dialog in the slot replaces the whole built-in command; image, print and backup below follow
  // the same rule.
  if (Dialogs().saveAvi) {
    Dialogs().saveAvi(*this);
    return;
  }
  SaveAviCommand(Outputs(), m_pOutputWindows ? m_pOutputWindows->exportDialog : nullptr);
}

void CViewerDlg::OnSaveImage() {
  Record("OnSaveImage");
  if (Dialogs().saveImage) {
    Dialogs().saveImage(*this);
    return;
  }
  SaveImageCommand(Outputs());
}

void CViewerDlg::OnPrint() {
  Record("OnPrint");
  if (Dialogs().print) {
    Dialogs().print(*this);
    return;
  }
  // Printing needs the overlay object; without it the command does nothing.
  if (m_pOverlay) PrintCommand(Outputs(), *m_pOverlay, m_pOutputWindows ? m_pOutputWindows->print : PrintHooks());
}

void CViewerDlg::OnBackup() {
  Record("OnBackup");
  if (Dialogs().backup) {
    Dialogs().backup(*this);
    return;
  }
  OnBackupCommand(m_nInstance, m_pSettings->Values(), m_pOutputWindows ? m_pOutputWindows->backupDialog : nullptr,
                  m_pOutputWindows ? m_pOutputWindows->backupProgress : nullptr);
  // The dialog's choices are kept for the next backup.
  m_pSettings->SaveSettingsXml();
}

void CViewerDlg::OnShowPostProcess() {
  Record("OnShowPostProcess");
  if (m_pPostProc != nullptr) m_pPostProc->show();
}

bool CViewerDlg::OnButtonClicked(const std::string& name) {
  // Built once, on the first click. Names must match exactly, including the small x in
  // "BUTTON_VIEW1x1". A new button needs its line here, or the click is reported as unknown.
  static const std::map<std::string, void (CViewerDlg::*)()> kButtons = {
      {"BUTTON_PLAY", &CViewerDlg::OnPlay},
      {"BUTTON_REVERSE_PLAY", &CViewerDlg::OnReversePlay},
      {"BUTTON_PAUSE", &CViewerDlg::OnPause},
      {"BUTTON_STOP", &CViewerDlg::OnStop},
      {"BUTTON_STEPFORWARD", &CViewerDlg::OnStepForward},
      {"BUTTON_STEPBACKWARD", &CViewerDlg::OnStepBackward},
      {"BUTTON_NEXT", &CViewerDlg::OnNext},
      {"BUTTON_PREVIOUS", &CViewerDlg::OnPrevious},
      {"BUTTON_SPEEDUP", &CViewerDlg::OnSpeedUp},
      {"BUTTON_SPEEDDOWN", &CViewerDlg::OnSpeedDown},
      {"BUTTON_ZOOMIN", &CViewerDlg::OnZoomIn},
      {"BUTTON_ZOOMOUT", &CViewerDlg::OnZoomOut},
      {"BUTTON_CUEIN", &CViewerDlg::OnCueIn},
      {"BUTTON_CUEOUT", &CViewerDlg::OnCueOut},
      {"BUTTON_VIEW1x1", &CViewerDlg::OnView1x1},
      {"BUTTON_VIEW2x2", &CViewerDlg::OnView2x2},
      {"BUTTON_VIEW3x3", &CViewerDlg::OnView3x3},
      {"BUTTON_VIEW4x4", &CViewerDlg::OnView4x4},
      {"BUTTON_VIEW_ACTUAL", &CViewerDlg::OnViewActual},
      {"BUTTON_FULLSCREEN", &CViewerDlg::OnFullScreen},
      {"BUTTON_MUTE", &CViewerDlg::OnMute},
      {"BUTTON_DATETIME_SEARCH", &CViewerDlg::OnOpenRecord},
      {"BUTTON_OPENFILE", &CViewerDlg::OnOpenFile},
      {"BUTTON_SETTING", &CViewerDlg::OnSetting},
      {"BUTTON_BROWSE_MODE", &CViewerDlg::OnBrowseMode},
      {"BUTTON_SEARCH_MODE", &CViewerDlg::OnSearchMode},
      {"BUTTON_SAVEAVI", &CViewerDlg::OnSaveAvi},
      {"BUTTON_SAVEIMAGE", &CViewerDlg::OnSaveImage},
      {"BUTTON_PRINT", &CViewerDlg::OnPrint},
      {"BUTTON_BACKUP", &CViewerDlg::OnBackup},
      {"BUTTON_POSTPROCESS", &CViewerDlg::OnShowPostProcess},
  };
  // The page's buttons that the viewer takes and does nothing for: known,
  // so a click on them is no error.
  static const std::set<std::string> kIdle = {"BUTTON_POWER", "BUTTON_MINIMIZE", "BUTTON_REMOTE_SERVER",
                                              "BUTTON_LOGVIEWER"};
  auto it = kButtons.find(name);
  // The answer tells whether the name is known, not whether anything happened: OnPlay without an
  // engine still counts as handled, and only a name in neither table gives false.
  if (it == kButtons.end()) return kIdle.count(name) != 0;
  (this->*(it->second))();
  return true;
}

void CViewerDlg::OnFisheyeCommand(int id) {
  Record("OnFisheyeCommand " + std::to_string(id));
  IViewerEngine* e = Engine();
  if (e == nullptr) return;
  const int ch = e->SelectedChannel();
  // The channel indexes m_fisheye below, so a negative one, as when no single channel is selected,
  // must stop here.
  if (ch < 0 || ch > kLastFisheyeChannel) return;
  switch (id) {
    // Turns only the viewer's flag; the engine keeps its dewarping and view type.
    case kCmdFisheyePtzSwitch: m_fisheye[ch] = m_fisheye[ch] ? 0 : 1; break;
    case kCmdFisheyeOriginal:
      e->FisheyeOff(ch);
      m_fisheye[ch] = 0;
      break;
    case kCmdFisheyePtzMode:
    case kCmdFisheyeQuadMode:
    case kCmdFisheyePerimeterMode:
      // Detection is tried only for a channel not yet dewarped, so changing from one mode to
      // another skips it. When it fails, the flag is cleared and the view type stays untouched.
      if (e->FisheyeEnabled(ch) || e->DetectFisheyeImage(ch)) {
        e->SetFisheyePtz(ch, true);
        m_fisheye[ch] = 1;
        // The distance from the first mode's id is the view type, so quad is the type 1 that Zoom
        // tests for. The three ids must therefore stay consecutive and in this order.
        e->SetFisheyeViewType(ch, id - kCmdFisheyePtzMode);
      } else {
        m_fisheye[ch] = 0;
        ck::Ui().MessageBox(m_hwnd, ViewerText(kViewerTextFisheyeFailed), ViewerText(kViewerTextError),
                            ck::MB_OK | ck::MB_ICONERROR);
      }
      break;
    default: break;
  }
}

void CViewerDlg::ScreenMenuCommand(int id) {
  if (id == kCmdToggleFullScreen) {
    OnToggleFullScreen();
  } else if (id == kCmdFisheyePtzSwitch || (id >= kCmdFisheyeOriginal && id <= kCmdFisheyePerimeterMode)) {
    // Reached for the switch and for the range from original to perimeter; an id outside these is
    // ignored. A command added between those two ends would be sent here too.
    OnFisheyeCommand(id);
  }
}

ScreenMenuItem CViewerDlg::ScreenMenuState(int id, int channel) {
  ScreenMenuItem item;
  if (id == kCmdToggleFullScreen) {
    item.checked = IsFullScreen() != 0;
    return item;
  }
  IViewerEngine* e = Engine();
  // A channel given by the caller wins; a negative one means the selected channel, and without an
  // engine it stays -1, which leaves the fisheye entries undewarped.
  const int ch = channel >= 0 ? channel : e != nullptr ? e->SelectedChannel() : -1;
  const bool dewarped = e != nullptr && ch >= 0 && ch <= kLastFisheyeChannel && e->FisheyeEnabled(ch);
  int type = -1;
  // -1 matches no mode, since the ids below minus the first one start at 0. It is set again on
  // failure in case the call had already written to the variable.
  if (dewarped && !e->FisheyeViewType(ch, type)) type = -1;
  switch (id) {
    case kCmdFisheyePtzSwitch: {
      const bool on = FisheyeFlag(ch) != 0;
      // The text names what a click will do, so it offers "off" while the flag is on. The entry
      // can be used only on a dewarped channel.
      item.text = ViewerText(on ? kViewerTextFisheyePtzOff : kViewerTextFisheyePtzOn);
      item.checked = on;
      item.enabled = dewarped;
      break;
    }
    // Ticked whenever nothing is dewarped, which includes having no engine or no channel.
    case kCmdFisheyeOriginal: item.checked = !dewarped; break;
    case kCmdFisheyePtzMode:
    case kCmdFisheyeQuadMode:
    case kCmdFisheyePerimeterMode: item.checked = type == id - kCmdFisheyePtzMode; break;
    default: break;
  }
  return item;
}

}  // namespace replon
