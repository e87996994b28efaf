// The viewer dialog on the offscreen platform with a scripted engine and a
// small test grid: the playback-opened notice with its two phases and the
// layout by open channels, timer 0's status strip and buttons on a moved
// clock, connection loss from the local source, fisheye notices and the
// event-display messages, Escape and Enter, and the backup medium before
// any settings are read.
#include <gtest/gtest.h>

#include <QDialog>
#include <QRect>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "ViewerFakes.h"
#include "base/QvClock.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "clientkit/tests/support/TempFolder.h"

using namespace replon;
using viewertest::CScriptedEngine;
using viewertest::CTestGrid;
namespace ck = clientkit;

namespace {

// Drives the viewer dialog from outside: a test sets the scripted engine's fields, sends a window
// message or advances a clock, then compares the engine's recorded calls and what the page
// callbacks heard. The fixture supplies the parts, with Make building a viewer around a scripted
// engine and the grid factory filling in the grid when Create runs. Sent messages are handled
// before the next check, while posted ones and timer ticks wait for DispatchPending. Servers and
// instance switches belong to the whole process, so tests that change them put the selected server
// or the switches back.
constexpr UINT kPlaybackOpened = 1126;
constexpr UINT kConnectionLost = 1128;
constexpr UINT kFisheye = 1129;

// The raw pointers grid and engine follow the viewer made last and own nothing. They dangle once
// that viewer is destroyed, so a test must keep its viewer alive while it reads them. The three
// vectors collect what the callbacks set in Make report.
struct ViewerTest : ::testing::Test {
  ViewerTest() {
    clienttest::EnsureQtApp();
    // The factory captures this fixture and runs inside Create, so grid stays null after Make
    // alone and is replaced each time another window is created.
    SetViewerGridFactory([this](QWidget* parent, const std::string&) {
      grid = new CTestGrid(parent);
      return grid;
    });
    // The first viewer window of a process installs the desktop services;
    // one is made here first so that a test's recording services stay in
    // force whichever test runs first.
    static const bool servicesInstalled = [this] {
      // The lambda runs once per process, in the first fixture constructed. Its viewer is a
      // temporary that is gone at the end of this statement.
      return Make()->Create(CViewerDlg::kTemplateId, nullptr) != FALSE;
    }();
    // The result is kept in the static, so a failed first Create shows up in every test and not
    // just in the one that happened to run first.
    EXPECT_TRUE(servicesInstalled);
    // After the first-run viewer is destroyed, both pointers refer to deleted objects and the
    // vectors may hold its events. Each test has to start from nothing.
    grid = nullptr;
    engine = nullptr;
    buttons.clear();
    status.clear();
    sliders.clear();
  }
  // The factory holds a pointer to this fixture, so it must be withdrawn before the fixture goes.
  ~ViewerTest() override { SetViewerGridFactory(nullptr); }

  // A viewer with no engine of its own (an instance without one) and the
  // scripted engine in its place.
  std::unique_ptr<CViewerDlg> Make(bool showTrackbar = false) {
    // All of the setup here comes before Create, which is left to the test, so a test can still
    // change the size or the embedding first.
    auto v = std::make_unique<CViewerDlg>();
    v->SetInstanceIndex(kMaxInstances - 1);
    // The geometry expected in the timer test follows from this 640 by 480 size.
    v->SetClientRect(0, 0, 640, 480);
    v->SetShowTrackbar(showTrackbar ? TRUE : FALSE);
    // Create refuses a viewer that is not embedded, as StartsOnlyEmbedded shows.
    v->SetEmbedded(1);
    v->SetWaitForPageLogin(TRUE);
    // A plain function pointer cannot capture, so the fixture travels as the context argument. The
    // status is kept as an int, and Pressed looks for the value 3.
    v->SetButtonStatusCallback(
        [](const char* n, ck::ButtonStatus s, void* ctx) {
          static_cast<ViewerTest*>(ctx)->buttons.push_back({n, static_cast<int>(s)});
        },
        this);
    // The seven strings are copied in the order date, time, event, speed, cue in, cue out and
    // state. None may be null, because each one becomes a std::string.
    v->SetStatusWndCallback(
        [](const char* d, const char* t, const char* e, const char* sp, const char* in, const char* out, const char* st,
           void* ctx) {
          static_cast<ViewerTest*>(ctx)->status.push_back({d, t, e, sp, in, out, st});
        },
        this);
    v->SetSliderPosCallback(
        [](const char* n, int p, void* ctx) {
          static_cast<ViewerTest*>(ctx)->sliders.push_back({n, p});
        },
        this);
    auto e = std::make_unique<CScriptedEngine>();
    // Take the raw pointer before the move, since e is empty afterwards. The viewer owns the
    // engine from then on.
    engine = e.get();
    v->SetEngine(std::move(e));
    // The viewer gets a pointer to a fixture member, which outlives any viewer held in a test
    // body.
    v->SetVolumeOut(&noVolume);
    return v;
  }
  // Counts the reports of status 3 for one button since the vector was last cleared. A result of 1
  // therefore also proves that the press was not reported twice.
  int Pressed(const std::string& name) const {
    int n = 0;
    for (const auto& b : buttons) n += b.first == name && b.second == 3 ? 1 : 0;
    return n;
  }

