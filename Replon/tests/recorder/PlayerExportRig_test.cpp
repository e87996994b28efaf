// Exports of a cue range of files the real recorder wrote: the Video 1 AVI
// and the ASF hold every picture from the cue-in, the quick AVI every
// recorded frame from the first key frame on, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/export/ExportStamp.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/export/ExportMedia.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "clientkit/res/ImageStamp.h"
#include "formats/PacketType.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "recorder/RecorderRig.h"
#include "support/TempFolder.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

// The recorded video frames: time from base, key or not, payload.
struct Frame {
  // Milliseconds from the base handed to RecordedVideo, the same scale as the cue points it is
  // compared with.
  int32_t time;
  bool key;
  std::string payload;
};

// Flattens the files into one list in recorded order. The payloads are copies, so the list doesn't
// depend on the files afterwards.
std::vector<Frame> RecordedVideo(const std::vector<RecordedFile>& files, long long base) {
  std::vector<Frame> recorded;
  const std::vector<int32_t> times = playertest::RecordedTimes(files, base);
  for (const RecordedFile& f : files) {
    for (size_t i = 0; i < f.scan.packets.size(); ++i) {
      const RecordPacketInfo& p = f.scan.packets[i];
      // Skipped packets must not advance the index into times, which counts video frames only: in
      // video, other, video the second video frame takes times[1], though its packet index is 2.
      if (!IsVideoPacketType(p.type)) continue;
      // The first 12 bytes of the stored packet are left out, as the exported packets are compared
      // with the rest alone. A packet shorter than that would make substr throw.
      recorded.push_back({times[recorded.size()], IsIFramePacketType(p.type), f.packets[i].substr(12)});
    }
  }
  return recorded;
}

// The quick export's frames of [in, out): from the first key frame at or
// after in.
std::vector<std::string> QuickFrames(const std::vector<Frame>& recorded, int32_t in, int32_t out) {
  std::vector<std::string> frames;
  bool key = false;
  for (const Frame& f : recorded) {
    // Once set, key stays set, so the frames after the key frame follow it whatever their kind.
    // With in at 1000 and key frames at 800 and 1200, the frames from 1000 up to 1200 are left out
    // and 1200 is the first kept.
    key = key || (f.time >= in && f.key);
    if (key && f.time < out) frames.push_back(f.payload);
  }
  return frames;
}

