// The viewer's "open file" over record files the recorder's store wrote:
// the files chosen in the file dialog open one channel each on the
// instance's real engine, at most sixteen, and play; a new choice replaces
// them; Cancel at once leaves the engine as it was; a lens mode without a
// picture is refused; the transport, layout and mode words take effect.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerEngine.h"
#include "clientkit/ui/QtUiServices.h"
#include "formats/QvDayLog.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

using namespace replon;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Channels 0 to channels - 1 recorded for a while on 2010/06/01 by the
// store's own writer, into the root's store.
void FeedStore(int channels) {
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  clock.SetWallNs(static_cast<int64_t>(recordtest::LocalTime(2010, 6, 1, 10, 0, 0)) * 1000000000LL);
  CRecordFileManager m;
  recordtest::Feeder f(m, clock);
  for (int ch = 0; ch < channels; ++ch) f.Start(ch);
  f.Run(500);
  for (int ch = 0; ch < channels; ++ch) f.Stop(ch);
}

// Its thread started, each frame "decoded" at once.
void StartPlayer(CH264Player& player) {
  player.SetDecoderFactory([](int c, const std::string&) -> std::unique_ptr<clientkit::CAVDecoder> {
    return std::unique_ptr<clientkit::CAVDecoder>(
        new playertest::CInstantDecoder(CH264Player::ChannelOwner(c), 16, 16));
  });
  player.Start();
}

