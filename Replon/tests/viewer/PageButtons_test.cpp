// The page's buttons, sliders and status strip as the viewer sends them:
// the enabled cache, the view buttons, the tick's rules with an export
// running, the timeline's drag and drop against the engine, the status
// texts and the speed text, the rights of the enable pass, the master
// volume over a mixer, and requests the viewer ignores.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Replon/app/VolumeOutMaster.h"
#include "Replon/viewer/PageButtons.h"
#include "Replon/viewer/StatusWnd.h"
#include "ViewerFakes.h"
#include "clientkit/platform/MessageBus.h"

using namespace replon;
using viewertest::CFakeMixer;
using viewertest::CScriptedEngine;

namespace {

// Each test gets a new fixture, so the cache of enabled values and both event lists start empty.
// The sinks append in call order and keep repeats, which lets a test check the order of what was
// sent and also that nothing was sent.
struct PageButtonsTest : ::testing::Test {
  PageButtonsTest() {
    // Statuses are stored as plain numbers: 0 is disabled, 1 enabled, 2 released and 3 pressed.
    // Enabling and checking a button share this one list.
    buttons.SetButtonSink([this](const std::string& n, clientkit::ButtonStatus s) {
      events.push_back({n, static_cast<int>(s)});
    });
    buttons.SetSliderSink([this](const std::string& n, int p) { sliders.push_back({n, p}); });
  }
  // The last status each button was sent on the tick.
  std::map<std::string, int> Last() const {
    std::map<std::string, int> m;
    for (const auto& e : events) m[e.first] = e.second;
    return m;
  }

  CPageButtons buttons;
  CScriptedEngine engine;
  std::vector<std::pair<std::string, int>> events;
  std::vector<std::pair<std::string, int>> sliders;
};

// Buttons that the export test expects to be off while an export runs. The three that stay usable,
// post-process, save image and print, are left out on purpose, because that test checks them
// separately.
const char* const kTransportAndTools[] = {
    "BUTTON_PLAY",         "BUTTON_PAUSE",        "BUTTON_STOP",     "BUTTON_REVERSE_PLAY", "BUTTON_STEPFORWARD",
    "BUTTON_STEPBACKWARD", "BUTTON_NEXT",         "BUTTON_PREVIOUS", "BUTTON_SPEEDUP",      "BUTTON_SPEEDDOWN",
    "BUTTON_ZOOMOUT",      "BUTTON_ZOOMIN",       "BUTTON_CUEIN",    "BUTTON_CUEOUT",       "BUTTON_DATETIME_SEARCH",
    "BUTTON_SETTING",      "BUTTON_REMOTE_SERVER"};

}  // namespace

// SetButtonEnabled goes through a cache and SetButtonChecked does not, so repeats of the first are
// dropped and repeats of the second all reach the page.
TEST_F(PageButtonsTest, EnabledValuesAreSentOnceCheckedEveryTime) {
  buttons.SetButtonEnabled("BUTTON_PLAY", 0);
  EXPECT_TRUE(events.empty()) << "a name never sent counts as disabled";
  buttons.SetButtonEnabled("BUTTON_PLAY", 1);
  buttons.SetButtonEnabled("BUTTON_PLAY", 1);
  // The cache compares the value as passed, not as sent: 7 differs from the cached 1, so a second
  // 1 goes out.
  buttons.SetButtonEnabled("BUTTON_PLAY", 7);  // another enabled value: sent as 1
  buttons.SetButtonEnabled("BUTTON_PLAY", 0);
  buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 1);
  buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 1);
  buttons.SetButtonChecked("BUTTON_BROWSE_MODE", 2);
  // Five enable calls on the play button give three events: the first 0 and the repeated 1 are
  // dropped. Three check calls give three events: 1 is sent as 3 (pressed) each time, and 2 counts
  // as not checked and is sent as 2 (released).
  const std::vector<std::pair<std::string, int>> want = {{"BUTTON_PLAY", 1},        {"BUTTON_PLAY", 1},
                                                         {"BUTTON_PLAY", 0},        {"BUTTON_BROWSE_MODE", 3},
                                                         {"BUTTON_BROWSE_MODE", 3}, {"BUTTON_BROWSE_MODE", 2}};
  EXPECT_EQ(events, want);
  // Without the page's callback nothing is cached either: the page hears
  // the value once it listens.
  CPageButtons quiet;
  // This object has no button sink, so the value must not be remembered. If it were, a later call
  // with the same value would be dropped as a repeat and the page would never hear it.
  quiet.SetButtonEnabled("BUTTON_STOP", 1);
  EXPECT_EQ(quiet.EnabledValue("BUTTON_STOP"), 0);
}

