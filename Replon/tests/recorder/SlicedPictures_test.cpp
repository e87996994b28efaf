// Pictures of cameras whose encoders send several slices a picture, which
// the recorder stores and serves one packet a slice: the live stream's
// decoder and the playback engine show the pictures ffmpeg decodes from the
// camera's own stream, pixel for pixel, and the decoder never conceals; the
// engine's snapshots and exports hold those pictures too, as near as their
// colour conversion and codec allow.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <mutex>
#include <thread>

#include "Replon/engine/H264Player.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/export/ExportMedia.h"
#include "base/QvClock.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "clientkit/codec/QvDecoder.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/tests/codec/CodecFixtures.h"
#include "clientkit/tests/codec/PictureCompare.h"
#include "formats/ZyloHeader.h"
#include "recorder/RecorderRig.h"
#include "support/TempFolder.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

// Each picture in order is one of ffmpeg's, later than the one before.
// The recording stops where it stops, maybe inside a picture: its last
// picture is left out of ffmpeg's, and a few pictures at the end may be
// past it (a live viewer sees frames the store had not yet written).
void ExpectPicturesOf(const std::vector<std::string>& shown, const std::vector<std::string>& ref, size_t least,
                      const char* what) {
  SCOPED_TRACE(what);
  std::map<std::string, size_t> index;
  for (size_t i = 0; i + 1 < ref.size(); ++i) index.emplace(ref[i], i);
  EXPECT_GE(shown.size(), least);
  long last = -1;
  size_t matched = 0;
  for (size_t k = 0; k < shown.size(); ++k) {
    auto it = index.find(shown[k]);
    if (it == index.end()) {
      EXPECT_TRUE(k + 3 >= shown.size() && last >= static_cast<long>(ref.size()) - 5)
          << "picture " << k << " of " << shown.size() << " is none of ffmpeg's";
      continue;
    }
    EXPECT_GT(static_cast<long>(it->second), last) << "picture " << k;
    last = static_cast<long>(it->second);
    ++matched;
  }
  EXPECT_GE(matched + 3, shown.size());
}

// The longest run of live packets that are the recorded ones in a row: a
// viewer that falls behind on a loaded machine has packets dropped by the
// recorder, and across such a gap no picture can be ffmpeg's.
std::vector<std::string> LiveAsRecorded(const std::vector<std::string>& live, std::vector<std::string> recorded) {
  for (std::string& p : recorded) p[1] = 0;  // the status tag, cleared in the live copies too
  std::map<std::string, size_t> where;
  for (size_t i = 0; i < recorded.size(); ++i) where.emplace(recorded[i], i);
  size_t best = 0, bestLength = 0;
  for (size_t i = 0; i < live.size();) {
    auto it = where.find(live[i]);
    size_t n = 1;
    if (it != where.end()) {
      while (i + n < live.size() && it->second + n < recorded.size() && live[i + n] == recorded[it->second + n]) ++n;
      // Past the recording's end the viewer may have had a few more.
      if (it->second + n == recorded.size()) n = live.size() - i;
      if (n > bestLength) {
        best = i;
        bestLength = n;
      }
    }
    i += n;
  }
  return std::vector<std::string>(live.begin() + static_cast<ptrdiff_t>(best),
                                  live.begin() + static_cast<ptrdiff_t>(best + bestLength));
}

struct Case {
  const char* name;
  int slices;  // of the clip; 0: the test camera of scripts/run.sh
  int width, height;
};

class SlicedPictures : public testing::TestWithParam<Case> {};

