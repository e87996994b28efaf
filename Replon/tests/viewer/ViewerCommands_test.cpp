// The viewer's commands with a scripted engine and recording dialog
// slots: every page word through the control's bridge, the buttons that
// mirror them, browse and search mode, the date and time search's OK and
// Cancel, the setting dialog's intervals, mute, and the grid's context
// menu with its fisheye modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/viewer/PostProcDlg.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/OsdStatistics.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "ViewerFakes.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"

using namespace replon;
using viewertest::CFakeMixer;
using viewertest::CScriptedEngine;
using viewertest::CTestGrid;
namespace ck = clientkit;

namespace {

constexpr int kInstance = kMaxInstances - 1;
const char* const kModeBound[] = {"BUTTON_VIEW1x1", "BUTTON_VIEW2x2",     "BUTTON_VIEW3x3",
                                  "BUTTON_VIEW4x4", "BUTTON_VIEW_ACTUAL", "BUTTON_FULLSCREEN"};

// The commands save the viewer's settings: the files a test leaves go
// with it, so that later viewers start from their defaults.
class CSettingsFilesScope {
 public:
  CSettingsFilesScope() {
    const std::string any = CViewerSettingsStore([](std::string&) { return false; }).GetSettingsFilePath();
    m_root = std::filesystem::path(any).parent_path().parent_path();
    for (const auto& f : Files()) m_before.insert(f);
  }
  ~CSettingsFilesScope() {
    std::error_code ec;
    for (const auto& f : Files())
      if (m_before.count(f) == 0) std::filesystem::remove(f, ec);
  }

 private:
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file()) files.push_back(it->path());
    }
    return files;
  }
  std::filesystem::path m_root;
  std::set<std::filesystem::path> m_before;
};

struct CommandsTest : ::testing::Test {
  CommandsTest() : switches(*GetInstanceSwitches(kInstance)) {
    clienttest::EnsureQtApp();
    SetViewerGridFactory([this](QWidget* parent, const std::string&) {
      grid = new CTestGrid(parent);
      return grid;
    });
    // Every slot says what reached it.
    ViewerDialogs d;
    d.dateTimeSearch = [this](CViewerDlg&, int instance, bool recordDisplay, DateTimeChoice& choice) {
      Log("dateTimeSearch " + std::to_string(instance) + " " + std::to_string(recordDisplay));
      choice = this->choice;
      return searchAnswer;
    };
    d.setting = [this](CViewerDlg&, int instance, GeneralSettings& g) {
      Log("setting " + std::to_string(instance) + " " + g.nextInterval + " " + g.prevInterval);
      if (settingAnswer == ck::IDOK) g = edited;
      return settingAnswer;
    };
    d.saveAvi = [this](CViewerDlg&) { Log("saveAvi"); };
    d.saveImage = [this](CViewerDlg&) { Log("saveImage"); };
    d.print = [this](CViewerDlg&) { Log("print"); };
    d.backup = [this](CViewerDlg&) { Log("backup"); };
    d.showSearchTool = [this](CViewerDlg&, bool shown) { Log("showSearchTool " + std::to_string(shown)); };
    d.searchToolDrawRegion = [this](CViewerDlg&, int on) { Log("drawRegion " + std::to_string(on)); };
    d.resetSearchDetectors = [this](CViewerDlg&) { Log("resetDetectors"); };
    SetViewerDialogs(std::move(d));
  }
  ~CommandsTest() override {
    SetViewerDialogs(ViewerDialogs());
    SetViewerGridFactory(nullptr);
    *GetInstanceSwitches(kInstance) = switches;
  }

  void Log(const std::string& s) { seams.push_back(s); }