  ck::CMessageLoop loop;
  CVolumeOutMaster noVolume{nullptr};
  CTestGrid* grid = nullptr;
  CScriptedEngine* engine = nullptr;
  std::vector<std::pair<std::string, int>> buttons;
  std::vector<std::vector<std::string>> status;
  std::vector<std::pair<std::string, int>> sliders;
};

}  // namespace

TEST_F(ViewerTest, PlaybackOpenedWaitsForBothPhases) {
  auto v = Make();
  ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->objectName(), "Screen Window");
  EXPECT_EQ(grid->instance, kMaxInstances - 1);
  // Four open channels just fill a 2x2 view, which is layout 3.
  engine->open = 4;
  ck::SendMessage(v->Hwnd(), kPlaybackOpened, 0, 0);
  EXPECT_TRUE(engine->calls.empty()) << "the POS phase has not come";
  EXPECT_EQ(grid->cleared, 0);
  // wParam carries the phase. Phase 1 completes the pair, and the whole opening pass runs inside
  // this call.
  ck::SendMessage(v->Hwnd(), kPlaybackOpened, 1, 0);
  // The comparison covers the order as well: the layout is set before the channel is selected, and
  // nothing else is asked of the engine.
  const std::vector<std::string> want = {"SetLayout 3", "SelectChannel -1"};
  EXPECT_EQ(engine->calls, want);
  EXPECT_EQ(Pressed("BUTTON_VIEW2x2"), 1);
  EXPECT_EQ(grid->cleared, 1);
  EXPECT_EQ(v->Buttons().EnabledValue("BUTTON_PLAY"), 1) << "the enable pass for a loaded recording";
  EXPECT_TRUE(v->Buttons().Slider(kTimelineSlider)->enabled);
  // Phases outside 0 and 1 are nobody's.
  engine->calls.clear();
  ck::SendMessage(v->Hwnd(), kPlaybackOpened, 2, 0);
  ck::SendMessage(v->Hwnd(), kPlaybackOpened, static_cast<ck::WPARAM>(-1), 0);
  EXPECT_TRUE(engine->calls.empty());
}

TEST_F(ViewerTest, LayoutByOpenChannels) {
  // Layout n shows n-1 by n-1 panes, and the smallest one that holds the open channels is chosen.
  // The counts sit at the edges: 4 still fits layout 3 with its 2x2 panes, while 5 needs layout 4
  // with 3x3.
  const struct {
    int open, layout;
    const char* pressed;
  } cases[] = {{1, 2, "BUTTON_VIEW1x1"}, {2, 3, "BUTTON_VIEW2x2"},  {4, 3, "BUTTON_VIEW2x2"}, {5, 4, "BUTTON_VIEW3x3"},
               {9, 4, "BUTTON_VIEW3x3"}, {10, 5, "BUTTON_VIEW4x4"}, {16, 5, "BUTTON_VIEW4x4"}};
  auto v = Make();
  ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
  for (const auto& c : cases) {
    // The rule is checked twice, here as a plain function and below through the message that
    // applies it.
    EXPECT_EQ(CViewerDlg::LayoutForChannels(c.open), c.layout) << c.open;
    engine->open = c.open;
    engine->calls.clear();
    // Without clearing, the second 2x2 case would count the first one's press as well.
    buttons.clear();
    // Arming stands in for the other phase, so a single phase 0 message is enough to run the
    // opening pass.
    v->ArmPlaybackOpened();
    ck::SendMessage(v->Hwnd(), kPlaybackOpened, 0, 0);
    ASSERT_FALSE(engine->calls.empty()) << c.open;
    EXPECT_EQ(engine->calls[0], "SetLayout " + std::to_string(c.layout)) << c.open;
    EXPECT_EQ(v->BrowseLayout(), c.layout);
    EXPECT_EQ(Pressed(c.pressed), 1) << c.open;
  }
  // In search mode the layout stays; with nothing open nothing is selected
  // and the buttons go off.
  engine->playMode = 1;
  engine->calls.clear();
  v->ArmPlaybackOpened();
  ck::SendMessage(v->Hwnd(), kPlaybackOpened, 0, 0);
  EXPECT_EQ(engine->calls, std::vector<std::string>{"SelectChannel -1"});
  // Play mode is still 1 here. What changes against the step before is that SelectChannel
  // disappears too.
  engine->open = 0;
  engine->calls.clear();
  v->ArmPlaybackOpened();
  ck::SendMessage(v->Hwnd(), kPlaybackOpened, 0, 0);
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_EQ(v->Buttons().EnabledValue("BUTTON_PLAY"), 0);
  EXPECT_FALSE(v->Buttons().Slider(kTimelineSlider)->enabled);
}

