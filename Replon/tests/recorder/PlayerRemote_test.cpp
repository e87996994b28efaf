// The player against the real recorder over its playback service: login,
// camera and day lists, one remote channel per camera whose frames are the
// recorded packets byte for byte, seeks onto I-frames, the end of the data
// and a recorder that goes away in the middle.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/net/RmtFileDataSource.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "formats/ZyloHeader.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "recorder/RecorderRig.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

CDateTime TimeOf(const RecordTime& t, int addSeconds) {
  CDateTime d(t.year, t.month, t.day, t.hour, t.minute, t.second);
  return d + CDateTimeSpan(0, 0, 0, addSeconds);
}

struct Played {
  std::vector<std::string> frames;
  std::vector<int32_t> times;
  int last = 0;
};

// Every frame of a source until it reports no frame at the end (bounded).
Played PlayAll(replon::CRmtFileDataSource& src) {
  Played p;
  for (int i = 0; i < 20000; ++i) {
    FrameDesc desc;
    memset(&desc, 0, sizeof(desc));
    std::vector<int32_t> times;
    p.last = src.ReadNextFrame(&desc, times);
    if (p.last != replon::kFrameRead) break;
    const std::string frame(reinterpret_cast<const char*>(src.SourceBuf()), static_cast<size_t>(desc.lSize));
    p.frames.push_back(frame);
    p.times.push_back(desc.lTimeStamp);
  }
  return p;
}

bool IsIFrame(const std::string& frame) {
  if (frame.size() < sizeof(ZyloPacketHeader)) return false;
  ZyloPacketHeader h;
  memcpy(&h, frame.data(), sizeof(h));
  return h.packet_type == 1 || h.packet_type == 16385;
}

}  // namespace