// An update releases all five view buttons in a fixed order and then presses at most one, so no
// two stay pressed. Layout 3 gives five 2s and then a 3 for the 2x2 button; layouts 0, 6 and -1
// give the five releases alone.
TEST_F(PageButtonsTest, ViewButtonsByLayout) {
  const struct {
    int layout;
    const char* pressed;  // null: all released
  } cases[] = {{1, "BUTTON_VIEW_ACTUAL"}, {2, "BUTTON_VIEW1x1"}, {3, "BUTTON_VIEW2x2"}, {4, "BUTTON_VIEW3x3"},
               {5, "BUTTON_VIEW4x4"},     {0, nullptr},          {6, nullptr},          {-1, nullptr}};
  for (const auto& c : cases) {
    events.clear();
    buttons.UpdateViewButtons(c.layout);
    std::vector<std::pair<std::string, int>> want = {{"BUTTON_VIEW1x1", 2},
                                                     {"BUTTON_VIEW2x2", 2},
                                                     {"BUTTON_VIEW3x3", 2},
                                                     {"BUTTON_VIEW4x4", 2},
                                                     {"BUTTON_VIEW_ACTUAL", 2}};
    if (c.pressed) want.push_back({c.pressed, 3});
    EXPECT_EQ(events, want) << c.layout;
  }
}

// The first tick fills the cache for normal play, and the second must send just the differences
// that the export makes.
TEST_F(PageButtonsTest, AnExportDisablesAllButThreeOnTheNextTick) {
  engine.open = 1;
  engine.playState = 2;
  buttons.TickButtons(engine, nullptr);
  // EnabledValue gives 0 or 1, so the sum is the number of listed buttons that are on.
  // BUTTON_PLAY, for one, is off while playing forward and adds nothing.
  int wasOn = 0;
  for (const char* name : kTransportAndTools) wasOn += buttons.EnabledValue(name);
  // Guards the checks below: had the first tick enabled hardly anything, finding it all disabled
  // afterwards would prove nothing.
  ASSERT_GT(wasOn, 10);
  engine.exporting = true;
  events.clear();
  buttons.TickButtons(engine, nullptr);
  for (const char* name : kTransportAndTools) EXPECT_EQ(buttons.EnabledValue(name), 0) << name;
  for (const char* name : {"BUTTON_POSTPROCESS", "BUTTON_SAVEIMAGE", "BUTTON_PRINT"})
    EXPECT_EQ(buttons.EnabledValue(name), 1) << name;
  // Each listed button that was on sends one event. The three that stay on must have been on
  // before the export too, otherwise they would add events and the count would not match.
  EXPECT_EQ(static_cast<int>(events.size()), wasOn) << "only the changes";
  // No open channel: the tick sends nothing.
  engine.open = 0;
  // With the export over, a tick on an open recording would turn buttons back on, so the silence
  // below can come only from having no open channel.
  engine.exporting = false;
  events.clear();
  buttons.TickButtons(engine, nullptr);
  EXPECT_TRUE(events.empty());
}