TEST_F(ViewerTest, TimerZeroOnAMovedClock) {
  CQvManualClock clock;
  // The manual clock goes in before the viewer exists, so that the dialog's timer is started on
  // it.
  QvSetClock(&clock);
  auto v = Make(true);
  ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
  engine->open = 1;
  engine->playState = 2;
  engine->endTime = 10000;
  engine->playTime = 2500;
  engine->speed = 2.0f;
  // Playing time is added to this start: 22:59:59 plus 2500 ms gives 23:00:01 in the strip, with
  // the half second dropped and the carry running through to the hour.
  engine->begin = ck::CDateTime(2026, 12, 18, 22, 59, 59);
  loop.DispatchPending();
  EXPECT_TRUE(status.empty()) << "not due yet";
  // One full period makes the timer due exactly once, hence a single status entry.
  clock.Advance(CViewerDlg::kTickMs);
  loop.DispatchPending();
  ASSERT_EQ(status.size(), 1u);
  const std::vector<std::string> want = {"2026/12/18", "23:00:01", "", "2x", "", "", "PLAY"};
  EXPECT_EQ(status[0], want);
  ASSERT_FALSE(sliders.empty());
  // The slider runs from 0 to 1000 over the recording: 2500 of 10000 ms is a quarter, so 250.
  EXPECT_EQ(sliders.back(), std::make_pair(std::string(kTimelineSlider), 250));
  EXPECT_EQ(v->Trackbar(kTimelineSlider)->value(), 250) << "the trackbar mirrors the page's slider";
  EXPECT_EQ(v->Buttons().EnabledValue("BUTTON_PAUSE"), 1);
  // The timeline takes the control's bottom twentieth.
  EXPECT_EQ(v->Trackbar(kTimelineSlider)->geometry(), QRect(0, 456, 640, 24));
  EXPECT_EQ(grid->placed, QRect(0, 0, 640, 456));
  EXPECT_FALSE(v->Trackbar(kVolumeSlider)->isVisible());
  // While the user drags, the timeline stays where the drag put it.
  v->OnSliderRequest(kTimelineSlider, 5, 700);
  sliders.clear();
  clock.Advance(CViewerDlg::kTickMs);
  loop.DispatchPending();
  EXPECT_TRUE(sliders.empty());
  // The second strip proves that the tick did run, so the empty slider list means that the
  // position was held back.
  EXPECT_EQ(status.size(), 2u);
  // The viewer goes first, while the clock that its timer runs on is still in place. The clock is
  // a local, so its pointer must be withdrawn before the test returns.
  v.reset();
  QvSetClock(nullptr);
}

