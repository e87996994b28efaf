// The QVSP control client and the stream receiver against the real vigil
// daemon on loopback, recording one fake Vivotek camera.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/HeaderOptions.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/net/QVSPReceiver.h"
#include "recorder/RecorderRig.h"
#include "support/ClientTestRoot.h"

namespace ck = clientkit;
using rectest::CRecorderRig;
using rectest::Transport;

namespace {

const char* kUrl = "qvsp://127.0.0.1/";

// The fixture user with the PTZ and e-map editing rights as well.
void WriteViewer(CRecorderRig& rig) {
  vigiltest::WriteFile(rig.root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;0;1;0;1\n");
}

// The text-session side of the login: keeps the connection it is given.
class KeptSession : public ck::ITextSessionLink {
 public:
  ~KeptSession() override {
    if (socket > 0) ::close(socket);
  }
  bool IsRunning() const override { return false; }
  bool IsEnded() const override { return false; }
  void Close() override {}
  void Assign(ck::SOCKET s) override { socket = s; }
  void SetHasTextSession(int) override {}
  BOOL Create() override { return TRUE; }
  void LogoutAndClose() override { ++logouts; }
  ck::SOCKET socket = 0;
  int logouts = 0;
};

// True when fd stays open (no close from the peer) for ms.
bool StaysOpen(int fd, int ms) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, ms) == 0) return true;
  char c;
  return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Media as the receiver delivers it: packets with the status tag cleared,
// and the 2.0 types.
struct Collected {
  std::mutex mutex;
  std::vector<std::string> packets;
  std::vector<uint16_t> types;
  std::vector<bool> arrivedBefore;
  ck::CQVSPReceiver* receiver = nullptr;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return packets.size();
  }
};

void AddPackets(Collected& c, const uint8_t* p, size_t n) {
  // One frame may hold several packets, each a 12-byte header and its size.
  while (n >= 12) {
    uint32_t size = 0;
    std::memcpy(&size, p + 8, 4);
    const size_t whole = std::min<size_t>(n, 12 + size);
    std::string bytes(reinterpret_cast<const char*>(p), whole);
    bytes[1] = 0;
    c.packets.push_back(bytes);
    p += whole;
    n -= whole;
  }
}

void OnFrame(const void* frame, int length, void* user) {
  auto* c = static_cast<Collected*>(user);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->arrivedBefore.push_back(c->receiver->IsDataArrived());
  if (length >= 0) {
    AddPackets(*c, static_cast<const uint8_t*>(frame), static_cast<size_t>(length));
    return;
  }
  const auto* rec = static_cast<const ck::SQvspPacketRecord*>(frame);
  c->types.push_back(rec->type);
  if (rec->type != ck::kQvspHeaderPacket) AddPackets(*c, rec->pData, rec->nLength);
}

// A stream opened the way the live view opens one, its SETUP connection
// handed to a receiver.
struct Stream {
  vigiltest::QvspStream opened;
  ck::CQVSPReceiver receiver;
  Collected collected;
  bool Open(int port, const std::string& version, const std::string& name, unsigned long session) {
    opened = vigiltest::OpenQvspStream(port, version, name, session);
    if (!opened.media || opened.play.code != 200) {
      ADD_FAILURE() << version << " " << name << ": " << opened.setup.raw << opened.play.raw;
      return false;
    }
    receiver.Assign(::dup(opened.media->Fd()));
    opened.media->Close();
    collected.receiver = &receiver;
    receiver.SetCallBack(OnFrame, &collected);
    if (version == "QVSP/2.0") receiver.SetVersion2();
    receiver.m_dwSession = static_cast<DWORD>(opened.session);
    receiver.Start();
    return true;
  }
};

}  // namespace

