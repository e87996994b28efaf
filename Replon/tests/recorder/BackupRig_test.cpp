// A hard-disk backup of a range the real recorder wrote: the recorder's
// layout under the folder with every file as the store holds it, a store
// the checker passes, the two marker files, and the start and end lines in
// the recorder's system log.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Replon/backup/BackupCommand.h"
#include "Replon/backup/BackupCut.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/net/DataSource.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/recorder/HardDiskBackup.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/StoreDays.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "Replon/tests/recorder/SlowRelay.h"
#include "base/QvClock.h"
#include "base/QvMD5.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "formats/RecordFileWrite.h"
#include "recorder/RecorderRig.h"
#include "support/TempFolder.h"
#include "support/TestRoot.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

CDateTime TimeOf(const RecordTime& t) { return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second); }

// One camera recorded for seconds, then served again without its camera
// (the store holds still), the "viewer" account logged in.
void RecordAndLogIn(CRecorderRig& rig, int seconds, std::vector<RecordedFile>& files, replon::CQVPPClient& login,
                    replon::QvppLoginInfo& info) {
  const int server = rig.AddServer();
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, seconds, &files));
  rig.StopServer(server);
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  login.SetPort(rig.daemon.playbackPort);
  ASSERT_EQ(0, login.Login("qvpp://127.0.0.1/", "viewer", "secret", info));
}

}  // namespace

TEST(BackupRig, HardDiskBackupOfARecordedRange) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  std::vector<RecordedFile> files;
  replon::CQVPPClient login;
  replon::QvppLoginInfo info;
  ASSERT_NO_FATAL_FAILURE(RecordAndLogIn(rig, 5, files, login, info));

  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder out("rigbackup");
  replon::ViewerSettings settings;
  replon::BackupCommandEnv env =
      recorderrun::HardDiskBackup(settings, out.Path(), rig.daemon.playbackPort, info.sessionNo, 1,
                                  TimeOf(files.front().entry.start) - CDateTimeSpan(0, 0, 0, 1),
                                  TimeOf(files.back().entry.end) + CDateTimeSpan(0, 0, 0, 2));
  EXPECT_EQ(replon::BackupOutcome::kSucceeded, replon::RunBackup(env));

  // Every record file of the range, where the store keeps it, equal.
  const std::string store = rig.Store();
  for (const RecordedFile& f : files) {
    SCOPED_TRACE(f.path);
    ASSERT_EQ(0u, f.path.find(store + "/"));
    const std::string copy = out.Path() + f.path.substr(store.size());
    EXPECT_EQ(vigiltest::ReadFile(f.path), vigiltest::ReadFile(copy));
  }
  size_t compared = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out.Path())) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().string().substr(out.Path().size());
    EXPECT_EQ(std::string::npos, rel.find(".part")) << rel;
    if (std::filesystem::exists(store + rel)) {
      EXPECT_EQ(vigiltest::ReadFile(store + rel), vigiltest::ReadFile(e.path().string())) << rel;
      ++compared;
    }
  }
  EXPECT_GE(compared, files.size());
  EXPECT_TRUE(std::filesystem::exists(out.Path() + "/backup.log"));
  EXPECT_EQ("##Backup##\n", vigiltest::ReadFile(out.Path() + "/FileRecord.ini"));
  // Read back as a store, the copy holds the recorded packets in order.
  const std::vector<RecordedFile> copied = rectest::ChannelFiles(out.Path(), 0, false);
  ASSERT_EQ(files.size(), copied.size());
  EXPECT_TRUE(rectest::AllPackets(files) == rectest::AllPackets(copied));
  std::string checked;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + out.Path() + "'", &checked))
      << checked;

  // Through a relay that slows the transfer: Pause in the middle of a file,
  // then Resume fetches that file again from its start under its row.
  {
    rigtest::CSlowRelay relay(rig.daemon.playbackPort, 2048, 5);
    clienttest::CTempFolder slow("rigbackup-slow");
    replon::CBackupProgressDlg dlg;
    replon::BackupProgressTimings t;
    t.timerMs = 10;
    dlg.SetTimings(replon::QvppClientTimings(), t);
    ASSERT_TRUE(dlg.Setup("127.0.0.1", static_cast<DWORD>(relay.Port()), info.sessionNo, slow.Path(), env.source.begin,
                          env.source.end, 1, 0, 1, 0, 1, 0, TRUE, nullptr));
    std::string paused;
    std::vector<replon::BackupRow> atPause;
    int phase = 0;
    const int result = dlg.RunModal([&](replon::CBackupProgressDlg& d) {
      if (phase == 0) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(slow.Path())) {
          const std::string p = e.path().string();
          if (p.size() > 5 && p.compare(p.size() - 5, 5, ".part") == 0 && e.file_size() > 0) {
            paused = p.substr(slow.Path().size(), p.size() - 5 - slow.Path().size());
            d.OnPause();
            atPause = d.Rows();
            phase = 1;
            return;
          }
        }
      } else if (phase == 1) {
        EXPECT_EQ(3, d.Result());
        d.OnPause();
        phase = 2;
      }
    });
    EXPECT_EQ(2, phase) << "no file was caught in the middle";
    EXPECT_EQ(0, result);
    const std::vector<replon::BackupRow> rows = dlg.Rows();
    ASSERT_EQ(atPause.size(), rows.size());
    size_t cut = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(atPause[i].no, rows[i].no);
      EXPECT_EQ(atPause[i].name, rows[i].name);
      EXPECT_EQ("Done", rows[i].status);
      if (atPause[i].status == "Canceled") cut = i;
    }
    ASSERT_LT(cut, rows.size());
    EXPECT_EQ(slow.Path() + paused, rows[cut].name);
    EXPECT_EQ(vigiltest::ReadFile(store + paused), vigiltest::ReadFile(slow.Path() + paused));
    EXPECT_EQ(rows.size() + 1, relay.Count("BACKUPBEGIN"));
  }

  // The start and end lines reach the system log by logout.
  ASSERT_TRUE(login.Logout("qvpp://127.0.0.1/", info.sessionNo));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  std::string rows;
  for (const auto& e : std::filesystem::recursive_directory_iterator(store)) {
    if (e.path().filename() != "SystemLog.db") continue;
    std::string part;
    vigiltest::RunCommand("sqlite3 '" + e.path().string() + "' 'select EventNumber, EventString from SysLog'", &part);
    rows += part;
  }
  // The recorder folds the start line into the end line's record: one
  // backup row, marked successful, naming the user and the folder.
  EXPECT_EQ(0u, rows.find("35|1,viewer(127.0.0.1),")) << rows;
  EXPECT_NE(std::string::npos, rows.find("[" + out.Path() + "]")) << rows;
  EXPECT_EQ(rows.find("35|"), rows.rfind("35|")) << rows;

  // The recorder gone before BACKUPINIT: the network message, nothing
  // written, no end reported.
  clienttest::CRecordingUiServices after;
  clienttest::CTempFolder none("rigbackup-none");
  settings.backupDirectory = none.Path();
  EXPECT_EQ(replon::BackupOutcome::kNetworkInit, replon::RunBackup(env));
  ASSERT_EQ(1u, after.Calls().size());
  EXPECT_NE(std::string::npos, after.Calls()[0].find("Remote backup failed due to network errors."));
  EXPECT_TRUE(std::filesystem::is_empty(none.Path()));
}