// Play state 0 is stopped, 1 paused and 2 playing. Each row names just the buttons its rule
// decides; the others are not checked.
TEST_F(PageButtonsTest, TickRules) {
  // Only element 0 is set, the rest are zero. The last row can therefore pass only if a selected
  // channel out of range falls back to channel 0.
  const int fisheyeOn[kViewerFisheyeFlags] = {1};
  const struct {
    const char* what;
    int state;
    bool reverse, fast, gap, fisheye;
    const int* flags;
    std::map<std::string, int> want;
  } cases[] = {
      {"playing forward",
       2,
       false,
       false,
       false,
       false,
       nullptr,
       {{"BUTTON_PLAY", 0}, {"BUTTON_REVERSE_PLAY", 1}, {"BUTTON_PAUSE", 1}, {"BUTTON_CUEIN", 1}}},
      {"playing backward",
       2,
       true,
       false,
       false,
       false,
       nullptr,
       {{"BUTTON_PLAY", 1}, {"BUTTON_REVERSE_PLAY", 0}, {"BUTTON_STOP", 1}}},
      {"stopped",
       0,
       false,
       false,
       false,
       false,
       nullptr,
       {{"BUTTON_PAUSE", 0}, {"BUTTON_STOP", 0}, {"BUTTON_NEXT", 0}, {"BUTTON_ZOOMIN", 0}}},
      {"fast search",
       1,
       false,
       true,
       false,
       false,
       nullptr,
       {{"BUTTON_PLAY", 0}, {"BUTTON_STEPFORWARD", 0}, {"BUTTON_SETTING", 0}, {"BUTTON_PRINT", 1}}},
      {"in a gap",
       1,
       false,
       false,
       true,
       false,
       nullptr,
       {{"BUTTON_CUEIN", 0}, {"BUTTON_CUEOUT", 0}, {"BUTTON_SAVEIMAGE", 0}, {"BUTTON_STEPFORWARD", 1}}},
      {"de-warped, not the viewer's fisheye", 1, false, false, false, true, nullptr, {{"BUTTON_ZOOMIN", 0}}},
      {"de-warped fisheye", 1, false, false, false, true, fisheyeOn, {{"BUTTON_ZOOMIN", 1}, {"BUTTON_ZOOMOUT", 1}}},
  };
  for (const auto& c : cases) {
    CPageButtons b;
    std::map<std::string, int> last;
    // A sink has to be set even though the checks read EnabledValue, because without one the cache
    // is never filled and every button would read 0.
    b.SetButtonSink([&](const std::string& n, clientkit::ButtonStatus s) { last[n] = static_cast<int>(s); });
    // The engine is shared by the rows, so every field a row depends on is set again here and
    // nothing carries over from the row before.
    engine.open = 1;
    engine.playState = c.state;
    engine.reverse = c.reverse;
    engine.fastSearch = c.fast;
    engine.gap = c.gap;
    engine.fisheye = c.fisheye;
    engine.selected = 99;  // outside 0-63: channel 0's flags count
    b.TickButtons(engine, c.flags);
    for (const auto& w : c.want) EXPECT_EQ(b.EnabledValue(w.first), w.second) << c.what << ": " << w.first;
  }
}

// A position is a thousandth of the recording's length: with an end time of 60000, position 250
// seeks to 250 * 60000 / 1000 = 15000. The play state before the drag decides whether playback
// resumes after the drop.
TEST_F(PageButtonsTest, TimelineDragAndDrop) {
  engine.open = 1;
  engine.endTime = 60000;
  const struct {
    const char* what;
    int state;
    // Code 5 is a drag in progress and code 4 the drop. In the first row the opening drag at 100
    // only plays and pauses, the repeat at 100 does nothing, and the move to 250 seeks with a last
    // argument of 0. The drop seeks to the same place again, this time with 1.
    std::vector<std::pair<int, int>> requests;  // code, position
    std::vector<std::string> calls;
  } cases[] = {
      {"stopped: plays, pauses, seeks while dragging, stays paused",
       0,
       {{5, 100}, {5, 100}, {5, 250}, {4, 250}},
       {"Play -1 1", "Pause -1", "Seek 15000 0", "Seek 15000 1"}},
      {"playing: resumes on channel 0", 2, {{5, 500}, {4, 600}}, {"Pause -1", "Seek 36000 1", "Play 0 1"}},
      {"a drop at the last position still seeks and waits", 1, {{5, 999}, {4, 999}}, {"Pause -1", "Seek 59940 1"}},
      {"a drop without a drag", 2, {{4, 1000}}, {"Seek 60000 1"}},
  };
  for (const auto& c : cases) {
    // New buttons for each row, so a drag begun in one row cannot affect the next. The call log on
    // the shared engine is cleared for the same reason.
    CPageButtons b;
    engine.calls.clear();
    engine.playState = c.state;
    for (const auto& r : c.requests) b.OnSliderRequest(&engine, kTimelineSlider, r.first, r.second);
    EXPECT_EQ(engine.calls, c.calls) << c.what;
    EXPECT_FALSE(b.Dragging()) << c.what;
  }
}