  std::unique_ptr<CViewerDlg> Make() {
    auto v = std::make_unique<CViewerDlg>();
    v->SetInstanceIndex(kInstance);
    v->SetClientRect(0, 0, 640, 480);
    v->SetEmbedded(1);
    v->SetWaitForPageLogin(TRUE);
    v->SetButtonStatusCallback(
        [](const char* n, clientkit::ButtonStatus s, void* ctx) {
          static_cast<CommandsTest*>(ctx)->buttons.push_back({n, static_cast<int>(s)});
        },
        this);
    auto e = std::make_unique<CScriptedEngine>();
    engine = e.get();
    v->SetEngine(std::move(e));
    v->SetVolumeOut(&volume);
    EXPECT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
    buttons.clear();
    return v;
  }
  std::vector<int> Events(const std::string& name) const {
    std::vector<int> s;
    for (const auto& b : buttons)
      if (b.first == name) s.push_back(b.second);
    return s;
  }

  CSettingsFilesScope settingsFiles;
  ck::CMessageLoop loop;
  InstanceSwitches switches;
  CFakeMixer::State mixer;
  CVolumeOutMaster volume{std::make_unique<CFakeMixer>(mixer)};
  CTestGrid* grid = nullptr;
  CScriptedEngine* engine = nullptr;
  std::vector<std::pair<std::string, int>> buttons;
  std::vector<std::string> seams;
  int searchAnswer = ck::IDCANCEL;
  DateTimeChoice choice;
  int settingAnswer = ck::IDCANCEL;
  GeneralSettings edited;
};

using Calls = std::vector<std::string>;

}  // namespace

// Each word of the page, in order, through the control: what the engine
// was told and what reached the dialog slots, the grid or the mixer.
TEST_F(CommandsTest, EveryPageWord) {
  std::string error;
  std::unique_ptr<IScriptControl> made = CreateReplonControl("REPLON.ReplonCtrl.1", error);
  ASSERT_TRUE(made) << error;
  std::unique_ptr<CReplonCtrl> c(static_cast<CReplonCtrl*>(made.release()));
  c->SetObjectParam("LoginFromParam", "0");
  c->SetObjectParam("IP", "0.0.0.0");
  CViewerDlg* v = c->Viewer();
  auto scripted = std::make_unique<CScriptedEngine>();
  CScriptedEngine* e = scripted.get();
  v->SetEngine(std::move(scripted));
  v->SetVolumeOut(&volume);
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  ASSERT_NE(grid, nullptr);
  InstanceSwitches* own = GetInstanceSwitches(c->Instance());
  ASSERT_NE(own, nullptr);
  own->intelligentSearch = 1;
  v->Settings()->Values().nextInterval = 5;
  v->Settings()->Values().prevInterval = 2;
  v->Settings()->Values().showDateType = 1;
  v->SetVolume(50);
  e->layout = 4;
  const struct {
    const char* word;
    Calls engine;
    Calls seams;
  } cases[] = {
      {"play", {"Play -1 1"}, {}},
      {"pause", {"Pause -1"}, {}},
      {"stop", {"Stop -1"}, {}},
      {"stepforward", {"StepForward"}, {}},
      {"stepbackward", {"StepBackward"}, {}},
      {"next", {"SkipForward 300000"}, {}},
      {"previous", {"SkipBackward 120000"}, {}},
      {"speedup", {"ChangeSpeed 1"}, {}},
      {"speeddown", {"ChangeSpeed 0"}, {}},
      {"zoomin", {"ZoomIn -1"}, {}},
      {"zoomout", {"ZoomOut -1"}, {}},
      {"cuein", {"SetCuePoint in"}, {}},
      {"cueout", {"SetCuePoint out"}, {}},
      {"view1x1", {"SetPlayMode 0", "SetLayout 2"}, {}},
      {"view2x2", {"SetPlayMode 0", "SetLayout 3"}, {}},
      {"view3x3", {"SetPlayMode 0", "SetLayout 4"}, {}},
      {"view4x4", {"SetPlayMode 0", "SetLayout 5"}, {}},
      {"view_actual", {"SetPlayMode 0", "SetLayout 1"}, {}},
      {"fullscreen", {}, {"grid full screen 1"}},
      {"mute", {}, {"mixer muted 1"}},
      {"volumeup", {}, {"mixer volume 51"}},
      {"volumedown", {}, {"mixer volume 49"}},
      {"openrecord", {}, {"dateTimeSearch " + std::to_string(c->Instance()) + " 0"}},
      {"setting", {}, {"setting " + std::to_string(c->Instance()) + " 5 2"}},
      {"search_mode", {"SetPlayMode 1", "SetLayout 0"}, {"showSearchTool 1", "drawRegion 1"}},
      {"browse_mode", {"SetPlayMode 0", "SetLayout 4"}, {"showSearchTool 0"}},
      {"saveavi", {}, {"saveAvi"}},
      {"saveimage", {}, {"saveImage"}},
      {"print", {}, {"print"}},
      {"backup", {}, {"backup"}},
      {"postprocess", {}, {"post-processing shown"}},
      {"logviewer", {}, {}},
      {"Play", {}, {}},
      {"unknown", {}, {}},
  };
  for (const auto& w : cases) {
    SCOPED_TRACE(w.word);
    e->calls.clear();
    seams.clear();
    const size_t muted = mixer.muted.size(), sets = mixer.sets.size(), full = grid->fullScreen.size();
    const bool shown = v->PostProcess()->isVisible();
    c->SendWebCmd(w.word);
    for (size_t i = muted; i < mixer.muted.size(); ++i) Log("mixer muted " + std::to_string(mixer.muted[i]));
    for (size_t i = sets; i < mixer.sets.size(); ++i) Log("mixer volume " + std::to_string(mixer.sets[i]));
    for (size_t i = full; i < grid->fullScreen.size(); ++i) {
      Log("grid full screen " + std::to_string(grid->fullScreen[i]));
    }
    if (!shown && v->PostProcess()->isVisible()) Log("post-processing shown");
    EXPECT_EQ(e->calls, w.engine);
    EXPECT_EQ(seams, w.seams);
  }
  c->LeavePage();
}