// A range inside one recorded file: the backup holds the span asked, from
// the key picture at or before its start to its last picture by its end,
// a contiguous run of the recorded packets in a file the store's checker
// passes, with its index, digest, name and day index line to match.
TEST(BackupRig, ARangeInsideAFileIsCutToIt) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  std::vector<RecordedFile> files;
  replon::CQVPPClient login;
  replon::QvppLoginInfo info;
  ASSERT_NO_FATAL_FAILURE(RecordAndLogIn(rig, 7, files, login, info));

  const RecordedFile& original = files.front();
  const long long base = playertest::StartMs(original);
  const std::vector<int32_t> times = playertest::RecordedTimes({original}, base);
  ASSERT_GT(times.back(), 5000) << "a file of five seconds and more";
  // Whole seconds, as the backup dialog holds them: about two seconds
  // from the file's third on.
  RecordTime second = original.entry.start;
  second.ms = 0;
  const CDateTime start = storedays::TimeOf(second) + CDateTimeSpan(0, 0, 0, 3);
  const CDateTime end = storedays::TimeOf(second) + CDateTimeSpan(0, 0, 0, 5);
  const int32_t from = static_cast<int32_t>(rectest::EpochMs(second) + 3000 - base);
  const int32_t to = static_cast<int32_t>(rectest::EpochMs(second) + 5000 - base);

  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder out("rigbackup-cut");
  replon::ViewerSettings settings;
  replon::BackupCommandEnv env =
      recorderrun::HardDiskBackup(settings, out.Path(), rig.daemon.playbackPort, info.sessionNo, 1, start, end);
  EXPECT_EQ(replon::BackupOutcome::kSucceeded, replon::RunBackup(env));

  const std::vector<RecordedFile> copied = rectest::ChannelFiles(out.Path(), 0, true);
  ASSERT_EQ(1u, copied.size());
  const RecordedFile& cut = copied.front();
  EXPECT_TRUE(cut.indexed) << "the day index names the cut file";
  EXPECT_TRUE(CheckRecordDigest(cut.path.c_str()));
  std::string checked;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + out.Path() + "'", &checked))
      << checked;
  EXPECT_LT(vigiltest::ReadFile(cut.path).size(), vigiltest::ReadFile(original.path).size() * 3 / 4);

  // Its packets are the recorded ones from a key picture on, in a row.
  ASSERT_FALSE(cut.packets.empty());
  const auto at = std::find(original.packets.begin(), original.packets.end(), cut.packets.front());
  ASSERT_NE(at, original.packets.end());
  const size_t k = static_cast<size_t>(at - original.packets.begin());
  ASSERT_LE(k + cut.packets.size(), original.packets.size());
  for (size_t i = 0; i < cut.packets.size(); ++i) ASSERT_EQ(original.packets[k + i], cut.packets[i]) << i;
  EXPECT_TRUE(IsIFramePacketType(cut.scan.packets.front().type));
  // Its pictures at their recorded times (the index agrees), the first the
  // key picture the range's start needs, the last the range's end's.
  const std::vector<int32_t> cutTimes = playertest::RecordedTimes(copied, base);
  size_t v = 0;  // the original's video packets before k
  for (size_t i = 0; i < k; ++i) v += IsVideoPacketType(original.scan.packets[i].type) ? 1 : 0;
  ASSERT_LE(v + cutTimes.size(), times.size());
  for (size_t i = 0; i < cutTimes.size(); ++i) ASSERT_EQ(times[v + i], cutTimes[i]) << "picture " << i;
  EXPECT_LE(cutTimes.front(), from);
  for (size_t i = k + 1; i < original.scan.packets.size(); ++i) {
    if (!IsIFramePacketType(original.scan.packets[i].type)) continue;
    size_t pictures = 0;
    for (size_t j = 0; j < i; ++j) pictures += IsVideoPacketType(original.scan.packets[j].type) ? 1 : 0;
    EXPECT_GT(times[pictures], from) << "a later key picture would have done";
    break;
  }
  EXPECT_LE(cutTimes.back(), to);
  ASSERT_LT(v + cutTimes.size(), times.size());
  EXPECT_GT(times[v + cutTimes.size()], to) << "the range's last picture is in";
  EXPECT_EQ(base + cutTimes.front(), rectest::EpochMs(cut.entry.start));
  EXPECT_EQ(base + cutTimes.back(), rectest::EpochMs(cut.entry.end));

  ASSERT_TRUE(login.Logout("qvpp://127.0.0.1/", info.sessionNo));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}