// Play time becomes a position from 0 to 1000, rounded to the nearest: 1499 of 3000 is 499.67 and
// gives 500, and 2999 gives 1000. A zero length has to be caught first, since it would be the
// divisor.
TEST_F(PageButtonsTest, TimelineFollowsThePlayTime) {
  engine.endTime = 0;
  buttons.SetTimelineFromPlayTime(engine, 5000);
  EXPECT_TRUE(sliders.empty()) << "a length of 0 never moves it";
  engine.endTime = 3000;
  for (const auto& c : std::vector<std::pair<int, int>>{{1000, 333}, {1499, 500}, {2999, 1000}, {0, 0}})
    buttons.SetTimelineFromPlayTime(engine, c.first);
  const std::vector<std::pair<std::string, int>> want = {
      {kTimelineSlider, 333}, {kTimelineSlider, 500}, {kTimelineSlider, 1000}, {kTimelineSlider, 0}};
  EXPECT_EQ(sliders, want);
  EXPECT_EQ(buttons.Slider(kTimelineSlider)->position, 0);
}

// Each request up to the first check breaks one rule while the engine could seek: an unknown
// slider, a name in the wrong case (names are case-sensitive), or a position outside 0 to 1000. A
// rejected drag must not leave the drag state set either.
TEST_F(PageButtonsTest, RequestsTheViewerIgnores) {
  engine.open = 1;
  engine.endTime = 60000;
  buttons.OnSliderRequest(&engine, "TRACKBAR_SPEED", 4, 10);
  buttons.OnSliderRequest(&engine, "trackbar_timeline", 4, 10);
  buttons.OnSliderRequest(&engine, kTimelineSlider, 4, -1);
  buttons.OnSliderRequest(&engine, kTimelineSlider, 5, 1001);
  buttons.OnSliderRequest(&engine, kTimelineSlider, 4, 32767);
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_FALSE(buttons.Dragging());
  // No recording: nothing to seek in, with or without an engine.
  engine.open = 0;
  buttons.OnSliderRequest(&engine, kTimelineSlider, 5, 10);
  buttons.OnSliderRequest(&engine, kTimelineSlider, 4, 10);
  buttons.OnSliderRequest(nullptr, kTimelineSlider, 4, 10);
  EXPECT_TRUE(engine.calls.empty());
  // Unknown sliders raise nothing.
  buttons.SetSliderPos("TRACKBAR_SPEED", 3);
  buttons.EnableSlider("TRACKBAR_SPEED", 1);
  buttons.SetSliderRange("TRACKBAR_SPEED", 0, 9);
  EXPECT_TRUE(sliders.empty());
  EXPECT_TRUE(events.empty());
  // Slider returns null for a name it does not know, so callers with an arbitrary name must check
  // before using the result.
  EXPECT_EQ(buttons.Slider("TRACKBAR_SPEED"), nullptr);
}

// Enabling a slider reports through the button sink under that slider's button name, while setting
// its position sends no button event.
TEST_F(PageButtonsTest, SlidersReportTheirButtons) {
  buttons.SetSliderPos(kTimelineSlider, 700);
  buttons.EnableSlider(kTimelineSlider, 0);
  EXPECT_EQ(buttons.Slider(kTimelineSlider)->position, 0) << "disabling moves it to 0";
  EXPECT_FALSE(buttons.Slider(kTimelineSlider)->enabled);
  buttons.EnableSlider(kTimelineSlider, 0);
  buttons.EnableSlider(kVolumeSlider, 1);
  // This differs from SetButtonEnabled, which sends any nonzero value as enabled: here 2 is sent
  // as 0.
  buttons.EnableSlider(kVolumeSlider, 2);  // only 1 counts as enabled
  const std::vector<std::pair<std::string, int>> want = {
      {"BUTTON_SEEK", 0}, {"BUTTON_SEEK", 0}, {"BUTTON_VOLUME", 1}, {"BUTTON_VOLUME", 0}};
  EXPECT_EQ(events, want) << "no cache for the sliders' buttons";
}