// Opens the recorded files directly, marks one cue range and exports it three times from the same
// player. The expected counts come from the recording itself, since the number and spacing of its
// frames vary from run to run.
TEST(PlayerExportRig, ThreeFormsOfARecordedRange) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  std::vector<RecordedFile> files;
  // A fatal failure inside Record only returns from Record. Without this wrapper the test would go
  // on to files.front() on a list that may be empty.
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, 6, &files));
  const long long base = playertest::StartMs(files.front());
  // The subtraction is done in 64 bits and only the difference narrowed: milliseconds since the
  // epoch don't fit an int32_t.
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);

  const std::vector<Frame> recorded = RecordedVideo(files, base);
  ASSERT_GT(recorded.size(), 30u);
  // One millisecond past a frame puts that frame outside the range, and cueOut, itself a frame's
  // time, is exclusive. With 40 frames 40 ms apart from 0, cueIn is 401 and cueOut 1200, so frames
  // 11 to 29 count: 19 in decoded.
  const int32_t cueIn = recorded[recorded.size() / 4].time + 1, cueOut = recorded[recorded.size() * 3 / 4].time;
  size_t decoded = 0, firstKey = recorded.size(), quick = 0;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const int32_t t = recorded[i].time;
    if (t >= cueIn && t < cueOut) ++decoded;
    // recorded.size() stands for "none found yet", which also keeps quick at 0 until then. Set
    // before the next line's test, so the key frame itself is counted: with 40 frames and a key
    // frame each ten, firstKey is 20 and quick 10.
    if (t >= cueIn && recorded[i].key && firstKey == recorded.size()) firstKey = i;
    if (i >= firstKey && t < cueOut) ++quick;
  }
  ASSERT_GT(quick, 5u) << "no key frame in the range";

  playertest::CMessageLog log;
  clienttest::CTempFolder out("rigexport");
  replon::CH264Player player;
  player.SetWindows(log.Handle(), log.Handle());
  player.SetEncoderFactory(replon::CreateVideoEncoder);
  // The real clip stamper, the times it was given kept for the check.
  std::vector<std::string> stamped;
  // The camera name is cut to 48 characters to match the label read back from the stamp.
  player.SetStampers(nullptr, [&stamped](const std::string& path, const clientkit::CDateTime& from,
                                         const clientkit::CDateTime& to, const std::string& camera) {
    stamped.push_back(clientkit::StampTimeText(from) + clientkit::StampTimeText(to) + camera.substr(0, 48));
    return replon::AppendVideoDigest(path, from, to, camera);
  });
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  for (const RecordedFile& f : files) {
    // Each file is placed by its start relative to the first one's, so gaps between files stay in
    // the timeline.
    src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - base));
  }
  src->ReadHeader(0);
  ASSERT_TRUE(player.AttachChannel(0, std::move(src), end));
  // SetCuePoint takes no time of its own: each call marks the place of the Seek before it, true
  // for the cue-in and false for the cue-out.
  player.Seek(cueIn, TRUE);
  player.SetCuePoint(true);
  player.Seek(cueOut, TRUE);
  player.SetCuePoint(false);
  player.RunCommands();

  const struct {
    const char* name;
    int mode;
    const char* codec;
    size_t frames;
  } cases[] = {{"c.avi", 0, "msvideo1", decoded}, {"c.asf", 0, "wmv2", decoded}, {"q.avi", 1, "h264", quick}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = out.Path() + "/" + c.name;
    player.StartExport(path, FALSE, 0, nullptr, 0, 0, 0, 0, c.mode);
    player.RunCommands();
    const auto msgs = log.Take();
    int succeeded = 0;
    // Adds 1 only for an end message that reports success, so a failed export leaves 0 and a
    // repeated message gives 2.
    for (const auto& m : msgs) succeeded += m.msg == replon::kMsgExportEnded && m.w == 1;
    EXPECT_EQ(succeeded, 1);
    auto v = exporttest::ProbeStream(path, "v:0");
    EXPECT_EQ(v["codec_name"], c.codec);
    EXPECT_EQ(v["width"], "160");  // the rig's clip
    EXPECT_EQ(v["height"], "120");
    EXPECT_EQ(v["nb_read_packets"], std::to_string(c.frames));
    EXPECT_EQ(exporttest::DecodedFrames(path), static_cast<int>(c.frames));
    if (c.mode == 1) {
      const std::vector<exporttest::Bytes> packets = exporttest::VideoPackets(path);
      ASSERT_EQ(packets.size(), quick);
      for (size_t i = 0; i < quick; ++i) {
        // Compared inside EXPECT_TRUE so that a mismatch prints the index, not the binary payload.
        EXPECT_TRUE(std::string(packets[i].begin(), packets[i].end()) == recorded[firstKey + i].payload) << i;
      }
      EXPECT_EQ(v["codec_tag_string"], "H264");
    }
    clientkit::StampCheck check;
    ASSERT_TRUE(clientkit::CheckFileStamp(path, check));
    EXPECT_TRUE(check.valid) << check.stored << " " << check.computed;
    ASSERT_EQ(stamped.size(), 1u);
    EXPECT_EQ(check.time + check.endTime + check.label, stamped[0]);
    // Emptied for the next export, as each pass expects exactly one stamp.
    stamped.clear();
    if (std::string(c.name).find(".avi") != std::string::npos) {
      const auto flags = exporttest::VideoIndexFlags(path);
      ASSERT_EQ(flags.size(), c.frames);
      // The bit is wanted on every index entry, whether or not its frame is a key frame.
      for (uint32_t f : flags) EXPECT_EQ(f & 0x10, 0x10u);
    }
  }
}