namespace {

// The elementary stream of a record file's video packets as they stand, and
// ffmpeg's decode of it: its pictures (luma, Cr, Cb, as FfmpegOfRecorded
// gives them) and what it said.
std::vector<std::string> FfmpegOfFile(const std::string& dir, const RecordedFile& f, int w, int h, std::string& said) {
  std::string annexB;
  for (size_t i = 0; i < f.scan.packets.size(); ++i) {
    if (IsVideoPacketType(f.scan.packets[i].type)) annexB += f.packets[i].substr(f.scan.packets[i].headerSize);
  }
  const std::string in = dir + "/cut.h264", out = dir + "/cut.yuv";
  EXPECT_TRUE(vigiltest::WriteFile(in, annexB));
  said.clear();
  const int status = vigiltest::RunCommand("ffmpeg -nostdin -v error -y -f h264 -i '" + in +
                                               "' -vsync passthrough -f rawvideo -pix_fmt yuv420p '" + out + "' 2>&1",
                                           &said);
  if (status != 0) said += " (status " + std::to_string(status) + ")";
  const std::string yuv = vigiltest::ReadFile(out);
  const size_t y = static_cast<size_t>(w) * h, c = y / 4;
  std::vector<std::string> pictures;
  for (size_t at = 0; at + y + 2 * c <= yuv.size(); at += y + 2 * c) {
    pictures.push_back(yuv.substr(at, y) + yuv.substr(at + y + c, c) + yuv.substr(at + y, c));
  }
  return pictures;
}

// The pictures the engine shows playing a file from its start to its end.
std::vector<std::string> EnginePictures(const RecordedFile& f) {
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  replon::CH264Player player;
  std::mutex mu;
  std::vector<std::string> shown;
  player.SetShowHook([&](int, const BYTE* pic, int pw, int ph, int32_t) {
    std::lock_guard<std::mutex> lock(mu);
    shown.emplace_back(reinterpret_cast<const char*>(pic), static_cast<size_t>(pw) * ph * 3 / 2);
  });
  std::atomic<clientkit::CAVDecoder*> decoder{nullptr};
  player.SetDecoderFactory([&decoder](int ch, const std::string& tag) {
    std::unique_ptr<clientkit::CAVDecoder> d = replon::CH264Player::CreateDecoder(ch, tag);
    decoder = d.get();
    return d;
  });
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  src->AddFile(f.path, fopen(f.path.c_str(), "rb"), 0);
  src->ReadHeader(0);
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(f.entry.end) - rectest::EpochMs(f.entry.start));
  EXPECT_TRUE(player.AttachChannel(0, std::move(src), end));
  player.Play();
  player.RunCommands();
  for (int i = 0; i < 3000 && player.GetEngineState() == 2; ++i) {
    clock.Advance(10);
    player.OnTick();
    player.RunCommands();
    if (decoder.load() != nullptr) decoder.load()->CallWorker(clientkit::kDecoderRequestDrain);
  }
  EXPECT_EQ(player.GetEngineState(), 0) << "the run did not end";
  std::lock_guard<std::mutex> lock(mu);
  return shown;
}

