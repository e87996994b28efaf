#include "recorder/RecorderRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "core/UserAccount.h"
#include "record/RecordStoreCheck.h"
#include "servers/RTPSender.h"
#include "support/camkit/FakeCamera.h"

namespace rectest {

namespace {

// Made clips, kept beside the test program for the rest of its build
// folder's runs: a rig's clip cost it two ffmpeg runs (up to a second of
// processor time), and every rig of the same length, rate and slices can
// play the same one. A clip goes in whole, as a folder renamed into place,
// so its two files are always of one encode.
std::string ClipCache() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string() + "/rig-clips";
}

bool CopyClip(const std::string& from, const std::string& to) {
  std::error_code ec;
  for (const char* name : {"/clip.mp4", "/clip.h264"}) {
    std::filesystem::copy_file(from + name, to + name, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

}  // namespace

bool MakeClip(const std::string& dir, int seconds, int fps, Clip& clip, int slices) {
  clip.mp4 = dir + "/clip.mp4";
  clip.fps = fps;
  const std::string annexB = dir + "/clip.h264";
  const std::string cache = ClipCache();
  const std::string kept =
      cache + "/" + std::to_string(seconds) + "s" + std::to_string(fps) + "fps" + std::to_string(slices) + "slices";
  if (cache.empty() || !CopyClip(kept, dir)) {
    // Noise keeps the pictures from compressing to nothing: about 70 kB/s,
    // so the store's write buffer reaches the disk every second or so.
    const std::string rate = std::to_string(fps);
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=" + rate +
                             ",noise=alls=20:allf=t -t " + std::to_string(seconds) +
                             " -c:v libx264 -preset ultrafast -profile:v baseline -pix_fmt yuv420p -qp 18 -g " + rate +
                             " -x264-params slices=" + std::to_string(slices) + ":threads=1 '" + clip.mp4 +
                             "' && ffmpeg -nostdin -v error -y -i '" + clip.mp4 +
                             "' -c copy -bsf:v h264_mp4toannexb -f h264 '" + annexB + "'";
    if (vigiltest::RunCommand(make) != 0) return false;
    std::error_code ec;
    const std::string part = kept + ".part" + std::to_string(getpid());
    std::filesystem::create_directories(part, ec);
    // Another rig's copy may be there first: then this one is let go.
    if (!ec && CopyClip(dir, part)) std::filesystem::rename(part, kept, ec);
    std::filesystem::remove_all(part, ec);
  }
  const std::string stream = vigiltest::ReadFile(annexB);
  clip.frames = PictureUnits(stream);
  for (const std::string& u : NalUnits(stream)) {
    if ((u[0] & 0x1F) == 7 && clip.sps.empty()) clip.sps = u;
    if ((u[0] & 0x1F) == 8 && clip.pps.empty()) clip.pps = u;
  }
  return static_cast<int>(clip.frames.size()) == seconds * fps * slices;
}

std::vector<std::string> PictureUnits(const std::string& annexB) {
  std::vector<std::string> out;
  for (std::string& u : NalUnits(annexB)) {
    const int type = u[0] & 0x1F;
    if (type >= 1 && type <= 5) out.push_back(std::move(u));
  }
  return out;
}

std::vector<std::string> NalUnits(const std::string& b) {
  std::vector<std::string> out;
  size_t at = b.find(std::string("\0\0\1", 3));
  while (at != std::string::npos) {
    const size_t start = at + 3;
    size_t next = b.find(std::string("\0\0\1", 3), start);
    size_t end = next == std::string::npos ? b.size() : next;
    while (end > start && b[end - 1] == '\0') --end;
    if (end > start) out.push_back(b.substr(start, end - start));
    at = next;
  }
  return out;
}

std::vector<std::string> RecordedFile::Pictures() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (!IsVideoPacketType(scan.packets[i].type)) continue;
    const std::string payload = packets[i].substr(scan.packets[i].headerSize);
    for (std::string& u : PictureUnits(payload)) out.push_back(std::move(u));
  }
  return out;
}

std::vector<RecordedFile> ChannelFiles(const std::string& store, int channel, bool withUnindexed) {
  std::vector<RecordedFile> out;
  for (const std::string& rel : ListChannelRecordFiles(store.c_str(), channel, withUnindexed)) {
    RecordedFile f;
    f.path = store + "/" + rel;
    const std::string day = rel.substr(0, rel.find('/'));
    std::vector<RcdEntry> entries;
    ReadDayIndex(DayIndexPath(store + "/" + day, channel).c_str(), entries);
    for (const RcdEntry& e : entries) {
      if (day + "/" + e.RelativePath() == rel) {
        f.indexed = true;
        f.entry = e;
      }
    }
    if (!ScanRecordFile(f.path.c_str(), f.scan)) continue;
    const std::string bytes = vigiltest::ReadFile(f.path);
    for (const RecordPacketInfo& p : f.scan.packets) f.packets.push_back(bytes.substr(p.pos, p.headerSize + p.size));
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::string> CheckStore(const std::string& store, bool orphans) {
  RecordCheckOptions options;
  options.orphans = orphans;
  std::vector<std::string> findings;
  CheckRecordStore(store.c_str(), options, findings);
  return findings;
}

long long EpochMs(const RecordTime& t) {
  return vigiltest::LocalTimeOf(t.year, t.month, t.day, t.hour, t.minute, t.second) * 1000LL + t.ms;
}

// The channel's packets, files in order.
std::vector<std::string> AllPackets(const std::vector<RecordedFile>& files) {
  std::vector<std::string> out;
  for (const RecordedFile& f : files) out.insert(out.end(), f.packets.begin(), f.packets.end());
  return out;
}

// Checks one channel of a finished run: every file indexed; its pictures
// are the clip's from the first frame on, exactly once, in order; and its
// files cover the run from the first file on, with no gaps.
void ExpectWholeRun(const std::vector<RecordedFile>& files, const Clip& clip, long long startMs, long long stopMs) {
  ASSERT_FALSE(files.empty());
  std::vector<std::string> pictures;
  for (const RecordedFile& f : files) {
    EXPECT_TRUE(f.indexed) << f.path;
    const std::vector<std::string> p = f.Pictures();
    pictures.insert(pictures.end(), p.begin(), p.end());
  }
  ASSERT_LE(pictures.size(), clip.frames.size());
  size_t same = 0;
  while (same < pictures.size() && pictures[same] == clip.frames[same]) ++same;
  EXPECT_EQ(pictures.size(), same) << "the recorded pictures part from the clip's at " << same;

  const long long first = EpochMs(files.front().entry.start), last = EpochMs(files.back().entry.end);
  // Connecting (under the sanitizers on a busy machine) is the only part of
  // the run the channel may miss; stopping cuts at most the frames in flight.
  EXPECT_LT(first - startMs, 15000);
  EXPECT_GT(last, stopMs - 2000);
  for (size_t i = 1; i < files.size(); ++i) {
    EXPECT_LE(EpochMs(files[i].entry.start) - EpochMs(files[i - 1].entry.end), 1000) << files[i].path;
  }
  // The frames recorded are the frames of the recorded time.
  const double expected = (last - first) / 1000.0 * clip.fps;
  EXPECT_NEAR(expected, static_cast<double>(pictures.size()), clip.fps * 1.5);
}

namespace {

WORD PacketTypeOf(const std::string& packet) {
  WORD type = 0;
  if (packet.size() >= 4) memcpy(&type, &packet[2], 2);
  return type;
}

}  // namespace

// Checks a live viewer's packets against the channel's recorded packets:
// from the viewer's first packet on they are the recorded ones, byte for
// byte (but the status tag), none missing, until the viewer stopped, but
// where the viewer fell behind and the live queue moved it on to a later
// key picture's start (which a loaded machine may make it do). Where they
// part otherwise, the message says how: the store lacking packets the
// viewer had (lost data), the viewer skipping recorded ones to no key
// picture, a packet changed, or only the viewer's last packets missing
// from the store.
void ExpectLiveAsRecorded(const std::vector<std::string>& live, const std::vector<std::string>& recorded) {
  ASSERT_GT(live.size(), 50u);
  std::vector<std::string> rec = recorded;
  for (std::string& p : rec) p[1] = 0;
  size_t at = std::find(rec.begin(), rec.end(), live.front()) - rec.begin();
  ASSERT_LT(at, rec.size()) << "the viewer's first packet is not recorded";
  EXPECT_TRUE(IsIFramePacketType(PacketTypeOf(live.front())));
  size_t i = 0, r = at;
  while (i < live.size()) {
    if (r < rec.size() && live[i] == rec[r]) {
      ++i;
      ++r;
      continue;
    }
    if (r < rec.size() && IsIFramePacketType(PacketTypeOf(live[i]))) {
      const auto ahead = std::find(rec.begin() + static_cast<long>(r), rec.end(), live[i]);
      if (ahead != rec.end()) {
        r = static_cast<size_t>(ahead - rec.begin());
        continue;
      }
    }
    break;
  }
  if (i == live.size()) return;
  std::string how;
  if (r == rec.size()) {
    how = "the store ends there, before the viewer's last " + std::to_string(live.size() - i) + " packets";
  } else {
    const auto inRec = std::find(rec.begin() + static_cast<long>(r), rec.end(), live[i]);
    const auto inLive = std::find(live.begin() + static_cast<long>(i), live.end(), rec[r]);
    if (inRec != rec.end()) {
      const size_t j = static_cast<size_t>(inRec - rec.begin());
      how = "mid-stream: the viewer skipped " + std::to_string(j - r) + " recorded packets, going on at recorded " +
            std::to_string(j) + " (packet type " + std::to_string(PacketTypeOf(rec[j])) + ")";
    } else if (inLive != live.end()) {
      how = "mid-stream: the store lacks " + std::to_string(inLive - live.begin() - static_cast<long>(i)) +
            " packets the viewer had, and goes on with the viewer's " + std::to_string(inLive - live.begin());
    } else {
      how = "mid-stream: the viewer's packet (type " + std::to_string(PacketTypeOf(live[i])) + ", " +
            std::to_string(live[i].size()) + " bytes) is not recorded, recorded " + std::to_string(r) + " (type " +
            std::to_string(PacketTypeOf(rec[r])) + ", " + std::to_string(rec[r].size()) +
            " bytes) never reached the viewer";
    }
  }
  // The viewer may see a few frames the store had not yet flushed at the stop.
  EXPECT_GE(i + 3, live.size()) << "live and recorded part at packet " << i << " of " << live.size() << " (recorded "
                                << r << " of " << rec.size() << "): " << how;
}

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ClockAtNoon() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  const long long noon = vigiltest::LocalTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0);
  return "VIGIL_TEST_CLOCK_OFFSET_S=" + std::to_string(noon - static_cast<long long>(now));
}

CamStatusReply Status(coretest::CDaemonProcess& daemon) {
  CamStatusReply reply;
  memset(&reply, 0, sizeof(reply));
  std::string bytes;
  if (daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS") == 0 && daemon.Reply(bytes)) {
    memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
  }
  return reply;
}

bool WaitConnected(coretest::CDaemonProcess& daemon, const std::vector<int>& channels, int ms) {
  for (int waited = 0;; waited += 100) {
    const CamStatusReply s = Status(daemon);
    bool all = true;
    for (int ch : channels) all = all && (s.status[ch] & 3) == qvCamConnected;
    if (all) return true;
    if (waited >= ms) return false;
    coretest::SleepFor(100);
  }
}

void WriteUsers(const vigiltest::CTestRoot& root) {
  vigiltest::WriteFile(root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n");
  std::string hash;
  vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash);
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  vigiltest::WriteFile(root.Path("/etc/shadow"), "viewer:" + hash + ":19000:0:99999:7:::\n");
}

namespace {

unsigned long Login(int port, const char* scheme, const char* version, const char* versionHeader) {
  std::string scrambled = "secret";
  CUserAccount::Crypt(&scrambled[0], static_cast<DWORD>(scrambled.size()), nullptr, 0);
  const std::string headers = std::string("Username: viewer\r\nPassword-Length: 6\r\n") + versionHeader;
  vigiltest::QvspReply r =
      vigiltest::QvspRequest(port, vigiltest::QvspRequestText("USERLOGIN", scheme, version, 1, headers) + scrambled);
  return r.code == 200 ? static_cast<unsigned long>(r.Number("User-Session-No")) : 0;
}

}  // namespace

unsigned long LiveLogin(int port) { return Login(port, "qvsp://127.0.0.1/", "QVSP/1.0", "HasTextSession: 0\r\n"); }
unsigned long PlaybackLogin(int port) {
  return Login(port, "qvpp://127.0.0.1/", "QVPP/1.0", "QVPP-Client-Version: 2.0\r\n");
}

CLiveViewer::CLiveViewer(int port, unsigned long session, int camera) {
  m_stream = vigiltest::OpenQvspStream(port, "QVSP/1.0", std::to_string(camera), session);
  m_opened = m_stream.media && m_stream.play.code == 200;
  if (!m_opened) return;
  m_reader = std::thread([this] {
    vigiltest::CQvspClient& c = *m_stream.media;
    c.Answer(QVSP_ANSWER_STOP);  // reads on without answering each packet
    vigiltest::QvspMediaPacket p;
    while (!m_stop) {
      if (!c.ReadMedia(false, p, 200)) continue;
      std::string bytes(p.bytes.begin(), p.bytes.end());
      if (bytes.size() >= 2) bytes[1] = 0;  // the status tag travels in the header's tag byte
      CMutexLock g(m_mutex);
      m_packets.push_back(std::move(bytes));
    }
  });
}

void CLiveViewer::Stop() {
  m_stop = true;
  if (m_reader.joinable()) m_reader.join();
  if (m_stream.media) m_stream.media->Close();
}

std::vector<std::string> CLiveViewer::Packets() {
  CMutexLock g(m_mutex);
  return m_packets;
}

size_t CLiveViewer::VideoCount() {
  size_t video = 0;
  CMutexLock g(m_mutex);
  for (const std::string& p : m_packets) video += IsVideoPacketType(PacketTypeOf(p)) ? 1 : 0;
  return video;
}

bool CLiveViewer::WaitVideo(size_t count, int ms) {
  for (int waited = 0;; waited += 100) {
    if (VideoCount() >= count) return true;
    if (waited >= ms) return false;
    coretest::SleepFor(100);
  }
}

CRecorderRig::CRecorderRig(int clipSeconds, int slices, int fps) {
  if (!rtspgst::Available() || !vigiltest::HaveTool("ffmpeg")) return;
  m_ready = MakeClip(root.Dir(), clipSeconds, fps, m_clip, slices);
}

CRecorderRig::~CRecorderRig() {
  // The daemon goes before its cameras: a camera going first would be a drop.
  daemon.WaitExit(0);
  m_cameras.clear();
  m_servers.clear();
}

int CRecorderRig::AddServer(int port, int sessionTimeoutSec) {
  m_servers.emplace_back(new rtspgst::GstServer("basic", sessionTimeoutSec, "/file", vivotest::kUser, "secret",
                                                {"--file", m_clip.mp4}, port));
  m_serverPorts.push_back(m_servers.back()->Port());
  m_serverPaths.push_back("file");
  m_servers.back()->WaitReady();
  return static_cast<int>(m_servers.size()) - 1;
}

int CRecorderRig::AddTestCameraServer() {
  m_servers.emplace_back(new rtspgst::GstServer("basic", 60, "/h264", vivotest::kUser, "secret"));
  m_serverPorts.push_back(m_servers.back()->Port());
  m_serverPaths.push_back("h264");
  m_servers.back()->WaitReady();
  return static_cast<int>(m_servers.size()) - 1;
}

int CRecorderRig::AddSlowServer(int msPerPicture) {
  const std::string mp4 = root.Dir() + "/slow.mp4";
  const std::string rate = "1000/" + std::to_string(msPerPicture);
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=" + rate +
                           " -t 90 -c:v libx264 -preset ultrafast -profile:v baseline -pix_fmt yuv420p -g 1 '" + mp4 +
                           "'";
  if (vigiltest::RunCommand(make) != 0) return -1;
  m_servers.emplace_back(new rtspgst::GstServer("basic", 60, "/file", vivotest::kUser, "secret", {"--file", mp4}, 0));
  m_serverPorts.push_back(m_servers.back()->Port());
  m_serverPaths.push_back("file");
  m_servers.back()->WaitReady();
  return static_cast<int>(m_servers.size()) - 1;
}

void CRecorderRig::StopServer(int i) {
  m_servers[i]->Stop();
  // Let go, the port would be free to any program on the machine, and a
  // connect of the recorder's to it may even be given it as its own end.
  if (m_stoppedPorts.size() <= static_cast<size_t>(i)) m_stoppedPorts.resize(static_cast<size_t>(i) + 1);
  m_stoppedPorts[i].reset(new vigiltest::CHeldPort(m_serverPorts[i]));
}

bool CRecorderRig::RestartServer(int i) {
  // A server that found the port taken all the same is started again until
  // it binds; a loaded machine may take long to start one.
  for (int attempt = 0; attempt < 30; ++attempt) {
    m_servers[i].reset();
    m_servers[i].reset(new rtspgst::GstServer("basic", 60, "/file", vivotest::kUser, "secret", {"--file", m_clip.mp4},
                                              m_serverPorts[i]));
    if (m_servers[i]->WaitReady(60000)) {
      if (static_cast<size_t>(i) < m_stoppedPorts.size()) m_stoppedPorts[i].reset();
      return true;
    }
    if (m_servers[i]->Lines().find("FAILED attach") == std::string::npos) return false;
    coretest::SleepFor(500);
  }
  return false;
}

vivotest::CVivoFakeCamera& CRecorderRig::AddCamera(int channel, Transport transport, int server, int rtspPort) {
  Camera c{channel, transport, std::unique_ptr<vivotest::CVivoFakeCamera>(new vivotest::CVivoFakeCamera("", false))};
  const int port = server >= 0 ? m_serverPorts[server] : rtspPort;
  c.fake->UseRtspServer("IP8161-VVTK-0100a", port, server >= 0 ? m_serverPaths[server] : "file");
  c.fake->Set("videoin_c0_s0_codectype", "h264");
  m_cameras.push_back(std::move(c));
  return *m_cameras.back().fake;
}

void CRecorderRig::WriteConfig() {
  std::string ini, mode = "[RecordingMode]\nMode=Always\n";
  for (const Camera& c : m_cameras) {
    char section[16];
    snprintf(section, sizeof(section), "[Camera%02d]\n", c.channel);
    ini += std::string(section) + "CameraName=Cam" + std::to_string(c.channel) +
           "\nHostIP=127.0.0.1\nPort=" + std::to_string(c.fake->Port()) + "\nUserName=" + vivotest::kUser +
           "\nPassword=secret\nBrand=4\nManufacturer=4\nModelName=IP8161\nProtocol=" +
           std::to_string(c.transport == Transport::kTcp   ? LITE_PROTOCOL_TCP
                          : c.transport == Transport::kUdp ? LITE_PROTOCOL_UDP
                                                           : LITE_PROTOCOL_HTTP) +
           "\n";
    mode += "Camera" + std::to_string(c.channel) + "=1\n";
  }
  vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"), ini);
  vigiltest::WriteFile(root.Path("/etc/nvr/recordingmode.ini"), mode);
  WriteUsers(root);
}

}  // namespace rectest