TEST_F(ViewerTest, ConnectionLostFromTheLocalSource) {
  clienttest::CRecordingUiServices ui;
  auto v = Make();
  ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
  CReplonApp& app = ReplonApp();
  // The entry is handed to the application by AddServer. The test keeps the pointer just to read
  // the login flag and does not delete it.
  auto* local = new ServerEntry;
  local->name = local->address = "localhost";
  local->remotePlayback = 0;
  local->loggedIn = 1;
  const int before = app.GetCurrentServerIndex();
  app.SetCurrentServerIndex(app.AddServer(local));
  // lParam 1 marks the end of the data, which counts as a loss whatever the number of open
  // channels.
  ck::SendMessage(v->Hwnd(), kConnectionLost, 0, 1);
  EXPECT_EQ(engine->calls, std::vector<std::string>{"CloseChannel -1"});
  EXPECT_EQ(local->loggedIn, 0);
  const std::vector<std::string> calls = ui.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("Fail to open file record database."), std::string::npos) << calls[0];
  EXPECT_EQ(grid->cleared, 0) << "only a lost recorder clears the grid";
  // Not logged in: closed and the buttons off, no box.
  v->Buttons().SetButtonEnabled("BUTTON_PLAY", 1);
  // The first message already cleared the login, and the engine reports no open channels, so this
  // is a loss without a login. The box count stays at 1.
  ck::SendMessage(v->Hwnd(), kConnectionLost, 0, 0);
  EXPECT_EQ(ui.Calls().size(), 1u);
  EXPECT_EQ(v->Buttons().EnabledValue("BUTTON_PLAY"), 0);
  // The selected server is shared by the whole process, so later tests need the earlier choice
  // back.
  app.SetCurrentServerIndex(before);
}