// Play time and cue marks are milliseconds from the recording's begin. 61500 after 10:00:00 shows
// as 10:01:01 with the half second dropped, and a cue-out of 3600000 shows as 11:00:00.
TEST_F(PageButtonsTest, StatusTexts) {
  engine.begin = clientkit::CDateTime(2026, 12, 18, 10, 0, 0);
  engine.open = 2;
  engine.playTime = 61500;
  engine.playState = 2;
  engine.speed = 0.5f;
  engine.cueIn = 1000;
  const clientkit::CDateTime now(2027, 1, 2, 3, 4, 5);
  StatusTexts t = CPageButtons::BuildStatus(&engine, now);
  EXPECT_EQ(t.date, "2026/12/18");
  EXPECT_EQ(t.time, "10:01:01");
  EXPECT_EQ(t.elapse, "");
  EXPECT_EQ(t.speed, "1/2x");
  EXPECT_EQ(t.cueIn, "IN :10:00:01");
  EXPECT_EQ(t.cueOut, "");
  EXPECT_EQ(t.state, "PLAY");
  engine.cueOut = 3600000;
  engine.playState = 1;
  engine.fastSearch = true;
  t = CPageButtons::BuildStatus(&engine, now);
  EXPECT_EQ(t.cueOut, "OUT:11:00:00");
  EXPECT_EQ(t.speed, "") << "a fast search shows no speed";
  EXPECT_EQ(t.state, "PAUSE");
  // No open channel: today's date alone.
  engine.open = 0;
  engine.playState = 0;
  t = CPageButtons::BuildStatus(&engine, now);
  EXPECT_EQ(t.date, "2027/01/02");
  // The cue marks and play time are still set in the engine here, so the blanks come from having
  // no open channel. Joining the texts checks all four at once.
  EXPECT_EQ(t.time + t.speed + t.cueIn + t.cueOut, "");
  EXPECT_EQ(t.state, "STOP");
  EXPECT_EQ(CPageButtons::BuildStatus(nullptr, now).state, "STOP");
  // Every channel closed under a playing engine (the recorder was lost).
  engine.playState = 2;
  EXPECT_EQ(CPageButtons::BuildStatus(&engine, now).state, "STOP");
}

// Times are milliseconds from 10:00, so a listed end of 420000 is 10:07. With now three minutes
// after the end, at 10:13, that is exactly six minutes back and still counts as newest; an hour
// after the end it is a gap with no notice. A list that stops one second before the range's end is
// taken as complete.
TEST_F(PageButtonsTest, WhyARecordersRangeShowsNoPicture) {
  // Range 10:00-10:10; the newest minutes are those within six minutes
  // of now.
  const clientkit::CDateTime end(2026, 12, 18, 10, 10, 0);
  const struct {
    const char* what;
    int open, listedEnd, playTime;
    int minutesAfterEnd;  // now
    const char* notice;
    // At 419200 playback is 800 ms short of the listed end, so comparing times would not show that
    // it got there; this flag does.
    bool atDataEnd;  // held at its last picture
  } cases[] = {
      {"nothing listed, long ago", 0, 0, 0, 60, "No recording", false},
      {"nothing listed, the newest minutes", 0, 0, 0, 3, "Still being recorded", false},
      {"nothing listed, the range ends ahead", 0, 0, 0, -30, "Still being recorded", false},
      {"all listed", 1, 600000, 600000, 3, "", false},
      {"a second short: the last picture", 1, 599000, 599000, 3, "", false},
      {"listed to 10:07, playing before it", 1, 420000, 300000, 3, "", false},
      {"listed to 10:07, played to it", 1, 420000, 420000, 3, "Still being recorded", false},
      {"listed to 10:07 long ago: a gap", 1, 420000, 420000, 60, "", false},
      {"listed to 10:07, held at its last picture", 1, 420000, 419200, 3, "Still being recorded", true},
      {"held at the last picture long ago: a gap", 1, 420000, 419200, 60, "", true},
  };
  engine.endTime = 600000;
  for (const auto& c : cases) {
    engine.open = c.open;
    engine.listedEnd = c.listedEnd;
    engine.playTime = c.playTime;
    engine.atDataEnd = c.atDataEnd;
    // A negative number puts now before the range's end: -30 gives 09:40.
    const clientkit::CDateTime now = end + CDateTimeSpan(0, 0, c.minutesAfterEnd, 0);
    EXPECT_EQ(CPageButtons::RangeNotice(engine, end, now), c.notice) << c.what;
  }
}