// The page's buttons do what their words do; the reverse play, the file
// opening and the names without a command have no word.
TEST_F(CommandsTest, ButtonsMirrorTheWords) {
  auto v = Make();
  GetInstanceSwitches(kInstance)->generalMotion = 1;
  const struct {
    void (CViewerDlg::*word)();
    const char* button;
  } pairs[] = {
      {&CViewerDlg::OnPlay, "BUTTON_PLAY"},
      {&CViewerDlg::OnPause, "BUTTON_PAUSE"},
      {&CViewerDlg::OnStop, "BUTTON_STOP"},
      {&CViewerDlg::OnStepForward, "BUTTON_STEPFORWARD"},
      {&CViewerDlg::OnStepBackward, "BUTTON_STEPBACKWARD"},
      {&CViewerDlg::OnNext, "BUTTON_NEXT"},
      {&CViewerDlg::OnPrevious, "BUTTON_PREVIOUS"},
      {&CViewerDlg::OnSpeedUp, "BUTTON_SPEEDUP"},
      {&CViewerDlg::OnSpeedDown, "BUTTON_SPEEDDOWN"},
      {&CViewerDlg::OnZoomIn, "BUTTON_ZOOMIN"},
      {&CViewerDlg::OnZoomOut, "BUTTON_ZOOMOUT"},
      {&CViewerDlg::OnCueIn, "BUTTON_CUEIN"},
      {&CViewerDlg::OnCueOut, "BUTTON_CUEOUT"},
      {&CViewerDlg::OnView1x1, "BUTTON_VIEW1x1"},
      {&CViewerDlg::OnView2x2, "BUTTON_VIEW2x2"},
      {&CViewerDlg::OnView3x3, "BUTTON_VIEW3x3"},
      {&CViewerDlg::OnView4x4, "BUTTON_VIEW4x4"},
      {&CViewerDlg::OnViewActual, "BUTTON_VIEW_ACTUAL"},
      {&CViewerDlg::OnFullScreen, "BUTTON_FULLSCREEN"},
      {&CViewerDlg::OnMute, "BUTTON_MUTE"},
      {&CViewerDlg::OnOpenRecord, "BUTTON_DATETIME_SEARCH"},
      {&CViewerDlg::OnSetting, "BUTTON_SETTING"},
      {&CViewerDlg::OnSearchMode, "BUTTON_SEARCH_MODE"},
      {&CViewerDlg::OnBrowseMode, "BUTTON_BROWSE_MODE"},
      {&CViewerDlg::OnSaveAvi, "BUTTON_SAVEAVI"},
      {&CViewerDlg::OnSaveImage, "BUTTON_SAVEIMAGE"},
      {&CViewerDlg::OnPrint, "BUTTON_PRINT"},
      {&CViewerDlg::OnBackup, "BUTTON_BACKUP"},
      {&CViewerDlg::OnShowPostProcess, "BUTTON_POSTPROCESS"},
  };
  for (const char* name : kModeBound) v->Buttons().SetButtonEnabled(name, 1);
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.button);
    engine->calls.clear();
    seams.clear();
    buttons.clear();
    ((*v).*(p.word))();
    const Calls byWord = engine->calls, seamsByWord = seams;
    const auto buttonsByWord = buttons;
    const std::string handler = v->Calls().back();
    // The toggles and the modes: the state before the word again.
    const std::string button = p.button;
    if (button == "BUTTON_MUTE") v->OnMute();
    if (button == "BUTTON_SEARCH_MODE") v->OnBrowseMode();
    if (button == "BUTTON_BROWSE_MODE") v->OnSearchMode();
    engine->calls.clear();
    seams.clear();
    buttons.clear();
    v->OnButtonClicked(p.button);
    EXPECT_EQ(v->Calls().back(), handler);
    EXPECT_EQ(engine->calls, byWord);
    EXPECT_EQ(seams, seamsByWord);
    EXPECT_EQ(buttons, buttonsByWord);
  }
  engine->calls.clear();
  v->OnButtonClicked("BUTTON_REVERSE_PLAY");
  EXPECT_EQ(engine->calls, Calls{"PlayBackward"});
  const size_t before = v->Calls().size();
  engine->calls.clear();
  seams.clear();
  for (const char* none : {"BUTTON_LOGVIEWER", "BUTTON_POWER", "BUTTON_MINIMIZE", "BUTTON_REMOTE_SERVER", "button_play",
                           "BUTTON_PLAY ", ""}) {
    v->OnButtonClicked(none);
  }
  EXPECT_EQ(v->Calls().size(), before);
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_TRUE(seams.empty());
}