TEST_P(SlicedPictures, LiveAndPlaybackShowFfmpegsPicturesWithoutConcealment) {
  const Case c = GetParam();
  CRecorderRig rig(20, c.slices > 0 ? c.slices : 1);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = c.slices > 0 ? rig.AddServer() : rig.AddTestCameraServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  const unsigned long session = rectest::LiveLogin(rig.daemon.livePort);
  ASSERT_NE(session, 0u);
  rectest::CLiveViewer live(rig.daemon.livePort, session, 0);
  ASSERT_TRUE(live.Opened());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  live.Stop();
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();

  const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());
  size_t slices = 0;
  for (const RecordedFile& f : files) slices += f.Pictures().size();
  const std::vector<std::string> ref = playertest::FfmpegOfRecorded(rig.root.Dir(), files, c.width, c.height);
  ASSERT_GT(ref.size(), 20u);
  if (c.slices > 0) {
    // A packet a slice; the first and last pictures may be cut by the
    // recording's start and stop.
    EXPECT_NEAR(static_cast<double>(slices), static_cast<double>(ref.size() * c.slices), 2.0 * c.slices)
        << "the recorder stores a packet a slice";
  }
  RecordProperty("slices_a_picture", std::to_string(static_cast<double>(slices) / ref.size()));

  codectest::LavConcealWatch watch;
  // The live stream through the decoder of the live view, a packet a frame
  // as the stream client queues them.
  {
    codectest::Collector col;
    clientkit::CQvDecoder dec(nullptr);
    const codectest::Bytes header = codectest::StreamHeader("H264", c.width, c.height);
    ASSERT_TRUE(dec.Open(header.data(), static_cast<int>(header.size())));
    dec.SetCallBack(&codectest::Collector::Callback, &col);
    ASSERT_TRUE(dec.Start());
    const std::vector<std::string> packets = LiveAsRecorded(live.Packets(), rectest::AllPackets(files));
    ASSERT_GT(packets.size(), 20u);
    // A few at a time, as they come over the network: the decoder's queue
    // draws on a pool of fixed size.
    for (size_t k = 0; k < packets.size(); ++k) {
      dec.InputData(reinterpret_cast<const BYTE*>(packets[k].data()), static_cast<int>(packets[k].size()), 1, {0});
      if (k % 8 == 7) dec.CallWorker(clientkit::kDecoderRequestDrain);
    }
    EXPECT_EQ(dec.CallWorker(clientkit::kDecoderRequestDrain), 0u);
    dec.Stop();
    dec.Close();
    std::vector<std::string> shown;
    for (const codectest::Delivery& d : col.Items()) shown.emplace_back(d.bytes.begin(), d.bytes.end());
    // The packets' pictures from the first key picture on.
    size_t whole = 0;
    bool key = false;
    for (const std::string& p : packets) {
      const BYTE* payload = reinterpret_cast<const BYTE*>(p.data()) + sizeof(ZyloPacketHeader);
      const int n = static_cast<int>(p.size() - sizeof(ZyloPacketHeader));
      key = key || clientkit::lav::BeginsKeyPicture(payload, n);
      if (key && clientkit::lav::FirstSliceAt(payload, n) >= 0 && clientkit::lav::LaterSliceAt(payload, n) < 0) ++whole;
    }
    ExpectPicturesOf(shown, ref, whole > 3 ? whole - 3 : 0, "live");
  }

  // The recorded range through the playback engine, every picture drawn.
  const long long base = playertest::StartMs(files.front());
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  replon::CH264Player player;
  std::mutex mu;
  std::vector<std::string> played;
  player.SetShowHook([&](int, const BYTE* pic, int pw, int ph, int32_t) {
    std::lock_guard<std::mutex> lock(mu);
    played.emplace_back(reinterpret_cast<const char*>(pic), static_cast<size_t>(pw) * ph * 3 / 2);
  });
  // The engine's own decoder, kept to let it finish what the tick gave it:
  // every picture is due on the moved clock, whatever the machine's pace.
  std::atomic<clientkit::CAVDecoder*> decoder{nullptr};
  player.SetDecoderFactory([&decoder](int ch, const std::string& tag) {
    std::unique_ptr<clientkit::CAVDecoder> d = replon::CH264Player::CreateDecoder(ch, tag);
    decoder = d.get();
    return d;
  });
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  for (const RecordedFile& f : files) {
    src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - base));
  }
  src->ReadHeader(0);
  ASSERT_TRUE(player.AttachChannel(0, std::move(src), end));
  player.Play();
  player.RunCommands();
  for (int i = 0; i < 3000 && player.GetEngineState() == 2; ++i) {
    clock.Advance(10);
    player.OnTick();
    player.RunCommands();
    if (decoder.load() != nullptr) decoder.load()->CallWorker(clientkit::kDecoderRequestDrain);
  }
  EXPECT_EQ(player.GetEngineState(), 0) << "the run did not end";
  {
    std::lock_guard<std::mutex> lock(mu);
    ExpectPicturesOf(played, ref, ref.size() * 3 / 4, "playback");
  }
  EXPECT_EQ(watch.Concealed(), 0);
}