// Only powers of two from 1/16 to 16 have a text. They are exact in a float, so no tolerance is
// needed. Any other speed, and any speed during a fast search, gives an empty text.
TEST(SpeedText, EngineSpeeds) {
  const struct {
    float speed;
    bool fast;
    const char* text;
  } cases[] = {{1, false, "1x"},          {2, false, "2x"},      {4, false, "4x"},       {8, false, "8x"},
               {16, false, "16x"},        {0.5f, false, "1/2x"}, {0.25f, false, "1/4x"}, {0.125f, false, "1/8x"},
               {0.0625f, false, "1/16x"}, {3, false, ""},        {32, false, ""},        {0, false, ""},
               {-1, false, ""},           {1, true, ""},         {0.5f, true, ""}};
  for (const auto& c : cases) EXPECT_EQ(SpeedText(c.speed, c.fast), c.text) << c.speed << " " << c.fast;
  CStatusWnd none;
  none.SetInstance(100000);
  // Starting from a non-empty text shows that FormatSpeed clears its output when there is no
  // engine, instead of leaving it as it was.
  std::string text = "stale";
  none.FormatSpeed(text);
  EXPECT_EQ(text, "") << "no engine for the instance";
}

// The privilege mask is read according to the server type, so the same bits can give different
// buttons: bits 8 and 10 show the log viewer for type 0 but not for type -1. With an empty mask,
// type 0 still allows saving AVI and type 2 still allows backup.
TEST_F(PageButtonsTest, RightsOfTheEnablePass) {
  const uint64_t bit = 1;
  const struct {
    int type;
    uint64_t mask;
    bool remote;
    int saveAvi, backup, logViewer;
  } cases[] = {
      {1, 0, true, 0, 0, 0},
      {1, bit << 11 | bit << 15 | bit << 10, true, 1, 1, 0},  // a recorder never shows its log viewer
      {2, 0, true, 0, 1, 0},
      {2, bit << 25, true, 0, 1, 1},
      {0, 0, true, 1, 0, 0},
      {0, bit << 8 | bit << 10, true, 1, 1, 1},
      {-1, bit << 8 | bit << 10, true, 1, 1, 0},  // type -1 never shows the remote log viewer
      {1, 0, false, 0, 0, 1},                     // the local machine always does
  };
  for (const auto& c : cases) {
    CPageButtons b;
    // The sink does nothing, but it must be there for the enabled values to be cached and read
    // back below.
    b.SetButtonSink([](const std::string&, clientkit::ButtonStatus) {});
    ButtonContext ctx;
    ctx.serverType = c.type;
    ctx.privileges = c.mask;
    ctx.remote = c.remote;
    // These options stay on in every row, so differences between rows come from the type, the mask
    // and the remote flag alone.
    ctx.exportVideo = ctx.snapshot = ctx.print = ctx.postProcessing = 1;
    b.UpdateButtons(true, ctx);
    EXPECT_EQ(b.EnabledValue("BUTTON_SAVEAVI"), c.saveAvi) << c.type << " " << c.mask;
    EXPECT_EQ(b.EnabledValue("BUTTON_BACKUP"), c.backup) << c.type << " " << c.mask;
    EXPECT_EQ(b.EnabledValue("BUTTON_LOGVIEWER"), c.logViewer) << c.type << " " << c.mask;
    ctx.localRecordOpened = true;
    b.UpdateButtons(true, ctx);
    EXPECT_EQ(b.EnabledValue("BUTTON_BACKUP"), 0) << "a local record is never backed up";
    // Closed: only the always-there buttons stay.
    b.UpdateButtons(false, ctx);
    for (const char* name : {"BUTTON_POWER", "BUTTON_DATETIME_SEARCH", "BUTTON_SETTING", "BUTTON_OPENFILE"})
      EXPECT_EQ(b.EnabledValue(name), 1) << name;
    for (const char* name : {"BUTTON_PLAY", "BUTTON_CUEOUT", "BUTTON_SAVEIMAGE", "BUTTON_BROWSE_MODE"})
      EXPECT_EQ(b.EnabledValue(name), 0) << name;
    EXPECT_FALSE(b.Slider(kTimelineSlider)->enabled);
  }
}