int DialogsAsked(clienttest::CRecordingUiServices& ui) {
  int n = 0;
  for (const std::string& c : ui.Calls()) n += c.rfind("OpenFileDialog|", 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace

TEST(ViewerOpenFile, PlaysTheStoresFilesUpToSixteen) {
  recordtest::CScopedTimeZone tz(recordtest::kZoneWithDst);
  vigiltest::CTestRoot root;
  ASSERT_FALSE(root.VolumeDir().empty());
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  FeedStore(9);
  std::vector<std::string> paths;
  for (int ch = 0; ch < 9; ++ch) {
    for (const rectest::RecordedFile& file : rectest::ChannelFiles(store, ch, false)) paths.push_back(file.path);
  }
  ASSERT_GE(paths.size(), 9u);
  for (const std::string& p : paths) ASSERT_EQ(p.substr(p.size() - 4), ".dat") << p;

  clienttest::EnsureQtApp();
  CH264Player player;
  StartPlayer(player);
  // An instance no control takes, its engine given as the control's is
  // seen.
  const int instance = kMaxInstances - 1;
  {
    CViewerDlg viewer;
    viewer.SetInstanceIndex(instance);
    viewer.SetEngine(EngineView(&player));
    viewer.Settings()->Values().openWhenPlay = 1;
    clienttest::CRecordingUiServices ui;

    // Seventeen files offered: sixteen asked for, one a channel.
    for (int i = 0; i < 17; ++i) ui.AnswerFileDialog(paths[static_cast<size_t>(i) % paths.size()]);
    viewer.OnOpenFile();
    EXPECT_EQ(DialogsAsked(ui), 16);
    EXPECT_EQ(player.GetOpenChannelCount(), 16);
    for (int ch = 0; ch < kPlayerChannels; ++ch) EXPECT_TRUE(player.IsChannelOpen(ch)) << ch;
    EXPECT_EQ(player.GetPlayState(), 2);
    EXPECT_TRUE(WaitFor([&] { return player.ShownPictures() > 0 && player.GetPlayTime() > 0; }, 30000))
        << "the files play";
    EXPECT_EQ(viewer.Buttons().Slider(kTimelineSlider)->position, 0);

    // A new choice replaces the sixteen and, as the setting now says, does
    // not play. The seventeenth answer was never asked for: it comes first.
    viewer.Settings()->Values().openWhenPlay = 0;
    for (int i = 0; i < 3; ++i) ui.AnswerFileDialog(paths[static_cast<size_t>(i)]);
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    EXPECT_EQ(DialogsAsked(ui), 21);
    EXPECT_EQ(player.GetOpenChannelCount(), 4);
    EXPECT_NE(player.GetPlayState(), 2);

    // Cancel at once: nothing closes.
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    EXPECT_EQ(DialogsAsked(ui), 22);
    EXPECT_EQ(player.GetOpenChannelCount(), 4);

    // A lens mode on a channel with no picture of its own is refused with
    // the error box. A closed channel has none for certain; an open one,
    // though not playing, may have shown its first picture by now.
    const int chosen = player.GetSelectedChannel();
    const int closed = kPlayerChannels - 1;
    player.SelectChannel(closed);
    ASSERT_TRUE(WaitFor([&] { return player.GetSelectedChannel() == closed; }, 10000));
    const int before = static_cast<int>(ui.Calls().size());
    viewer.OnFisheyeCommand(kCmdFisheyeQuadMode);
    const std::vector<std::string> calls = ui.Calls();
    ASSERT_EQ(static_cast<int>(calls.size()), before + 1);
    EXPECT_EQ(calls.back(), "MessageBox|Error|ImmerVision image detects fail!|16");
    EXPECT_EQ(viewer.FisheyeFlag(closed), 0);
    player.SelectChannel(chosen);
    ASSERT_TRUE(WaitFor([&] { return player.GetSelectedChannel() == chosen; }, 10000));

    // The page's words on the real engine, each waited for by its effect.
    InstanceSwitches* switches = GetInstanceSwitches(instance);
    const InstanceSwitches saved = *switches;
    switches->generalMotion = 1;
    const struct {
      const char* word;
      void (CViewerDlg::*handler)();
      std::function<bool()> done;
    } words[] = {
        {"play", &CViewerDlg::OnPlay, [&] { return player.GetPlayState() == 2 && player.GetEngineState() == 2; }},
        {"speedup", &CViewerDlg::OnSpeedUp, [&] { return player.GetSpeed() == 2.0f; }},
        {"speeddown", &CViewerDlg::OnSpeedDown, [&] { return player.GetSpeed() == 1.0f; }},
        {"view3x3", &CViewerDlg::OnView3x3, [&] { return player.GetLayout() == 4 && player.GetPlayMode() == 0; }},
        {"cuein", &CViewerDlg::OnCueIn,
         [&] {
           int in = -1, out = -1;
           player.GetCuePoints(in, out);
           return in >= 0 && out == -1;
         }},
        {"pause", &CViewerDlg::OnPause, [&] { return player.GetPlayState() == 1 && player.GetEngineState() == 1; }},
        {"search_mode", &CViewerDlg::OnSearchMode,
         [&] { return player.GetPlayMode() == 1 && player.GetLayout() == 0; }},
        {"browse_mode", &CViewerDlg::OnBrowseMode,
         [&] { return player.GetPlayMode() == 0 && player.GetLayout() == 4; }},
        {"stop", &CViewerDlg::OnStop,
         [&] { return player.GetPlayState() == 0 && player.GetEngineState() == 0 && player.GetPlayTime() == 0; }},
    };
    for (const auto& w : words) {
      (viewer.*(w.handler))();
      EXPECT_TRUE(WaitFor(w.done, 10000)) << w.word;
    }
    *switches = saved;
  }
  player.StopThread();
}

// A backup opened again as the user finds it: the open dialog offers its
// ".dat" files and its indexes; a day's "record.log" opens every camera's
// files, a channel a camera, a camera's ".rcd" that camera's; a file that
// is no recording says so in a box and leaves what plays as it was.
TEST(ViewerOpenFile, OpensABackupByItsFilesOrItsIndex) {
  recordtest::CScopedTimeZone tz(recordtest::kZoneWithDst);
  vigiltest::CTestRoot root;
  ASSERT_FALSE(root.VolumeDir().empty());
  // A store's day folder has a backup's layout: the day's "record.log",
  // a ".rcd" a camera, the files in camera and hour folders.
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  FeedStore(3);
  std::vector<std::string> camera[3];
  for (int ch = 0; ch < 3; ++ch) {
    for (const rectest::RecordedFile& file : rectest::ChannelFiles(store, ch, false)) camera[ch].push_back(file.path);
    ASSERT_FALSE(camera[ch].empty());
  }
  const std::string day = store + "/20100601";
  ASSERT_TRUE(std::filesystem::exists(day + "/record.log"));
  ASSERT_TRUE(std::filesystem::exists(day + "/C00002.rcd"));
  const std::string notes = day + "/backup.log";
  ASSERT_TRUE(vigiltest::WriteFile(notes, "a backup's own notes\n"));

  clienttest::EnsureQtApp();
  CH264Player player;
  StartPlayer(player);
  {
    CViewerDlg viewer;
    viewer.SetInstanceIndex(kMaxInstances - 1);
    viewer.SetEngine(EngineView(&player));
    viewer.Settings()->Values().openWhenPlay = 1;
    clienttest::CRecordingUiServices ui;

    // The dialog's first filter shows the backup's files.
    ui.AnswerFileDialog(camera[0][0]);
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    const std::string asked = ui.Calls().at(0);
    EXPECT_EQ(asked.rfind("OpenFileDialog||Record Files (*.264 *.dat record.log *.rcd)|", 0), 0u) << asked;
    EXPECT_NE(clientkit::QtFileFilter(asked.substr(strlen("OpenFileDialog||"))).find(";;All Files (*.*)"),
              std::string::npos);
    ASSERT_EQ(player.GetOpenChannelCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return player.GetPlayState() == 2 && player.GetPlayTime() > 0; }, 30000));

    // Not a recording: a box says which file, the file plays on, and the
    // dialog is asked again.
    const size_t before = ui.Calls().size();
    ui.AnswerFileDialog(notes);
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    const std::vector<std::string> seen = ui.Calls();
    const std::vector<std::string> calls(seen.begin() + static_cast<long>(before), seen.end());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "MessageBox|Error|backup.log does not open: it is not a record file.|16");
    EXPECT_EQ(calls[2].rfind("OpenFileDialog|", 0), 0u);
    EXPECT_EQ(player.GetOpenChannelCount(), 1);
    EXPECT_TRUE(player.IsChannelOpen(0));
    EXPECT_EQ(player.GetPlayState(), 2) << "what played plays on";

    // The day's index: every camera's files, a channel a camera.
    ui.AnswerFileDialog(day + "/record.log");
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    EXPECT_EQ(player.GetOpenChannelCount(), 3);
    EXPECT_TRUE(WaitFor([&] { return player.GetPlayState() == 2 && player.ShownPictures() > 0; }, 30000));

    // A camera's index: its files alone, one channel.
    ui.AnswerFileDialog(day + "/C00002.rcd");
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    EXPECT_EQ(player.GetOpenChannelCount(), 1);

    // An index with no files beside it says so, and what plays stays.
    clienttest::CTempFolder empty("replon-empty-backup");
    const std::string lone = empty.Path() + "/record.log";
    ASSERT_TRUE(vigiltest::WriteFile(lone, ""));
    const size_t mark = ui.Calls().size();
    ui.AnswerFileDialog(lone);
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    const std::vector<std::string> last = ui.Calls();
    ASSERT_GT(last.size(), mark + 1);
    EXPECT_EQ(last[mark + 1],
              "MessageBox|Error|record.log does not open: no record file of the backup is beside it.|16");
    EXPECT_EQ(player.GetOpenChannelCount(), 1);
  }
  player.StopThread();
}