double Duration(const std::string& path) {
  std::string out;
  vigiltest::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &out);
  return atof(out.c_str());
}

double RateOf(const std::string& fraction) {
  const size_t slash = fraction.find('/');
  const double den = slash == std::string::npos ? 1 : atof(fraction.c_str() + slash + 1);
  return den > 0 ? atof(fraction.c_str()) / den : 0;
}

// The first n gaps between the times, as "100 100 ...".
std::string FirstGaps(const std::vector<int32_t>& times, size_t n) {
  std::string out;
  for (size_t i = 1; i < times.size() && i <= n; ++i) out += std::to_string(times[i] - times[i - 1]) + " ";
  return out;
}

// The slices of each recorded picture, in order.
std::vector<int> SlicesOfPictures(const std::vector<RecordedFile>& files) {
  std::vector<int> counts;
  for (const RecordedFile& f : files) {
    for (size_t i = 0; i < f.scan.packets.size(); ++i) {
      if (!IsVideoPacketType(f.scan.packets[i].type)) continue;
      const std::string payload = f.packets[i].substr(f.scan.packets[i].headerSize);
      if (clientkit::lav::LaterSliceAt(reinterpret_cast<const BYTE*>(payload.data()),
                                       static_cast<int>(payload.size())) < 0) {
        counts.push_back(0);
      }
      if (!counts.empty()) ++counts.back();
    }
  }
  return counts;
}