bool HasUnit(const std::string& payload, int type) {
  for (const std::string& u : rectest::NalUnits(payload)) {
    if (!u.empty() && (u[0] & 0x1F) == type) return true;
  }
  return false;
}

class BackupCutPictures : public testing::TestWithParam<int> {};

}  // namespace

// Ranges inside a file of a camera of one slice a picture and of three,
// starting on a key picture and one picture after it: each cut begins with
// the key picture's first slice and the parameter sets in front of it as
// the recorder wrote them, ffmpeg decodes every picture of the range from
// it without a word, and the engine shows them from the first. The store's
// checker finds a file that begins at a later slice.
TEST_P(BackupCutPictures, ACutFileDecodesFromItsKeyPicture) {
  const int slices = GetParam();
  CRecorderRig rig(30, slices);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  std::vector<RecordedFile> files;
  replon::CQVPPClient login;
  replon::QvppLoginInfo info;
  ASSERT_NO_FATAL_FAILURE(RecordAndLogIn(rig, 7, files, login, info));
  const RecordedFile& original = files.front();
  const long long base = playertest::StartMs(original);
  std::vector<long> keys;
  const std::vector<int32_t> pictures = playertest::PictureTimes({original}, base, &keys);
  const std::vector<std::string> ref = playertest::FfmpegOfRecorded(rig.root.Dir(), {original}, 160, 120);
  ASSERT_GE(keys.size(), 4u) << "a file of four key pictures and more";
  const size_t key = static_cast<size_t>(keys[2]);
  ASSERT_LT(key + 1, pictures.size());
  // The original's packets begin so: parameter sets, then the first slice.
  ASSERT_TRUE(HasUnit(original.packets[0].substr(original.scan.packets[0].headerSize), 7));
  ASSERT_TRUE(HasUnit(original.packets[0].substr(original.scan.packets[0].headerSize), 8));

  // Whole seconds through the backup command, as the dialog holds them,
  // and the cut itself on a copy of the store from a key picture's time
  // and from a picture after it.
  RecordTime second = RecordTime::FromTimeT(static_cast<time_t>((base + pictures[key + 1]) / 1000), 0);
  const struct {
    const char* name;
    int32_t from;
    bool command;
  } ranges[] = {{"whole seconds", static_cast<int32_t>(rectest::EpochMs(second) - base), true},
                {"on the key picture", pictures[key], false},
                {"a picture after it", pictures[key + 1], false}};
  const auto timeAt = [base](int32_t ms) {
    const long long at = base + ms;
    return storedays::TimeOf(RecordTime::FromTimeT(static_cast<time_t>(at / 1000), static_cast<int>(at % 1000)));
  };
  for (const auto& range : ranges) {
    SCOPED_TRACE(range.name);
    const int32_t from = range.from, to = from + 2000;
    ASSERT_LT(to + 500, pictures.back()) << "the range ends inside the file";
    size_t first = 0;  // the key picture the range's start needs
    for (long k : keys) {
      if (pictures[static_cast<size_t>(k)] <= from) first = static_cast<size_t>(k);
    }
    size_t last = first;  // the range's last picture
    while (last + 1 < pictures.size() && pictures[last + 1] <= to) ++last;
    ASSERT_LT(last + 1, ref.size());
    clienttest::CTempFolder out("rigbackup-keycut");
    if (range.command) {
      clienttest::CRecordingUiServices ui;
      replon::ViewerSettings settings;
      replon::BackupCommandEnv env = recorderrun::HardDiskBackup(settings, out.Path(), rig.daemon.playbackPort,
                                                                 info.sessionNo, 1, timeAt(from), timeAt(to));
      ASSERT_EQ(replon::BackupOutcome::kSucceeded, replon::RunBackup(env));
    } else {
      std::filesystem::copy(rig.Store(), out.Path(), std::filesystem::copy_options::recursive);
      std::vector<std::string> paths;
      for (const auto& e : std::filesystem::recursive_directory_iterator(out.Path())) {
        if (e.is_regular_file()) paths.push_back(e.path().string());
      }
      const replon::BackupCutResult r = replon::CutBackupToRange(paths, timeAt(from), timeAt(to));
      EXPECT_GE(r.cut, 1);
      EXPECT_EQ(0, r.keptWhole);
    }
    const std::vector<RecordedFile> copied = rectest::ChannelFiles(out.Path(), 0, true);
    ASSERT_EQ(1u, copied.size());
    const RecordedFile& cut = copied.front();
    ASSERT_FALSE(cut.packets.empty());
    EXPECT_EQ(base + pictures[first], rectest::EpochMs(cut.entry.start)) << "the cut starts at the key picture";
    const std::string payload = cut.packets[0].substr(cut.scan.packets[0].headerSize);
    EXPECT_TRUE(HasUnit(payload, 7) && HasUnit(payload, 8)) << "the parameter sets lead the cut";
    EXPECT_GE(
        clientkit::lav::FirstSliceAt(reinterpret_cast<const BYTE*>(payload.data()), static_cast<int>(payload.size())),
        0);
    EXPECT_LT(
        clientkit::lav::LaterSliceAt(reinterpret_cast<const BYTE*>(payload.data()), static_cast<int>(payload.size())),
        0)
        << "the cut begins with the key picture's first slice";

    std::string said;
    const std::vector<std::string> decoded = FfmpegOfFile(out.Path(), cut, 160, 120, said);
    EXPECT_EQ("", said);
    ASSERT_EQ(last - first + 1, decoded.size()) << "every picture of the range";
    for (size_t i = 0; i < decoded.size(); ++i) EXPECT_TRUE(decoded[i] == ref[first + i]) << "picture " << i;
    const std::vector<std::string> shown = EnginePictures(cut);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.front() == ref[first]) << "the engine plays from the key picture";
    EXPECT_GE(shown.size() + 1, decoded.size());
    std::string checked;
    EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + out.Path() + "'", &checked))
        << checked;
  }

  if (slices > 1) {
    // A file begun at the key picture's second slice, as cuts were made.
    const auto second = std::find_if(original.scan.packets.begin() + 1, original.scan.packets.end(),
                                     [](const RecordPacketInfo& p) { return IsVideoPacketType(p.type); });
    ASSERT_NE(second, original.scan.packets.end());
    ASSERT_TRUE(IsIFramePacketType(second->type));
    clienttest::CTempFolder bad("rigbackup-latercut");
    const std::string path = bad.Path() + "/C00000A20200101000000000.dat";
    std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(original.path.c_str(), "rb"), fclose);
    qv::MD5_CTX ctx;
    std::unique_ptr<FILE, int (*)(FILE*)> to(qv::MD5::fopen(path.c_str(), "wb", &ctx), fclose);
    ASSERT_TRUE(in && to);
    RecordFileScan placed;
    ASSERT_TRUE(CopyRecordPackets(
        in.get(), original.scan, static_cast<size_t>(second - original.scan.packets.begin()),
        original.scan.packets.size(),
        [&](const BYTE* d, size_t n) { return qv::MD5::fwrite(d, 1, n, to.get(), &ctx) == n; }, placed));
    const std::vector<BYTE> tail = BuildRecordTail(&ctx, kRecordStatusLive, 1, BuildIFrameIndex(placed));
    ASSERT_EQ(tail.size(), fwrite(tail.data(), 1, tail.size(), to.get()));
    to.reset();
    std::string checked;
    EXPECT_EQ(1, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + path + "'", &checked));
    EXPECT_NE(std::string::npos, checked.find("later slice of a key picture")) << checked;
  }

  ASSERT_TRUE(login.Logout("qvpp://127.0.0.1/", info.sessionNo));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}

INSTANTIATE_TEST_SUITE_P(Slices, BackupCutPictures, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& i) { return i.param == 1 ? "one" : "three"; });