// A backup of one camera over two files (its recording stopped for a while
// between them) opened by the camera's ".rcd": one channel, its clock from
// the first file's start to the second's end, each picture at its own
// time, the second file's from its start after the first's.
TEST(ViewerOpenFile, ACamerasFilesOpenAsOneRecording) {
  recordtest::CScopedTimeZone tz(recordtest::kZoneWithDst);
  vigiltest::CTestRoot root;
  ASSERT_FALSE(root.VolumeDir().empty());
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  {
    CQvManualClock clock;
    CQvClockOverride over(&clock);
    clock.SetWallNs(static_cast<int64_t>(recordtest::LocalTime(2010, 6, 1, 10, 0, 0)) * 1000000000LL);
    CRecordFileManager m;
    recordtest::Feeder f(m, clock);
    f.Start(0);
    f.Run(150);
    f.Stop(0);
    clock.Advance(4000);
    f.Start(0);
    f.Run(150);
    f.Stop(0);
  }
  const std::vector<rectest::RecordedFile> files = rectest::ChannelFiles(store, 0, false);
  ASSERT_EQ(files.size(), 2u);
  const long long first = rectest::EpochMs(files[0].entry.start);
  const int32_t second = static_cast<int32_t>(rectest::EpochMs(files[1].entry.start) - first);
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files[1].entry.end) - first);
  ASSERT_GT(second, static_cast<int32_t>(rectest::EpochMs(files[0].entry.end) - first) + 3000) << "a gap between";

  clienttest::EnsureQtApp();
  CH264Player player;
  std::mutex mu;
  std::vector<int32_t> times;
  player.SetShowHook([&](int, const BYTE*, int, int, int32_t t) {
    std::lock_guard<std::mutex> lock(mu);
    times.push_back(t);
  });
  StartPlayer(player);
  {
    CViewerDlg viewer;
    viewer.SetInstanceIndex(kMaxInstances - 1);
    viewer.SetEngine(EngineView(&player));
    viewer.Settings()->Values().openWhenPlay = 0;
    // The dialog starts in the user's home, not where the program started.
    struct StartFolders : clienttest::CRecordingUiServices {
      bool OpenFileDialog(clientkit::HWND owner, clientkit::FileDialogSpec& spec, std::string& path) override {
        starts.push_back(spec.folder);
        return CRecordingUiServices::OpenFileDialog(owner, spec, path);
      }
      std::vector<std::string> starts;
    } ui;
    ui.AnswerFileDialog(store + "/20100601/C00000.rcd");
    ui.AnswerFileDialog("");
    viewer.OnOpenFile();
    ASSERT_EQ(player.GetOpenChannelCount(), 1) << "one camera, one pane";
    ASSERT_NE(getenv("HOME"), nullptr);
    EXPECT_EQ(ui.starts, (std::vector<std::string>(2, getenv("HOME"))));
    EXPECT_EQ(rectest::EpochMs(ToRecordTime(player.GetBeginDateTime())), first);
    EXPECT_NEAR(player.GetEndTime(), end, 100) << "the clock runs to the second file's end";
    player.SetSpeed(8.0f);
    player.Play(-1, TRUE);
    ASSERT_TRUE(WaitFor(
        [&] {
          std::lock_guard<std::mutex> lock(mu);
          return !times.empty() && times.back() > second + 1000;
        },
        60000))
        << "the second file plays";
  }
  player.StopThread();
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_FALSE(times.empty());
  EXPECT_LT(times.front(), 200);
  size_t jumps = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i], times[i - 1]) << i;
    if (times[i] - times[i - 1] > 3000) {
      ++jumps;
      EXPECT_EQ(times[i], second) << "the second file's first picture at its start";
    }
  }
  EXPECT_EQ(jumps, 1u);
}