// The whole recorded range of a sliced camera exported in the three forms:
// a chunk or frame a picture at the camera's rate, times rising, the clip's
// length within a frame, files ffmpeg reads without a word; the original
// format holds the camera's pictures.
TEST_P(SlicedPictures, ExportsHoldAPictureAFrameAtTheCamerasRate) {
  const Case c = GetParam();
  CRecorderRig rig(20, c.slices > 0 ? c.slices : 1);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = c.slices > 0 ? rig.AddServer() : rig.AddTestCameraServer();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, 4, &files));
  const std::vector<std::string> ref = playertest::FfmpegOfRecorded(rig.root.Dir(), files, c.width, c.height);
  ASSERT_GT(ref.size(), 20u);
  const double fps = c.slices > 0 ? 10.0 : 25.0;  // the clip's; the test camera's
  const long long base = playertest::StartMs(files.front());
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);
  const std::vector<int32_t> pictureTimes = playertest::PictureTimes(files, base);
  ASSERT_GE(pictureTimes.size(), ref.size());
  // The recorder's stop may fall inside the last picture: the original
  // format leaves it out rather than end on a broken picture.
  const std::vector<int> slices = SlicesOfPictures(files);
  ASSERT_EQ(slices.size(), pictureTimes.size());
  const size_t whole = ref.size() - (slices.size() > 1 && slices.back() < slices[slices.size() - 2] ? 1 : 0);
  RecordProperty("last_picture_cut", static_cast<int>(ref.size() - whole));

  playertest::CMessageLog log;
  clienttest::CTempFolder out("slicedexport");
  replon::CH264Player player;
  player.SetWindows(log.Handle(), log.Handle());
  player.SetEncoderFactory(replon::CreateVideoEncoder);
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  for (const RecordedFile& f : files) {
    src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - base));
  }
  src->ReadHeader(0);
  ASSERT_TRUE(player.AttachChannel(0, std::move(src), end));
  player.Seek(0, TRUE);
  player.SetCuePoint(true);
  player.Seek(end + 1, TRUE);
  player.SetCuePoint(false);
  player.RunCommands();

  const struct {
    const char* name;
    int mode;
  } forms[] = {{"c.avi", 0}, {"c.asf", 0}, {"q.avi", 1}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string path = out.Path() + "/" + form.name;
    player.StartExport(path, FALSE, 0, nullptr, 0, 0, 0, 0, form.mode);
    player.RunCommands();
    int succeeded = 0;
    for (const auto& m : log.Take()) succeeded += m.msg == replon::kMsgExportEnded && m.w == 1;
    ASSERT_EQ(succeeded, 1);
    auto v = exporttest::ProbeStream(path, "v:0");
    const size_t packets = static_cast<size_t>(atoi(v["nb_read_packets"].c_str()));
    // A last picture the recording's stop cut short never decodes whole.
    if (form.mode == 0) {
      EXPECT_LE(packets, ref.size());
      EXPECT_GE(packets + 1, ref.size());
    } else {
      EXPECT_EQ(packets, whole);
    }
    // The export takes its rate from the first pictures' stored times: on
    // a miss, those say whether the record or the measure was off.
    EXPECT_NEAR(RateOf(v["r_frame_rate"]), fps, fps * 0.05)
        << v["r_frame_rate"] << "; stored gaps (ms) " << FirstGaps(pictureTimes, 30);
    // The clip lasts from its first picture to its last and one interval
    // more: within a frame, and for ASF, whose pictures sit on the frame
    // grid, half a frame more at either end. A burst at the recording's
    // start (a stall before the recorder's first picture) has no free slots
    // before it: those ASF pictures stand a frame apart after the first, and
    // the clip may last up to a frame a picture.
    // It ends on the last picture it holds: the original format leaves a
    // cut last picture out, a decoded one may never get it whole.
    const bool asf = std::string(form.name) == "c.asf";
    const size_t held = form.mode == 1 ? whole : std::min(packets, ref.size());
    const int32_t lastTime = pictureTimes[pictureTimes.size() - 1 - (ref.size() - held)];
    const double span = (lastTime - pictureTimes.front()) / 1000.0 + 1.0 / fps;
    if (asf) {
      EXPECT_GE(Duration(path), span - 1.5 / fps - 0.002);
      EXPECT_LE(Duration(path), std::max(span, static_cast<double>(packets) / fps) + 1.5 / fps + 0.002);
    } else {
      EXPECT_NEAR(Duration(path), span, 1.0 / fps + 0.002);
    }
    const std::vector<double> times = exporttest::PacketTimes(path);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "packet " << i;
    int status = -1;
    EXPECT_EQ(exporttest::FfmpegSays(path, &status), "");
    EXPECT_EQ(status, 0);
    if (form.mode == 1) {
      const std::string yuv = out.Path() + "/q.yuv";
      ASSERT_EQ(vigiltest::RunCommand("ffmpeg -nostdin -v error -y -i '" + path +
                                      "' -vsync passthrough -f rawvideo -pix_fmt yuv420p '" + yuv + "'"),
                0);
      const std::string all = vigiltest::ReadFile(yuv);
      const size_t y = static_cast<size_t>(c.width) * c.height, ch = y / 4;
      ASSERT_EQ(all.size(), whole * (y + 2 * ch));
      for (size_t i = 0; i < whole; ++i) {
        const std::string pic = all.substr(i * (y + 2 * ch), y + 2 * ch);
        EXPECT_TRUE(pic.substr(0, y) + pic.substr(y + ch, ch) + pic.substr(y, ch) == ref[i]) << "picture " << i;
      }
    }
  }

  // A range ending between two slices of a picture, the later stamped past
  // the end (the recorder stamps slices as they come): the original format
  // ends on that picture, whole.
  const std::vector<int32_t> packetTimes = playertest::RecordedTimes(files, base);
  long split = -1;
  for (size_t p = slices.size() / 2, k = 0; p + 1 < slices.size() && split < 0; ++p) {
    if (k == 0) {
      for (size_t q = 0; q < p; ++q) k += static_cast<size_t>(slices[q]);
    }
    // A slice stamped after the first that is not the picture's last.
    for (int j = 1; j + 1 < slices[p]; ++j) {
      if (packetTimes[k + static_cast<size_t>(j)] > packetTimes[k]) split = static_cast<long>(p);
    }
    k += static_cast<size_t>(slices[p]);
  }
  RecordProperty("split_picture", static_cast<int>(split));
  if (split < 0) return;  // every picture's slices stamped alike
  player.Seek(0, TRUE);
  player.SetCuePoint(true);
  player.Seek(pictureTimes[static_cast<size_t>(split)] + 1, TRUE);
  player.SetCuePoint(false);
  player.RunCommands();
  const std::string path = out.Path() + "/cut.avi";
  player.StartExport(path, FALSE, 0, nullptr, 0, 0, 0, 0, 1);
  player.RunCommands();
  auto v = exporttest::ProbeStream(path, "v:0");
  EXPECT_EQ(static_cast<size_t>(atoi(v["nb_read_packets"].c_str())), static_cast<size_t>(split) + 1);
  int status = -1;
  EXPECT_EQ(exporttest::FfmpegSays(path, &status), "") << "the clip ends inside picture " << split;
  EXPECT_EQ(status, 0);
}