TEST_F(CommandsTest, SearchAndBrowseModes) {
  auto v = Make();
  for (const char* name : kModeBound) v->Buttons().SetButtonEnabled(name, 1);
  // Without either search switch the search mode is not there.
  buttons.clear();
  v->OnSearchMode();
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_TRUE(buttons.empty());
  EXPECT_EQ(v->SearchMode(), 0);

  GetInstanceSwitches(kInstance)->generalMotion = 1;
  engine->layout = 4;
  v->OnSearchMode();
  EXPECT_EQ(engine->calls, (Calls{"SetPlayMode 1", "SetLayout 0"}));
  EXPECT_EQ(seams, (Calls{"showSearchTool 1", "drawRegion 1"}));
  EXPECT_EQ(v->BrowseLayout(), 4);
  EXPECT_EQ(v->SearchToolVisible(), 1);
  for (const char* name : kModeBound) EXPECT_EQ(v->Buttons().EnabledValue(name), 0) << name;
  EXPECT_EQ(Events("BUTTON_SEARCH_MODE"), (std::vector<int>{3, 3}));

  // Twice: only the two mode buttons again.
  engine->calls.clear();
  seams.clear();
  buttons.clear();
  v->OnSearchMode();
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_TRUE(seams.empty());
  const std::vector<std::pair<std::string, int>> again = {{"BUTTON_BROWSE_MODE", 2}, {"BUTTON_SEARCH_MODE", 3}};
  EXPECT_EQ(buttons, again);

  // Play in search mode stops the region drawing.
  engine->playMode = 1;
  engine->calls.clear();
  seams.clear();
  v->OnPlay();
  EXPECT_EQ(engine->calls, Calls{"Play -1 1"});
  EXPECT_EQ(seams, Calls{"drawRegion 0"});

  // A layout switches the engine to browse, the buttons stay disabled and
  // the viewer stays in search mode.
  engine->calls.clear();
  buttons.clear();
  v->OnView1x1();
  EXPECT_EQ(engine->calls, (Calls{"SetPlayMode 0", "SetLayout 2"}));
  EXPECT_EQ(v->SearchMode(), 1);
  for (const char* name : kModeBound) EXPECT_EQ(v->Buttons().EnabledValue(name), 0) << name;
  EXPECT_EQ(Events("BUTTON_VIEW1x1"), (std::vector<int>{2, 3}));

  // Browse mode brings the remembered layout and the buttons back.
  engine->calls.clear();
  seams.clear();
  buttons.clear();
  grid->setEnabled(false);
  v->OnBrowseMode();
  EXPECT_EQ(engine->calls, (Calls{"SetPlayMode 0", "SetLayout 4"}));
  EXPECT_EQ(seams, Calls{"showSearchTool 0"});
  EXPECT_TRUE(grid->isEnabled());
  EXPECT_EQ(v->SearchMode(), 0);
  EXPECT_EQ(v->SearchToolVisible(), 0);
  for (const char* name : kModeBound) EXPECT_EQ(v->Buttons().EnabledValue(name), 1) << name;
  EXPECT_EQ(Events("BUTTON_VIEW3x3"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Events("BUTTON_BROWSE_MODE").back(), 3);
  EXPECT_EQ(Events("BUTTON_SEARCH_MODE").back(), 2);
}

// Cancel resumes only an engine that was playing; OK opens the chosen
// range as the viewer's next recording.
TEST_F(CommandsTest, DateTimeSearch) {
  auto v = Make();
  const struct {
    int playState;
    Calls calls;
  } cancels[] = {{2, {"Pause -1", "Play -1 1"}}, {1, {}}, {0, {}}};
  for (const auto& k : cancels) {
    SCOPED_TRACE(k.playState);
    engine->calls.clear();
    engine->playState = k.playState;
    v->OnOpenRecord();
    EXPECT_EQ(engine->calls, k.calls);
  }

  CReplonApp& app = ReplonApp();
  auto* entry = new ServerEntry;
  entry->address = "192.0.2.7";
  entry->serverKind = 1;
  entry->remotePlayback = 1;
  const int saved = app.GetCurrentServerIndex();
  const int savedLocal = app.m_bLocalRecord;
  app.SetCurrentServerIndex(app.AddServer(entry));
  app.m_bLocalRecord = 0;
  engine->calls.clear();
  engine->playState = 2;
  engine->open = 2;
  searchAnswer = ck::IDOK;
  choice.begin = ck::CDateTime(2026, 5, 6, 10, 0, 0);
  choice.end = ck::CDateTime(2026, 5, 6, 10, 30, 0);
  choice.cameraMask = 0x5;
  seams.clear();
  v->OnOpenRecord();
  EXPECT_EQ(engine->calls, (Calls{"Pause -1", "Stop -1", "CloseChannel -1",
                                  "OpenPlayback 2026-05-06 10:00:00 2026-05-06 10:30:00 5 1 184", "ResetFisheye"}));
  EXPECT_EQ(seams, (Calls{"dateTimeSearch " + std::to_string(kInstance) + " 1", "resetDetectors"}));
  EXPECT_EQ(app.m_bLocalRecord, 0) << "a remote recorder";
  EXPECT_EQ(Events("BUTTON_BROWSE_MODE").back(), 3);
  EXPECT_NE(QApplication::overrideCursor(), nullptr) << "waiting for the recording";
  // The recording's one notice is enough: its POS phase counts as done.
  engine->calls.clear();
  ck::SendMessage(v->Hwnd(), 1126, 0, 0);
  EXPECT_EQ(engine->calls, (Calls{"SetLayout 3", "SelectChannel -1"}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The recorder as the local source marks a local recording; other
  // servers address cameras by slot.
  entry->remotePlayback = 0;
  v->OnOpenRecord();
  EXPECT_EQ(app.m_bLocalRecord, 1);
  entry->serverKind = 0;
  engine->calls.clear();
  v->OnOpenRecord();
  EXPECT_EQ(engine->calls.at(3), "OpenPlayback 2026-05-06 10:00:00 2026-05-06 10:30:00 5 0 184");
  // A range that fails to open (no channel open) ends the wait with the
  // lost connection.
  engine->open = 0;
  ck::SendMessage(v->Hwnd(), 1128, 0, 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  app.m_bLocalRecord = savedLocal;
  app.SetCurrentServerIndex(saved);
}

TEST_F(CommandsTest, SettingDialogIntervals) {
  auto v = Make();
  ViewerSettings& s = v->Settings()->Values();
  const struct {
    const char* next;
    const char* prev;
    DWORD wantNext, wantPrev;
  } cases[] = {{"0", "1500", 1, 999}, {"5", "999", 5, 999}, {"-3", "1000", 1, 999},
               {"abc", "1", 1, 1},    {"12x", " 7", 12, 7}, {"99999999999999999999", "", 999, 1}};
  settingAnswer = ck::IDOK;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.next);
    edited = GeneralSettings();
    edited.nextInterval = k.next;
    edited.prevInterval = k.prev;
    edited.autoSkip = s.autoSkip;
    v->OnSetting();
    EXPECT_EQ(s.nextInterval, k.wantNext);
    EXPECT_EQ(s.prevInterval, k.wantPrev);
  }
  // The dialog starts from the stored values; the engine hears AutoSkip
  // only when it changed, the vertical sync always.
  seams.clear();
  engine->calls.clear();
  edited.nextInterval = "30";
  edited.autoSkip = s.autoSkip ? 0 : 1;
  edited.verticalSync = 1;
  edited.imageFormat = "jpg";
  v->OnSetting();
  EXPECT_EQ(seams, Calls{"setting " + std::to_string(kInstance) + " 999 1"});
  EXPECT_EQ(engine->calls, (Calls{"SetAutoSkip " + std::to_string(edited.autoSkip), "SetVerticalSync 1"}));
  EXPECT_EQ(s.imageFormat, "jpg");
  // Cancel keeps everything.
  settingAnswer = ck::IDCANCEL;
  edited.nextInterval = "3";
  engine->calls.clear();
  v->OnSetting();
  EXPECT_EQ(s.nextInterval, 30u);
  EXPECT_TRUE(engine->calls.empty());
}

TEST_F(CommandsTest, MuteShowsPressedWhileTheSoundIsOn) {
  auto v = Make();
  v->OnMute();
  v->OnMute();
  v->OnMute();
  EXPECT_EQ(Events("BUTTON_MUTE"), (std::vector<int>{2, 3, 2}));
  EXPECT_EQ(mixer.muted, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(v->Muted());
}

// The grid's context menu: full screen, the fisheye switch and modes on
// the selected channel, and the items' states.
TEST_F(CommandsTest, ScreenMenu) {
  auto v = Make();
  // After the first viewer: it installs the desktop's services once.
  clienttest::CRecordingUiServices ui;
  constexpr UINT kCommand = 0x0111;
  ck::SendMessage(v->Hwnd(), kCommand, kCmdToggleFullScreen, 0);
  EXPECT_TRUE(v->ScreenMenuState(kCmdToggleFullScreen).checked);
  ck::SendMessage(v->Hwnd(), kCommand, kCmdToggleFullScreen, 0);
  EXPECT_FALSE(v->ScreenMenuState(kCmdToggleFullScreen).checked);
  EXPECT_EQ(grid->fullScreen, (std::vector<bool>{true, false}));

  // A plain channel: no mode, the flag cleared, one error box.
  engine->selected = 3;
  ck::SendMessage(v->Hwnd(), kCommand, kCmdFisheyeQuadMode, 0);
  EXPECT_EQ(engine->calls, Calls{"DetectFisheyeImage 3"});
  EXPECT_EQ(v->FisheyeFlag(3), 0);
  EXPECT_EQ(ui.Calls(), Calls{"MessageBox|Error|ImmerVision image detects fail!|16"});
  const ScreenMenuItem off = v->ScreenMenuState(kCmdFisheyePtzSwitch);
  EXPECT_EQ(off.text, "Enable ImmerVision PTZ");
  EXPECT_FALSE(off.enabled);
  EXPECT_FALSE(off.checked);
  EXPECT_TRUE(v->ScreenMenuState(kCmdFisheyeOriginal).checked);

  // A detected picture takes the mode.
  const struct {
    int id;
    int type;
  } modes[] = {{kCmdFisheyePtzMode, 0}, {kCmdFisheyeQuadMode, 1}, {kCmdFisheyePerimeterMode, 2}};
  engine->detects = true;
  for (const auto& m : modes) {
    engine->calls.clear();
    v->OnFisheyeCommand(m.id);
    EXPECT_EQ(engine->calls,
              (Calls{"DetectFisheyeImage 3", "SetFisheyePtz 3 1", "SetFisheyeViewType 3 " + std::to_string(m.type)}));
    EXPECT_EQ(v->FisheyeFlag(3), 1);
  }
  engine->fisheye = true;
  engine->viewType = 1;
  const ScreenMenuItem on = v->ScreenMenuState(kCmdFisheyePtzSwitch);
  EXPECT_EQ(on.text, "Disable ImmerVision PTZ");
  EXPECT_TRUE(on.enabled);
  EXPECT_TRUE(on.checked);
  EXPECT_FALSE(v->ScreenMenuState(kCmdFisheyeOriginal).checked);
  EXPECT_TRUE(v->ScreenMenuState(kCmdFisheyeQuadMode).checked);
  EXPECT_FALSE(v->ScreenMenuState(kCmdFisheyePtzMode).checked);

  // Zoom moves the de-warped view (the quad view's last one); off the
  // flag it is the renderer's zoom.
  engine->calls.clear();
  v->OnZoomIn();
  v->OnZoomOut();
  EXPECT_EQ(engine->calls, (Calls{"MoveFisheyeView 3 0 0 -1 3", "MoveFisheyeView 3 0 0 1 3"}));
  engine->viewType = 0;
  engine->calls.clear();
  v->OnZoomIn();
  EXPECT_EQ(engine->calls, Calls{"MoveFisheyeView 3 0 0 -1 0"});
  v->OnFisheyeCommand(kCmdFisheyePtzSwitch);
  EXPECT_EQ(v->FisheyeFlag(3), 0);
  engine->calls.clear();
  v->OnZoomIn();
  EXPECT_EQ(engine->calls, Calls{"ZoomIn -1"});

  // "Original" turns the de-warped view off.
  v->OnFisheyeCommand(kCmdFisheyePtzSwitch);
  engine->calls.clear();
  v->OnFisheyeCommand(kCmdFisheyeOriginal);
  EXPECT_EQ(engine->calls, Calls{"FisheyeOff 3"});
  EXPECT_EQ(v->FisheyeFlag(3), 0);

  // Channels past 64 are nobody's.
  engine->selected = 65;
  engine->calls.clear();
  v->OnFisheyeCommand(kCmdFisheyePtzMode);
  v->OnZoomIn();
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_EQ(ui.Calls().size(), 1u);
}

// STOP forgets the OSD's figures of the last picture: no camera name or
// time of it stays over a pane that no longer shows it.
TEST_F(CommandsTest, StopLeavesNoOsdOfTheLastPicture) {
  auto v = Make();
  ASSERT_NE(v->Osd(), nullptr);
  CQvOSD::OnFrameStatistics(0, nullptr, 320, 240, 0, "Gate", ck::CDateTime(2026, 12, 30, 13, 24, 28), 1, v->Osd());
  ChannelStatistics s;
  ASSERT_TRUE(v->Osd()->Read(0, s));
  ASSERT_EQ(s.description, "Gate");
  v->OnStop();
  ASSERT_TRUE(v->Osd()->Read(0, s));
  EXPECT_EQ(s.description, "");
  EXPECT_NE(s.frameTime.GetYear(), 2026);
  EXPECT_EQ(s.first, 0);
}