// 1128 is also how the engine tells of a seek its source refused (lParam
// 0, the channel still open): that must not end the login. A failed file
// query (0, 0, every channel closed) and the end of the data do.
TEST_F(ViewerTest, ARefusedSeekIsNoLostConnection) {
  CReplonApp& app = ReplonApp();
  const int before = app.GetCurrentServerIndex();
  auto* local = new ServerEntry;
  local->name = local->address = "localhost";
  local->remotePlayback = 0;
  app.SetCurrentServerIndex(app.AddServer(local));
  // lParam 0 is a loss only when no channel is open. In the second row 4 channels are open and
  // lParam is 0, so the login stays; in the third nothing is open, so it ends.
  const struct {
    const char* what;
    int open;
    ck::WPARAM channel;
    ck::LPARAM endOfData;
    bool lost;
  } cases[] = {
      {"seek refused on channel 0", 2, 0, 0, false},
      {"seek refused on channel 3", 4, 3, 0, false},
      {"file query failed", 0, 0, 0, true},
      {"end of data", 2, 1, 1, true},
  };
  for (const auto& c : cases) {
    // A new recorder for each case starts the box count at zero. Being declared before the viewer,
    // it also outlives it.
    clienttest::CRecordingUiServices ui;
    auto v = Make();
    ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
    // One server entry serves all the cases and a lost connection clears its login, so the flag is
    // set again each time.
    local->loggedIn = 1;
    engine->open = c.open;
    v->Buttons().SetButtonEnabled("BUTTON_PLAY", 1);
    ck::SendMessage(v->Hwnd(), kConnectionLost, c.channel, c.endOfData);
    EXPECT_EQ(local->loggedIn, c.lost ? 0 : 1) << c.what;
    EXPECT_EQ(ui.Calls().size(), c.lost ? 1u : 0u) << c.what;
    EXPECT_EQ(engine->calls, c.lost ? std::vector<std::string>{"CloseChannel -1"} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(v->Buttons().EnabledValue("BUTTON_PLAY"), c.lost ? 0 : 1) << c.what;
  }
  app.SetCurrentServerIndex(before);
}

// The engine may have told the end of what played (a range played out, a
// recorder gone) just before the user opened files in its place: that end
// is still queued when the files are open and must not close them. An end
// told after the open closes as ever.
TEST_F(ViewerTest, AnEndToldBeforeFilesOpenLeavesThem) {
  CReplonApp& app = ReplonApp();
  const int before = app.GetCurrentServerIndex();
  auto* local = new ServerEntry;
  local->name = local->address = "localhost";
  local->remotePlayback = 0;
  local->loggedIn = 1;
  app.SetCurrentServerIndex(app.AddServer(local));
  clienttest::CTempFolder folder("viewer-stale-end");
  const std::string clip = folder.Path() + "/clip.264";
  FILE* f = fopen(clip.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("H264 a clip", f);
  fclose(f);
  clienttest::CRecordingUiServices ui;
  auto v = Make();
  ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
  engine->open = 1;
  // Posted and not sent: the notice has to stay in the queue until files have been opened over it.
  ASSERT_TRUE(ck::PostMessage(v->Hwnd(), kConnectionLost, 0, 1));
  // The answers are queued beforehand because OnOpenFile asks for its files while it runs.
  ui.AnswerFileDialog(clip);
  ui.AnswerFileDialog("");
  v->OnOpenFile();
  // Drops the calls made by the opening itself, so that anything found below comes from the stale
  // notice.
  engine->calls.clear();
  loop.DispatchPending();
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(engine->calls.empty()) << engine->calls.front();
  EXPECT_EQ(local->loggedIn, 1);
  EXPECT_EQ(v->Buttons().EnabledValue("BUTTON_PLAY"), 1);

  // The same message with the same parameters now closes everything. The one difference is that it
  // was posted after the files were opened.
  ASSERT_TRUE(ck::PostMessage(v->Hwnd(), kConnectionLost, 0, 1));
  loop.DispatchPending();
  EXPECT_EQ(engine->calls, std::vector<std::string>{"CloseChannel -1"});
  EXPECT_EQ(local->loggedIn, 0);
  EXPECT_EQ(v->Buttons().EnabledValue("BUTTON_PLAY"), 0);
  app.SetCurrentServerIndex(before);
}

TEST_F(ViewerTest, FisheyeNoticesAndEventDisplay) {
  auto v = Make();
  ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
  engine->fisheye = true;
  // Lens modes 0-2 start the PTZ view again at that mounting position;
  // any other mode puts the kept settings back and clears the flag.
  const struct {
    int lens;
    std::vector<std::string> calls;
    int flag;
  } lenses[] = {
      {0, {"ResetFisheyePtz 3", "SetFisheyeCameraPosition 3 0"}, 1}, {3, {"ApplyFisheyeSettings 3"}, 0},
      {2, {"ResetFisheyePtz 3", "SetFisheyeCameraPosition 3 2"}, 1}, {-1, {"ApplyFisheyeSettings 3"}, 0},
      {1, {"ResetFisheyePtz 3", "SetFisheyeCameraPosition 3 1"}, 1}, {7, {"ApplyFisheyeSettings 3"}, 0},
  };
  for (const auto& c : lenses) {
    SCOPED_TRACE(c.lens);
    engine->calls.clear();
    // wParam carries a heap int whose ownership passes to the handler, and lParam is the channel.
    // The test must not delete the int or send the same one twice.
    ck::SendMessage(v->Hwnd(), kFisheye, reinterpret_cast<ck::WPARAM>(new int(c.lens)), static_cast<ck::LPARAM>(3));
    EXPECT_EQ(engine->calls, c.calls);
    EXPECT_EQ(v->FisheyeFlag(3), c.flag);
  }
  // Channels the viewer does not have: ignored, the int still freed.
  engine->calls.clear();
  ck::SendMessage(v->Hwnd(), kFisheye, reinterpret_cast<ck::WPARAM>(new int(1)), static_cast<ck::LPARAM>(65));
  ck::SendMessage(v->Hwnd(), kFisheye, reinterpret_cast<ck::WPARAM>(new int(0)), static_cast<ck::LPARAM>(-1));
  // A notice without an int is ignored too, even though channel 2 is a valid one.
  ck::SendMessage(v->Hwnd(), kFisheye, 0, static_cast<ck::LPARAM>(2));
  EXPECT_TRUE(engine->calls.empty());
  // The timeline and event grid's messages.
  EXPECT_EQ(ck::SendMessage(v->Hwnd(), kMsgShowEventFlag, 4, 0), 0);
  ck::SendMessage(v->Hwnd(), kMsgSetShowEvent, 4, 1);
  // wParam picks the event and lParam is its new colour. Event 6 is the highest index that works,
  // as the query for 7 below shows.
  ck::SendMessage(v->Hwnd(), kMsgSetEventColour, 6, 0x00FF00);
  EXPECT_EQ(ck::SendMessage(v->Hwnd(), kMsgShowEventFlag, 4, 0), 1);
  // The answer is a pointer packed into the message result, so it is checked for null before it is
  // read.
  const auto* colour = reinterpret_cast<const DWORD*>(ck::SendMessage(v->Hwnd(), kMsgEventColour, 6, 0));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(*colour, 0x00FF00u);
  // Event 0 still has its starting colour, so changing event 6 touched no other entry checked
  // here.
  EXPECT_EQ(*reinterpret_cast<const DWORD*>(ck::SendMessage(v->Hwnd(), kMsgEventColour, 0, 0)), 255u);
  // Past the last event the result is 0, a null pointer, so a caller has to test it before reading
  // through it.
  EXPECT_EQ(ck::SendMessage(v->Hwnd(), kMsgEventColour, 7, 0), 0);
}

TEST_F(ViewerTest, EscapeAndEnterNeverClose) {
  auto v = Make();
  ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
  QDialog* w = v->Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Playback");
  ASSERT_TRUE(w->isVisible());
  // A QDialog rejects itself on Escape by default, and Return or Enter can press a default button.
  // Qt has separate codes for the two Enter keys, so both are tried.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(w, key);
    // A plain QWidget ignores key presses and Qt passes them on to its parent, so keys typed over
    // the grid can reach the dialog as well.
    QTest::keyClick(grid, key);
    EXPECT_TRUE(w->isVisible()) << key;
  }
}

TEST_F(ViewerTest, TheWindowTakesTheControlsSizeAndItsGridFitsIt) {
  const struct {
    int width, height;
    bool trackbar;
  } cases[] = {{1500, 950, false}, {1500, 950, true}, {320, 240, true}, {800, 600, false}};
  for (const auto& c : cases) {
    auto v = Make(c.trackbar);
    // Replaces the size given by Make, and has to come before Create, which builds the window from
    // it.
    v->SetClientRect(0, 0, c.width, c.height);
    ASSERT_TRUE(v->Create(CViewerDlg::kTemplateId, nullptr));
    QDialog* w = v->Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(c.width, c.height)) << c.width << "x" << c.height;
    ASSERT_NE(grid, nullptr);
    // The grid may be shorter than the window when the trackbar is shown, but it must not reach
    // past an edge. The next check asks for the full width either way.
    EXPECT_TRUE(w->rect().contains(grid->placed)) << c.width << "x" << c.height;
    EXPECT_EQ(grid->placed.width(), c.width);
  }
}