// ffmpeg's decode of a file as whole pictures of `bytes` each, in pix_fmt.
std::vector<codectest::Bytes> FfmpegDecoded(const std::string& path, const char* pixFmt, size_t bytes) {
  const std::string raw = path + ".raw";
  EXPECT_EQ(vigiltest::RunCommand("ffmpeg -nostdin -v error -y -i '" + path +
                                  "' -vsync passthrough -f rawvideo "
                                  "-pix_fmt " +
                                  pixFmt + " '" + raw + "'"),
            0);
  const std::string all = vigiltest::ReadFile(raw);
  std::remove(raw.c_str());
  std::vector<codectest::Bytes> out;
  for (size_t at = 0; at + bytes <= all.size(); at += bytes)
    out.emplace_back(all.begin() + at, all.begin() + at + bytes);
  return out;
}

// Pictures in luma, Cr, Cb order put back in luma, Cb, Cr.
std::vector<codectest::Bytes> CbFirst(const std::vector<std::string>& pictures, int w, int h) {
  const size_t y = static_cast<size_t>(w) * h, c = y / 4;
  std::vector<codectest::Bytes> out;
  for (const std::string& p : pictures) {
    const std::string q = p.substr(0, y) + p.substr(y + c, c) + p.substr(y, c);
    out.emplace_back(q.begin(), q.end());
  }
  return out;
}

// Each picture of shown nearest one of refs at `bound` dB or better, the
// nearest no earlier than the one before's and at most `reach` pictures
// after it (the stream runs forward; a lossy picture may lie nearer one of
// its neighbours than to no picture at all only by chance).
void ExpectNearPictures(const std::vector<codectest::Bytes>& shown, const std::vector<codectest::Bytes>& refs,
                        double bound, size_t least, size_t reach, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_GE(shown.size(), least);
  size_t last = 0;
  double worst = 1000;
  for (size_t k = 0; k < shown.size(); ++k) {
    const std::vector<codectest::Bytes> window(
        refs.begin() + static_cast<ptrdiff_t>(std::min(last, refs.size())),
        refs.begin() + static_cast<ptrdiff_t>(std::min(last + reach + 1, refs.size())));
    const std::pair<size_t, double> best = codectest::Nearest(window, shown[k].data(), shown[k].size());
    ASSERT_LT(best.first, window.size()) << "picture " << k << " has no reference of its size";
    EXPECT_GE(best.second, bound) << "picture " << k << " nearest " << last + best.first;
    worst = std::min(worst, best.second);
    last += best.first;
  }
  testing::Test::RecordProperty(std::string(what) + "_worst_psnr", std::to_string(worst));
}