TEST(QvspRecorder, LoginAndControlRequests) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  WriteViewer(rig);
  rig.daemon.workDir = rig.root.MakeVolume();
  ASSERT_FALSE(rig.daemon.workDir.empty());
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();

  ck::CQVSPClient client;
  client.SetPort(rig.daemon.livePort);
  {
    ck::SQvspLoginInfo refused;
    EXPECT_EQ(client.UserLogin(kUrl, "viewer", "wrong", refused), 602);
    EXPECT_EQ(client.UserLogin(kUrl, "nobody", "secret", refused), 601);
  }
  KeptSession text;
  ck::SQvspLoginInfo info;
  ASSERT_EQ(client.UserLogin(kUrl, "viewer", "secret", info, &text), 0) << rig.daemon.Output();
  const DWORD session = info.dwUserSession;
  EXPECT_NE(session, 0u);
  EXPECT_EQ(info.szServerType, "Sentrio");
  // Every camera the viewer may see, each with all seven values.
  ASSERT_GE(info.vChannelNumbers.size(), 1u);
  EXPECT_EQ(info.vCameraIDs.size(), info.vChannelNumbers.size());
  EXPECT_EQ(info.vCameraNames.size(), info.vChannelNumbers.size());
  EXPECT_EQ(info.vFisheyePositions.size(), info.vChannelNumbers.size());
  // The login connection lives on as the text session.
  ASSERT_GT(text.socket, 0);
  EXPECT_TRUE(StaysOpen(text.socket, 300));

  QvString profiles;
  ASSERT_TRUE(client.GetProfiles(kUrl, session, profiles));
  ck::ProfileList list;
  EXPECT_TRUE(ck::CQVSPClient::ParseProfileInfo(profiles, list));
  int devices = 0;
  GetOptionAsInt(profiles, "Device-Count:", devices);
  EXPECT_EQ(list.size(), static_cast<size_t>(devices));

  // The recorder has no I/O devices: both forms read a device count of 0,
  // and the pin requests are refused.
  int count = -1;
  QvString a, b, c, d, e, f;
  EXPECT_FALSE(client.QueryIODev(kUrl, session, count, a, b, c, d, e, f));
  EXPECT_EQ(count, 0);
  QvString reply;
  EXPECT_FALSE(client.QueryIODev2(kUrl, session, reply));
  EXPECT_NE(reply.find("QVSP/2.0 200 OK"), std::string::npos);
  DWORD in = 0, out = 0, ie = 0, oe = 0;
  EXPECT_FALSE(client.QueryPinState(kUrl, session, "IO", in, out, ie, oe, 0));
  EXPECT_FALSE(client.ForceOutput(kUrl, session, "IO", 0, true, 0));

  // E-map: an upload comes back byte for byte.
  clienttest::CClientTestRoot local;
  const std::string bytes = std::string("\xFF\xD8\xFF\xE0 map \0 bytes", 16) + std::string(3000, 'm');
  const std::string upload = local.Dir() + "/plan.jpg";
  std::ofstream(upload, std::ios::binary) << bytes;
  ASSERT_TRUE(client.SetEMapFile(kUrl, session, upload.c_str(), 1));
  const std::string back = local.Dir() + "/back/";
  ::mkdir(back.c_str(), 0700);
  ASSERT_TRUE(client.GetEMapFile(kUrl, session, back.c_str(), "plan.jpg"));
  std::ifstream got(back + "plan.jpg", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>()), bytes);
  int version = 0;
  ASSERT_TRUE(client.GetEMapVersion(kUrl, session, version));
  EXPECT_GE(version, 1);

  // PTZ presets of the camera, in both forms.
  ck::CPTZSettings ptz;
  ck::CPTZSettingsExt ext;
  EXPECT_TRUE(client.PTZGetPreset("qvsp://127.0.0.1/live#0", session, ptz, ext));
  EXPECT_NE(ext.m_nPTZCapability, -1);
  ck::CPTZSettings ptz2;
  ck::CPTZSettingsExt ext2;
  EXPECT_TRUE(client.PTZGetPreset2("qvsp://127.0.0.1/live#10000_Original", session, ptz2, ext2));
  EXPECT_EQ(ptz2.m_nMaxPresetNum, ptz.m_nMaxPresetNum);

  // Methods the recorder answers as unknown.
  EXPECT_FALSE(client.SetManualRecord(kUrl, session, 0, 1));
  std::vector<ck::EPOS_Setting> pos;
  DWORD next = 0;
  EXPECT_FALSE(client.QueryPosSetting(kUrl, session, pos, next, 0));
  EXPECT_FALSE(client.SetPosSetting(kUrl, session, std::vector<ck::EPOS_Setting>(1)));

  EXPECT_TRUE(client.UserLogout(kUrl, session, &text));
  EXPECT_EQ(text.logouts, 1);
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}

TEST(QvspRecorder, ReceiverDeliversTheFramesTheRecorderStored) {
  CRecorderRig rig(60);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, rig.AddServer());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  ck::CQVSPClient client;
  client.SetPort(rig.daemon.livePort);
  // A login lasts as long as its text session: keep both connections.
  KeptSession text, otherText;
  ck::SQvspLoginInfo info;
  ASSERT_EQ(client.UserLogin(kUrl, "viewer", "secret", info, &text), 0);
  Stream v1, v2;
  ASSERT_TRUE(v1.Open(rig.daemon.livePort, "QVSP/1.0", "0", info.dwUserSession));
  ASSERT_TRUE(v2.Open(rig.daemon.livePort, "QVSP/2.0", "10000_Original", info.dwUserSession));
  // A viewer that never answers gets the stream header and then nothing:
  // the sender waits for each acknowledgement.
  vigiltest::QvspStream silent =
      vigiltest::OpenQvspStream(rig.daemon.livePort, "QVSP/2.0", "10000_Original", info.dwUserSession);
  ASSERT_TRUE(silent.media && silent.play.code == 200) << silent.setup.raw << silent.play.raw;
  vigiltest::QvspMediaPacket first;
  ASSERT_TRUE(silent.media->ReadMedia(true, first, 5000));
  EXPECT_EQ(first.type, ck::kQvspHeaderPacket);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((v1.collected.Count() < 60 || v2.collected.Count() < 60) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  vigiltest::QvspMediaPacket more;
  EXPECT_FALSE(silent.media->ReadMedia(true, more, 200));
  silent.media->Close();
  v1.receiver.Disconnect();
  v2.receiver.Disconnect();
  EXPECT_TRUE(v1.receiver.IsDataArrived());
  EXPECT_TRUE(v2.receiver.IsDataArrived());
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();

  const std::vector<std::string> recorded = rectest::AllPackets(rectest::ChannelFiles(rig.Store(), 0));
  ASSERT_GE(v1.collected.packets.size(), 60u);
  ASSERT_GE(v2.collected.packets.size(), 60u);
  rectest::ExpectLiveAsRecorded(v1.collected.packets, recorded);
  rectest::ExpectLiveAsRecorded(v2.collected.packets, recorded);
  // The 2.0 stream opens with its header, which does not count as data.
  ASSERT_FALSE(v2.collected.types.empty());
  EXPECT_EQ(v2.collected.types[0], ck::kQvspHeaderPacket);
  EXPECT_FALSE(v2.collected.arrivedBefore[0]);
}