TEST_F(ViewerTest, StartsOnlyEmbedded) {
  clienttest::CRecordingUiServices ui;
  auto v = Make();
  // Undoes the setting from Make, so Create has to fail with one message box and leave no window
  // behind.
  v->SetEmbedded(0);
  EXPECT_FALSE(v->Create(CViewerDlg::kTemplateId, nullptr));
  const std::vector<std::string> calls = ui.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("Missing or corrupted resource files."), std::string::npos) << calls[0];
  EXPECT_EQ(v->Window(), nullptr);
  auto other = Make();
  // A refused template does not use up the viewer: the next Create with the right one succeeds,
  // and only the one after that is turned down.
  EXPECT_FALSE(other->Create(102, nullptr)) << "only the child template";
  ASSERT_TRUE(other->Create(CViewerDlg::kTemplateId, nullptr));
  EXPECT_FALSE(other->Create(CViewerDlg::kTemplateId, nullptr)) << "once";
  EXPECT_EQ(other->SearchPictureIndex(), 5);
}

TEST_F(ViewerTest, BackupMediumBeforeAnySettings) {
  InstanceSwitches* first = GetInstanceSwitches(0);
  ASSERT_NE(first, nullptr);
  // The switches are a table shared by the process, so the whole entry is copied and put back at
  // the end.
  const InstanceSwitches saved = *first;
  // The first switch that is on wins, in the order CD, DVD, hard disk. With 0, 1, 1 the DVD gives
  // medium 1, and with none on the hard disk's 2 is the fallback.
  const struct { int cd, dvd, hardDisk, medium; } cases[] = {{0, 0, 0, 2}, {1, 1, 1, 0}, {0, 1, 1, 1}, {0, 0, 1, 2}};
  for (const auto& c : cases) {
    first->backupCd = c.cd;
    first->backupDvd = c.dvd;
    first->backupHardDisk = c.hardDisk;
    // The medium is settled by the constructor alone, so each case needs a new viewer made after
    // the switches are set.
    CViewerDlg v;
    EXPECT_EQ(v.Settings()->Values().mediaType, c.medium) << c.cd << c.dvd << c.hardDisk;
  }
  *first = saved;
}