// The playback engine's frame bitmap and saved snapshot while it plays the
// recorded range, and the range exported in the re-encoded forms: each picture
// ffmpeg's decode of the camera's stream, through the clients' colour
// conversion (45 dB against a floating-point one) or a codec (decoded by
// ffmpeg: Microsoft Video 1 keeps 15-bit colour in 4 x 4 blocks of two
// colours, WMV2 is held to the profile's bit rate), and nothing concealed.
TEST_P(SlicedPictures, SnapshotsAndExportsHoldFfmpegsPictures) {
  const Case c = GetParam();
  CRecorderRig rig(20, c.slices > 0 ? c.slices : 1);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = c.slices > 0 ? rig.AddServer() : rig.AddTestCameraServer();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, 4, &files));
  const std::vector<codectest::Bytes> ref =
      CbFirst(playertest::FfmpegOfRecorded(rig.root.Dir(), files, c.width, c.height), c.width, c.height);
  ASSERT_GT(ref.size(), 20u);
  std::vector<codectest::Bytes> refBgr;
  for (const codectest::Bytes& p : ref) refBgr.push_back(codectest::ReferenceBgr(p, c.width, c.height));
  const size_t bgrBytes = static_cast<size_t>(c.width) * c.height * 3;
  const long long base = playertest::StartMs(files.front());
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);
  auto attach = [&](replon::CH264Player& player) {
    std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
    for (const RecordedFile& f : files)
      src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - base));
    src->ReadHeader(0);
    return player.AttachChannel(0, std::move(src), end);
  };
  clienttest::CTempFolder out("slicedsnap");
  codectest::LavConcealWatch watch;

  // Playing: the frame bitmap after every new picture, and one snapshot
  // saved as a bitmap file while the engine holds that picture.
  {
    CQvManualClock clock;
    CQvClockOverride over(&clock);
    replon::CH264Player player;
    std::atomic<int> shown{0};
    player.SetShowHook([&](int, const BYTE*, int, int, int32_t) { ++shown; });
    std::atomic<clientkit::CAVDecoder*> decoder{nullptr};
    player.SetDecoderFactory([&decoder](int ch, const std::string& tag) {
      std::unique_ptr<clientkit::CAVDecoder> d = replon::CH264Player::CreateDecoder(ch, tag);
      decoder = d.get();
      return d;
    });
    ASSERT_TRUE(attach(player));
    player.Play();
    player.RunCommands();
    std::vector<codectest::Bytes> bitmaps;
    codectest::Bytes saved, bitmapOfSaved;
    int seen = 0;
    for (int i = 0; i < 3000 && player.GetEngineState() == 2; ++i) {
      clock.Advance(10);
      player.OnTick();
      player.RunCommands();
      if (decoder.load() != nullptr) decoder.load()->CallWorker(clientkit::kDecoderRequestDrain);
      if (shown.load() == seen) continue;
      seen = shown.load();
      std::vector<BYTE> px;
      int w = 0, h = 0;
      ASSERT_TRUE(player.GetFrameBitmap(0, px, w, h));
      ASSERT_EQ(w, c.width);
      ASSERT_EQ(h, c.height);
      bitmaps.emplace_back(px.begin(), px.end());
      if (seen == 10) {
        const std::string bmp = out.Path() + "/snap.bmp";
        player.SaveSnapshot(bmp, 0);
        player.RunCommands();
        const std::vector<codectest::Bytes> file = FfmpegDecoded(bmp, "bgr24", bgrBytes);
        ASSERT_EQ(file.size(), 1u) << "the snapshot file";
        saved = file[0];
        bitmapOfSaved = bitmaps.back();
      }
    }
    EXPECT_EQ(player.GetEngineState(), 0) << "the run did not end";
    ExpectNearPictures(bitmaps, refBgr, 45.0, ref.size() * 3 / 4, 4, "frame bitmap");
    EXPECT_TRUE(saved == bitmapOfSaved) << "the saved snapshot is the picture shown";
  }

  // Exported in the re-encoded forms (the original format's pictures are
  // the camera's exactly: ExportsHoldAPictureAFrameAtTheCamerasRate).
  playertest::CMessageLog log;
  replon::CH264Player player;
  player.SetWindows(log.Handle(), log.Handle());
  player.SetEncoderFactory(replon::CreateVideoEncoder);
  ASSERT_TRUE(attach(player));
  player.Seek(0, TRUE);
  player.SetCuePoint(true);
  player.Seek(end + 1, TRUE);
  player.SetCuePoint(false);
  player.RunCommands();
  // Both codecs keep the noisy clip at 27-29 dB and the test camera's
  // picture above 40.
  const struct {
    const char* name;
    int mode;
    bool rgb;      // compared in RGB (the codec's colours) or in YUV
    double bound;  // dB
  } forms[] = {{"c.avi", 0, true, 25.0}, {"c.asf", 0, false, 25.0}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string path = out.Path() + "/" + form.name;
    player.StartExport(path, FALSE, 0, nullptr, 0, 0, 0, 0, form.mode);
    player.RunCommands();
    int succeeded = 0;
    for (const auto& m : log.Take()) succeeded += m.msg == replon::kMsgExportEnded && m.w == 1;
    ASSERT_EQ(succeeded, 1);
    const size_t bytes = form.rgb ? bgrBytes : ref[0].size();
    const std::vector<codectest::Bytes> pictures = FfmpegDecoded(path, form.rgb ? "bgr24" : "yuv420p", bytes);
    ExpectNearPictures(pictures, form.rgb ? refBgr : ref, form.bound, ref.size() - ref.size() / 20, 3, form.name);
  }
  EXPECT_EQ(watch.Concealed(), 0);
}

// The clip's pictures in one, three and eight slices; the test camera with
// as many as its encoder's threads give on this machine.
INSTANTIATE_TEST_SUITE_P(Slices, SlicedPictures,
                         testing::Values(Case{"one", 1, 160, 120}, Case{"three", 3, 160, 120},
                                         Case{"eight", 8, 160, 120}, Case{"testcamera", 0, 320, 240}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