// The mixer's scale is twice the slider's: a volume of 50 is position 25, 150 is 75, and position
// 40 sets 80.
TEST_F(PageButtonsTest, VolumeFollowsTheMixer) {
  clientkit::CMessageLoop loop;
  CFakeMixer::State mixer;
  mixer.volume = 50;
  CVolumeOutMaster controller(std::make_unique<CFakeMixer>(mixer));
  ASSERT_TRUE(buttons.InitVolume(&controller));
  EXPECT_EQ(buttons.EnabledValue("BUTTON_MUTE"), 1);
  EXPECT_EQ(buttons.Slider(kVolumeSlider)->position, 25);
  EXPECT_TRUE(buttons.Slider(kVolumeSlider)->enabled);
  // Moved elsewhere: the notice reaches the window thread, the slider follows.
  sliders.clear();
  CFakeMixer::MoveFromOutside(mixer, 150);
  // The notice of an outside change waits in this thread's message loop, so the slider is checked
  // only after pending messages have been dispatched.
  loop.DispatchPending();
  EXPECT_EQ(buttons.CurrentVolume(), 150);
  ASSERT_FALSE(sliders.empty());
  EXPECT_EQ(sliders.back(), std::make_pair(std::string(kVolumeSlider), 75));
  // The page's slider sets the mixer.
  buttons.OnSliderRequest(nullptr, kVolumeSlider, 4, 40);
  EXPECT_EQ(mixer.sets.back(), 80);
  buttons.OnSliderRequest(nullptr, kVolumeSlider, 4, 101);
  EXPECT_EQ(mixer.sets.back(), 80) << "beyond the range: ignored";
  // At the end the start-up volume comes back, and notices stop.
  buttons.RestoreVolume();
  EXPECT_EQ(mixer.sets.back(), 50);
  CFakeMixer::MoveFromOutside(mixer, 10);
  loop.DispatchPending();
  // Still 80, the last value set from the page: neither the restore to 50 nor the later outside
  // move to 10 reaches the buttons any more.
  EXPECT_EQ(buttons.CurrentVolume(), 80);
}

TEST_F(PageButtonsTest, WithoutAControllerVolumeStaysDisabled) {
  CVolumeOutMaster none(nullptr);
  // Covers a controller that has no mixer and no controller at all. The casts give both list
  // entries the same pointer type, which the braced list needs.
  for (IVolume* controller : {static_cast<IVolume*>(&none), static_cast<IVolume*>(nullptr)}) {
    CPageButtons b;
    std::vector<std::pair<std::string, int>> seen;
    b.SetButtonSink([&](const std::string& n, clientkit::ButtonStatus s) { seen.push_back({n, static_cast<int>(s)}); });
    EXPECT_FALSE(b.InitVolume(controller));
    EXPECT_FALSE(b.Slider(kVolumeSlider)->enabled);
    EXPECT_EQ(b.EnabledValue("BUTTON_MUTE"), 0);
    // Disabling the volume slider reports its button without a cache, hence the single event. The
    // mute button already counts as disabled, so it sends none.
    const std::vector<std::pair<std::string, int>> want = {{"BUTTON_VOLUME", 0}};
    EXPECT_EQ(seen, want) << "nothing else changes";
  }
}