// Through the control's scripting bridge: what the page hears and what its
// slider calls do, with the scripted engine in the instance's place.
TEST_F(ViewerTest, EventsOnTheBridge) {
  std::string error;
  std::unique_ptr<IScriptControl> made = CreateReplonControl("REPLON.ReplonCtrl.1", error);
  ASSERT_TRUE(made) << error;
  // Ownership moves from the interface pointer to one of the concrete class. The cast is unchecked
  // and relies on this name creating a CReplonCtrl.
  std::unique_ptr<CReplonCtrl> c(static_cast<CReplonCtrl*>(made.release()));
  std::vector<std::pair<std::string, std::vector<CtlValue>>> fired;
  c->SetEventSink(
      [](int, const char* name, const std::vector<CtlValue>& args, void* ctx) {
        static_cast<std::vector<std::pair<std::string, std::vector<CtlValue>>>*>(ctx)->push_back({name, args});
      },
      &fired);
  c->SetObjectParam("LoginFromParam", "0");
  c->SetObjectParam("IP", "0.0.0.0");
  CViewerDlg* v = c->Viewer();
  auto scripted = std::make_unique<CScriptedEngine>();
  CScriptedEngine* e = scripted.get();
  // The engine is exchanged before the control window is created, so the control never runs its
  // window with another one.
  v->SetEngine(std::move(scripted));
  v->SetVolumeOut(&noVolume);
  ASSERT_EQ(c->CreateControlWindow(640, 480), 0);
  // Gathers the statuses reported for one button in the order they came: argument 0 is the name
  // and argument 1 the status number.
  const auto buttonEvents = [&](const std::string& name) {
    std::vector<int> s;
    for (const auto& f : fired)
      if (f.first == "ButtonStatusChanged" && f.second[0].s == name) s.push_back(static_cast<int>(f.second[1].n));
    return s;
  };
  v->Buttons().SetButtonEnabled("BUTTON_BACKUP", 1);
  // Setting the same state again must not reach the page, so one event is expected for the two
  // calls.
  v->Buttons().SetButtonEnabled("BUTTON_BACKUP", 1);
  EXPECT_EQ(buttonEvents("BUTTON_BACKUP"), std::vector<int>{1});
  // Layout 5 is the 4x4 view. Its button goes to 2 and then to the pressed state 3, while the 1x1
  // button stops at 2.
  v->Buttons().UpdateViewButtons(5);
  EXPECT_EQ(buttonEvents("BUTTON_VIEW4x4"), (std::vector<int>{2, 3}));
  EXPECT_EQ(buttonEvents("BUTTON_VIEW1x1"), std::vector<int>{2});

  // The page drags a stopped recording's timeline and drops it.
  e->open = 1;
  e->endTime = 20000;
  // The recording is stopped, so the first drag starts it and pauses it at once without seeking.
  // The second drag seeks without waiting and the drop seeks with waiting. Position 300 of 1000 in
  // 20000 ms is 6000.
  c->DragToPosition(kTimelineSlider, 100);
  c->DragToPosition(kTimelineSlider, 300);
  c->SeekToPosition(kTimelineSlider, 300);
  const std::vector<std::string> calls = {"Play -1 1", "Pause -1", "Seek 6000 0", "Seek 6000 1"};
  EXPECT_EQ(e->calls, calls);
  c->SeekToPosition("TRACKBAR_SPEED", 5);
  c->DragToPosition(kTimelineSlider, -3);
  EXPECT_EQ(e->calls, calls) << "unknown names and positions out of range";

  // The status strip on the timer's tick, as the page reads it.
  e->playState = 2;
  e->speed = 0.5f;
  // 5000 of 20000 ms puts the slider at 250, and five seconds after 05:06:07 is 05:06:12.
  e->playTime = 5000;
  e->begin = ck::CDateTime(2026, 3, 4, 5, 6, 7);
  fired.clear();
  // Sending the timer message by hand gives exactly one tick without moving any clock.
  ck::SendMessage(v->Hwnd(), ck::WM_TIMER, CViewerDlg::kTickTimer, 0);
  std::vector<std::string> strip;
  for (const auto& f : fired) {
    if (f.first != "StatusWndChanged") continue;
    for (const CtlValue& a : f.second) strip.push_back(a.s);
  }
  EXPECT_EQ(strip, (std::vector<std::string>{"2026/03/04", "05:06:12", "", "1/2x", "", "", "PLAY"}));
  bool slid = false;
  for (const auto& f : fired) slid |= f.first == "UpdateSliderPos" && f.second[1].n == 250;
  EXPECT_TRUE(slid);
  // Called while the vector behind the event sink still exists: fired is declared after c and is
  // therefore destroyed before it.
  c->LeavePage();
}