// An export of a range played from the recorder: the recorder's system
// log gets the export's line (success, user, from, to, camera, path).
TEST(PlayerExportRig, ARecorderExportWritesItsSystemLogLine) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, 5, &files));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));

  const std::string url = "qvpp://127.0.0.1/";
  replon::CQVPPClient client;
  client.SetPort(rig.daemon.playbackPort);
  replon::QvppLoginInfo login;
  ASSERT_EQ(0, client.Login(url, "viewer", "secret", login));
  const RecordTime first = files.front().entry.start, last = files.back().entry.end;
  CDateTime begin(first.year, first.month, first.day, first.hour, first.minute, first.second);
  CDateTime end(last.year, last.month, last.day, last.hour, last.minute, last.second);
  // begin and end drop the milliseconds. The added second keeps the last part-second in the range:
  // an end at 12:00:07.400 becomes 12:00:08.
  end = end + CDateTimeSpan(0, 0, 0, 1);

  playertest::CMessageLog log;
  clienttest::CTempFolder out("rigexportlog");
  replon::CH264Player player;
  player.SetWindows(log.Handle(), log.Handle());
  player.SetEncoderFactory(replon::CreateVideoEncoder);
  player.SetServerInfo(true, "127.0.0.1", rig.daemon.playbackPort);
  player.SetSessionNo(login.sessionNo);
  player.SetUserAccount("viewer", "secret");
  player.SetStampers(nullptr,
                     [](const std::string& path, const clientkit::CDateTime& from, const clientkit::CDateTime& to,
                        const std::string& camera) { return replon::AppendVideoDigest(path, from, to, camera); });
  replon::PlaybackRequest req;
  req.begin = begin;
  req.end = end;
  req.cameraMask = 0x1;
  player.OpenPlayback(req);
  player.RunCommands();
  ASSERT_EQ(1, player.GetOpenChannelCount());
  // Whole seconds from the range's begin, so that the log line and the stamp, which are checked to
  // the second, can match exactly.
  player.Seek(1000, TRUE);
  player.SetCuePoint(true);
  player.Seek(3000, TRUE);
  player.SetCuePoint(false);
  player.RunCommands();
  const std::string path = out.Path() + "/r.avi";
  player.StartExport(path, FALSE, 0, nullptr, 0, 0, 0, 0, 1);
  player.RunCommands();
  int succeeded = 0;
  for (const auto& m : log.Take()) succeeded += m.msg == replon::kMsgExportEnded && m.w == 1;
  EXPECT_EQ(succeeded, 1);
  // Every recorded frame of the range, as over the local files.
  RecordTime whole = first;
  // The player's times count from the range's begin, a whole second, not from the file's start.
  // For a file starting at 12:00:00.400, a frame at 12:00:01.100 is at 1100 and inside the cue;
  // counted from the file it would be at 700 and left out.
  whole.ms = 0;
  const std::vector<std::string> frames = QuickFrames(RecordedVideo(files, rectest::EpochMs(whole)), 1000, 3000);
  const std::vector<exporttest::Bytes> got = exporttest::VideoPackets(path);
  // Keeps two empty lists from passing as equal.
  EXPECT_GT(frames.size(), 5u);
  ASSERT_EQ(got.size(), frames.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(std::string(got[i].begin(), got[i].end()) == frames[i]) << i;

  char day[16];
  snprintf(day, sizeof(day), "%04d%02d%02d", first.year, first.month, first.day);
  const std::string db = rig.Store() + "/" + day + "/SystemLog.db";
  std::string rows;
  // The row may appear after the export has ended, so the query is repeated until it answers, with
  // at most 100 pauses of 50 ms.
  for (int i = 0; i < 100 && rows.empty(); ++i) {
    vigiltest::RunCommand("sqlite3 '" + db + "' 'select EventString from SysLog where EventNumber = 34 order by Id'",
                          &rows);
    if (rows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  CDateTime from = begin + CDateTimeSpan(0, 0, 0, 1), to = begin + CDateTimeSpan(0, 0, 0, 3);
  char want[512];
  // The path follows its own length, as in 12[/tmp/x/r.avi]. The closing newline ties the match to
  // the end of a row.
  snprintf(want, sizeof want, ",%04d/%02d/%02d %02d:%02d:%02d,%04d/%02d/%02d %02d:%02d:%02d,1,%d[%s],0,0,0\n",
           from.GetYear(), from.GetMonth(), from.GetDay(), from.GetHour(), from.GetMinute(), from.GetSecond(),
           to.GetYear(), to.GetMonth(), to.GetDay(), to.GetHour(), to.GetMinute(), to.GetSecond(),
           static_cast<int>(path.size()), path.c_str());
  // rfind from position 0 matches only at the very start of the output.
  EXPECT_EQ(rows.rfind("1,viewer(", 0), 0u) << rows;
  EXPECT_NE(rows.find(want), std::string::npos) << rows << " wanted " << want;
  // The stamp carries the range's times on the recorder's days.
  clientkit::StampCheck check;
  ASSERT_TRUE(clientkit::CheckFileStamp(path, check));
  EXPECT_TRUE(check.valid) << check.stored << " " << check.computed;
  // The stamp is held to the cue points, not to the key frame at which the exported pictures
  // begin.
  EXPECT_EQ(check.time, clientkit::StampTimeText(from));
  EXPECT_EQ(check.endTime, clientkit::StampTimeText(to));
  // Logout talks to the recorder, so it comes before the signal that stops it.
  EXPECT_TRUE(client.Logout(url, login.sessionNo));
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit());
}

}  // namespace