TEST(PlayerRemoteRig, RecordedRangePlaysBackOverThePlaybackService) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  for (int c = 1; c <= 3; ++c) rig.AddCamera(c, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0, 1, 2})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  std::vector<RecordedFile> files[3];
  for (int r = 0; r < 3; ++r) {
    files[r] = rectest::ChannelFiles(rig.Store(), r, false);
    ASSERT_FALSE(files[r].empty()) << "channel " << r;
  }
  // A second run serves the first one's recordings; its own start after a
  // pause, so nothing of it falls into the range.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  const std::string address = "127.0.0.1";
  const std::string url = "qvpp://" + address + "/";

  replon::CQVPPClient client;
  client.SetPort(rig.daemon.playbackPort);
  replon::QvppLoginInfo login;
  ASSERT_EQ(0, client.Login(url, "viewer", "secret", login));
  EXPECT_NE(0u, login.sessionNo);
  EXPECT_EQ("Sentrio", login.serverType);
  EXPECT_EQ(1, client.ServerKind());
  replon::QvppLoginInfo refused;
  EXPECT_EQ(602, client.Login(url, "viewer", "wrong", refused));  // the server's status

  std::vector<std::string> names;
  std::vector<DWORD> ids;
  ASSERT_TRUE(client.GetCamInfo(url, login.sessionNo, names, ids));
  EXPECT_GE(names.size(), 3u);
  std::vector<DayLogEntry> days;
  ASSERT_TRUE(client.GetDayLogs2(url, login.sessionNo, days));
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(files[0].front().entry.start.day, days[0].m_Date.GetDay());
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(days[0].m_SysLog[r].empty()) << "camera " << r;
  ASSERT_TRUE(client.GetRecLog(url, login.sessionNo, days[0]));
  EXPECT_EQ(files[0].size(), days[0].m_RecLog[0].size());

  RecordTime first = files[0].front().entry.start, last = files[0].back().entry.end;
  for (int r = 1; r < 3; ++r) {
    if (files[r].front().entry.start < first) first = files[r].front().entry.start;
    if (last < files[r].back().entry.end) last = files[r].back().entry.end;
  }
  const CDateTime begin = TimeOf(first, 0), end = TimeOf(last, 1);
  RecordTime whole = first;
  whole.ms = 0;
  const long long base = rectest::EpochMs(whole);

  // Each camera's range: every recorded packet, in order, byte for byte;
  // past the end no frame, and the data reported ended.
  for (int r = 0; r < 3; ++r) {
    replon::CRmtFileDataSource src;
    src.SetSessionNo(login.sessionNo);
    src.Client().SetPort(rig.daemon.playbackPort);
    ASSERT_TRUE(src.Setup(address, begin, end, static_cast<DWORD>(r)));
    EXPECT_EQ(files[r].size(), src.m_vH264File.size());
    EXPECT_EQ("H264", src.Tag());
    EXPECT_TRUE(src.IsIPCamera());
    const Played p = PlayAll(src);
    EXPECT_EQ(replon::kFrameNone, p.last);
    EXPECT_TRUE(src.EndOfData());
    SCOPED_TRACE(r);
    playertest::ExpectFramesAsRecorded(p.frames, p.times, files[r], base);
    ASSERT_FALSE(p.frames.empty());
    EXPECT_TRUE(IsIFrame(p.frames.front()));

    // A seek into the middle lands on a recorded I-frame at the time told.
    if (r == 0) {
      int32_t at = p.times[p.times.size() / 2];
      ASSERT_TRUE(src.Seek(at));
      FrameDesc desc;
      memset(&desc, 0, sizeof(desc));
      std::vector<int32_t> times;
      ASSERT_EQ(replon::kFrameRead, src.ReadNextFrame(&desc, times));
      const std::string frame(reinterpret_cast<const char*>(src.SourceBuf()), static_cast<size_t>(desc.lSize));
      EXPECT_TRUE(IsIFrame(frame));
      EXPECT_EQ(at, desc.lTimeStamp);
      const auto it = std::find(p.frames.begin(), p.frames.end(), frame);
      ASSERT_TRUE(it != p.frames.end());
      EXPECT_EQ(p.times[static_cast<size_t>(it - p.frames.begin())], at);
    }
  }

  // The engine opens one channel per camera of the mask over the range.
  {
    CQvManualClock clock;
    CQvClockOverride over(&clock);
    replon::CH264Player player;
    player.SetServerInfo(true, address, rig.daemon.playbackPort);
    player.SetSessionNo(login.sessionNo);
    replon::PlaybackRequest req;
    req.begin = begin;
    req.end = end;
    req.cameraMask = 0x7;
    player.OpenPlayback(req);
    player.RunCommands();
    EXPECT_EQ(3, player.GetOpenChannelCount());
    EXPECT_EQ(static_cast<int>((end - begin).GetTotalSeconds() * 1000), player.GetEndTime());
    int shown = 0;
    player.SetShowHook([&](int, const BYTE*, int, int, int32_t) { ++shown; });
    player.Play();
    player.RunCommands();
    for (int i = 0; i < 1000 && player.GetEngineState() == 2; ++i) {
      clock.Advance(33);
      player.OnTick();
      player.RunCommands();
    }
    EXPECT_GT(shown, 0);
  }

  // A backup of the range: the size asked first is the files' total, every
  // recording comes down as the store holds it, and the downloaded folder
  // is a store of its own that the store checker passes.
  {
    uint64_t size = 0;
    ASSERT_TRUE(client.QueryRecSize(url, login.sessionNo, begin, end, 0x7, false, size));
    uint64_t total = 0;
    for (int r = 0; r < 3; ++r) {
      for (const RecordedFile& f : files[r]) total += vigiltest::ReadFile(f.path).size();
    }
    EXPECT_EQ(total, size);
    replon::CClientBackupInfo info;
    const std::string backup = rig.root.Path("/backup/VIDEODATA");
    info.m_sBakDestPath = backup.c_str();
    ASSERT_TRUE(client.BackupInit(url, login.sessionNo, begin, end, 0x7, false, info));
    size_t recordings = 0;
    for (size_t i = 0; i < info.m_vFileList.size(); ++i) {
      std::atomic<uint64_t> received{0};
      ASSERT_TRUE(client.BackupBegin(url, login.sessionNo, info, i, received)) << info.m_vFileList[i].c_str();
      const std::string server = info.m_vFileList[i].c_str();
      if (server.size() > 4 && server.compare(server.size() - 4, 4, ".dat") == 0) {
        std::string folder, name;
        ASSERT_TRUE(replon::CQVPPClient::LocalBackupPath(server, folder, name));
        EXPECT_EQ(0, vigiltest::RunCommand("cmp '" + server + "' '" + backup + "/" + folder + name + "'"));
        ++recordings;
      }
    }
    EXPECT_EQ(files[0].size() + files[1].size() + files[2].size(), recordings);
    EXPECT_TRUE(client.BackupUninit(url, login.sessionNo));
    std::string out;
    EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + backup + "'", &out)) << out;
    EXPECT_EQ("", out);
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(files[r].size(), rectest::ChannelFiles(backup, r, false).size()) << "camera " << r;
    }
  }

  // System-log lines of a session reach the recorder's database; POS
  // requests are not served by the daemon.
  {
    replon::QvppLoginInfo second;
    ASSERT_EQ(0, client.Login(url, "viewer", "secret", second));
    EXPECT_TRUE(client.AddSystemLog(url, second.sessionNo, 3, {"backup one", "backup two", "backup three"}));
    std::vector<replon::PosRecordItem> records;
    EXPECT_FALSE(client.PosRecord(url, second.sessionNo, "", {}, begin, end, records));
    std::vector<clientkit::EPOS_Setting> settings;
    EXPECT_FALSE(client.QueryPosSetting(url, second.sessionNo, settings));
    EXPECT_TRUE(client.Logout(url, second.sessionNo));
    char day[16];
    snprintf(day, sizeof(day), "%04d%02d%02d", first.year, first.month, first.day);
    const std::string db = rig.Store() + "/" + day + "/SystemLog.db";
    std::string rows;
    for (int i = 0; i < 100; ++i) {
      rows.clear();
      vigiltest::RunCommand("sqlite3 '" + db + "' 'select EventString from SysLog where EventNumber = 35 order by Id'",
                            &rows);
      if (rows.find("three") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ("backup one\nbackup two\nbackup three\n", rows);
  }

  // The recorder stopped in the middle of a play: the next read fails,
  // the data counts as ended, nothing reconnects.
  replon::CRmtFileDataSource src;
  src.SetSessionNo(login.sessionNo);
  src.Client().SetPort(rig.daemon.playbackPort);
  ASSERT_TRUE(src.Setup(address, begin, end, 0));
  FrameDesc desc;
  std::vector<int32_t> times;
  ASSERT_EQ(replon::kFrameRead, src.ReadNextFrame(&desc, times));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  int rc = replon::kFrameRead;
  for (int i = 0; i < 3 && rc == replon::kFrameRead; ++i) rc = src.ReadNextFrame(&desc, times);
  EXPECT_EQ(replon::kFrameEnd, rc);
  EXPECT_TRUE(src.EndOfData());
  EXPECT_FALSE(src.Client().StreamOpen());
}

// A channel opened from the recorder's live streaming service (command 12):
// from its first I-frame on, the packets the camera sent, as the recorder
// stored them (the status tag aside); the recorder stopping ends it.
TEST(PlayerRemoteRig, AStreamChannelHandsOutWhatTheRecorderStores) {
  CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  const unsigned long session = rectest::LiveLogin(rig.daemon.livePort);
  ASSERT_NE(0u, session);

  replon::CH264Player player;
  static const int kVersion[4] = {0, 0, 0, 0};
  player.SetStreamSource(0, "qvsp://127.0.0.1/live#0", "Sentrio", kVersion, static_cast<DWORD>(session));
  player.OpenRemoteChannel(0, rig.daemon.livePort);
  player.RunCommands();
  ASSERT_TRUE(player.IsChannelOpen(0)) << player.GetErrorCode() << rig.daemon.Output();
  EXPECT_TRUE(player.GetChannelSlot(0)->IsStream());
  replon::C264DataSource* src = player.GetChannelSlot(0)->Source();
  EXPECT_EQ("H264", src->Tag());
  src->SetDropAudio(false);

  // Each frame: the audio met before it, then one video packet.
  std::vector<std::string> packets;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (packets.size() < 100 && std::chrono::steady_clock::now() < end) {
    FrameDesc desc;
    std::vector<int32_t> times;
    const int rc = src->ReadNextFrame(&desc, times);
    ASSERT_NE(replon::kFrameEnd, rc);
    if (rc != replon::kFrameRead) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    for (const int32_t t : times) EXPECT_EQ(0, t);
    const BYTE* p = src->SourceBuf();
    size_t left = static_cast<size_t>(desc.lSize);
    while (left >= sizeof(ZyloPacketHeader)) {
      ZyloPacketHeader h;
      memcpy(&h, p, sizeof(h));
      const size_t whole = std::min(left, sizeof(h) + h.packet_size);
      std::string bytes(reinterpret_cast<const char*>(p), whole);
      bytes[1] = 0;  // the status tag travels in the tag byte
      packets.push_back(bytes);
      p += whole;
      left -= whole;
    }
  }
  // The comparison starts at the first I-frame; audio queued ahead of it
  // came out with it.
  while (!packets.empty() && !IsIFrame(packets.front())) packets.erase(packets.begin());
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  rectest::ExpectLiveAsRecorded(packets, rectest::AllPackets(rectest::ChannelFiles(rig.Store(), 0)));

  // The recorder gone, the channel ends; nothing reconnects.
  int rc = replon::kFrameRead;
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rc != replon::kFrameEnd && std::chrono::steady_clock::now() < gone) {
    FrameDesc desc;
    std::vector<int32_t> times;
    rc = src->ReadNextFrame(&desc, times);
    if (rc != replon::kFrameEnd) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(replon::kFrameEnd, rc);
}
