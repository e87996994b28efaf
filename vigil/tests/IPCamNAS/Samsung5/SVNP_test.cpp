// The SVNP packet formats byte for byte, the device session against the fake
// SVNP device, and the receiver's frame assembly, motion and keep-alive
// rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Samsung5/SVNPDevice.h"
#include "IPCamNAS/Samsung5/SVNPFake.h"
#include "IPCamNAS/Samsung5/SVNPReceiver.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace samsung5test {
namespace {

using camkittest::WaitUntil;

int AssertLines() {
  int n = 0;
  for (char c : vigiltest::ReadFile(QvAssertLogPath())) n += c == '\n';
  return n;
}

TEST(SvnpFormat, HeaderEncodesLittleEndianWithTheSequenceCutTo16Bits) {
  CSVNPDevice device;
  SVNP_PACKET packet;
  device.MakeSVNPHeader(43, 0, 0x12345, 0x01020304, packet.stHeader);
  BYTE bytes[kSvnpHeaderSize];
  CSVNPDevice::TransSVNPHeaderToArray(bytes, packet);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[17], 0x45);
  EXPECT_EQ(bytes[18], 0x23);
  EXPECT_EQ(bytes[19], 1);
  EXPECT_EQ(bytes[20], 43);
  EXPECT_EQ(std::vector<int>(bytes + 23, bytes + 27), (std::vector<int>{4, 3, 2, 1}));
  for (int i : {27, 36, 38, 39, 40, 41}) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(SvnpFormat, EncryptionBitAndReservedBitsShareByte27) {
  BYTE bytes[kSvnpHeaderSize] = {};
  bytes[27] = 0x80;
  SVNP_PACKET decoded;
  CSVNPDevice::TransSVNPHeaderFromArray(bytes, decoded);
  EXPECT_EQ(decoded.stHeader.is_encrypted, 1);
  EXPECT_EQ(decoded.stHeader.reserverd1, 0);
  SVNP_PACKET packet;
  packet.stHeader.is_encrypted = 1;
  packet.stHeader.reserverd1 = 0x7F;
  CSVNPDevice::TransSVNPHeaderToArray(bytes, packet);
  EXPECT_EQ(bytes[27], 0xFF);
}

TEST(SvnpFormat, LengthLimitsOfTheHeaders) {
  struct Case {
    uint32_t length;
    bool valid;
  };
  for (const Case& c : {Case{524288, true}, Case{524289, false}}) {
    SVNP_HEADER control;
    control.length = c.length;
    SVNP_MEDIA_HEADER media;
    media.payload_length = c.length;
    SVNP_MEDIA_VIDEO_HEADER video;
    video.frame_size = c.length;
    EXPECT_EQ(CSVNPDevice::IsValidHeader(control), c.valid) << c.length;
    EXPECT_EQ(CSVNPDevice::IsValidHeader(media), c.valid) << c.length;
    EXPECT_EQ(CSVNPDevice::IsValidHeader(video), c.valid) << c.length;
  }
  SVNP_MEDIA_AUDIO_HEADER audio;
  audio.frame_size = 16384;
  EXPECT_TRUE(CSVNPDevice::IsValidHeader(audio));
  audio.frame_size = 16385;
  EXPECT_FALSE(CSVNPDevice::IsValidHeader(audio));
}

TEST(SvnpFormat, MediaHeaderBitFields) {
  const BYTE bytes[kSvnpMediaHeaderSize] = {0x01, 0x10, 0x00, 0x10, 0x0C, 0x05, 0x00, 0x02, 0x00};
  SVNP_MEDIA_PACKET packet;
  CSVNPDevice::TransMediaHeaderFromArray(bytes, packet);
  EXPECT_EQ(packet.stHeader.payload_length, 16u);
  EXPECT_EQ(packet.stHeader.media_type, 1u);
  EXPECT_EQ(packet.stHeader.is_extension, 1u);
  EXPECT_EQ(packet.stHeader.is_marker, 1u);
  EXPECT_EQ(packet.stHeader.is_metadata, 0u);
  EXPECT_EQ(packet.stHeader.frame_sequence, 5);
  EXPECT_EQ(packet.stHeader.packet_sequence, 2);
  // The top bits of the 20-bit length and the high bits of the media type.
  const BYTE wide[kSvnpMediaHeaderSize] = {0x01, 0x00, 0x00, 0x28, 0x21};
  CSVNPDevice::TransMediaHeaderFromArray(wide, packet);
  EXPECT_EQ(packet.stHeader.payload_length, 0x80000u);
  EXPECT_EQ(packet.stHeader.media_type, 0x12u);
  EXPECT_EQ(packet.stHeader.is_metadata, 1u);
}

TEST(SvnpFormat, AudioHeaderFrameSizeIs20Bits) {
  const BYTE bytes[kSvnpAudioHeaderSize] = {2, 7, 1, 0, 0, 0, 0x34, 0x12, 0xF1, 0xAB};
  SVNP_MEDIA_PACKET packet;
  CSVNPDevice::TransMediaAudioHeaderFromArray(bytes, packet);
  EXPECT_EQ(packet.stAudioHeader.frame_size, 0x11234u);
  EXPECT_EQ(packet.stAudioHeader.reserved, 0xABFu);
  EXPECT_EQ(packet.stAudioHeader.codec_type, 7);
}

TEST(SvnpFormat, KeyStepPutsTheInverseOfTheLeavingBitIn) {
  struct Case {
    uint8_t key, next;
  };
  for (const Case& c : {Case{0x80, 0x00}, Case{0x00, 0x01}, Case{0x7F, 0xFF}, Case{0xFF, 0xFE}, Case{0x42, 0x85}})
    EXPECT_EQ(CSVNPDevice::KeyStep(c.key), c.next) << static_cast<int>(c.key);
}

TEST(SvnpFormat, LoginScramblingWalksTheTableForwardForTheIdAndBackwardForThePassword) {
  SvnpLoginKeys keys;
  memcpy(keys.idKey, "AAAAAAAAAA", 10);     // an even count of one letter: key 0
  memcpy(keys.pwKey, "BBBBBBBBBBBBB", 13);  // an odd count: key 0x42
  keys.table[0] = 0x10;
  keys.table[63] = 0x20;
  SVNP_REQ_LOGIN login;
  // A user name of 20 characters: its terminator is scrambled too.
  const char* user = "abcdefghijklmnopqrst";
  memcpy(login.id, user, 20);
  memcpy(login.password, "pw", 2);
  login.mode = 1;
  CSVNPDevice::EncLoginData(login, keys);
  // Keys by hand: 0, 0x01^0x10, step(0x11), step(0x23), ...
  const uint8_t idKeys[21] = {0x00, 0x11, 0x23, 0x47, 0x8F, 0x1E, 0x3D, 0x7B, 0xF7, 0xEE, 0xDC,
                              0xB8, 0x70, 0xE1, 0xC2, 0x84, 0x08, 0x11, 0x23, 0x47, 0x8F};
  for (int i = 0; i < 21; ++i) {
    const uint8_t plain = i < 20 ? static_cast<uint8_t>(user[i]) : 0;
    EXPECT_EQ(login.id[i], plain ^ idKeys[i]) << i;
  }
  EXPECT_EQ(login.password[0], 'p' ^ 0x42);
  EXPECT_EQ(login.password[1], 'w' ^ (0x85 ^ 0x20));
  EXPECT_EQ(login.password[2], 0x00 ^ 0x4A);
  EXPECT_EQ(login.mode, 1);
  BYTE wire[kSvnpLoginSize];
  SvnpLoginToArray(login, wire);
  EXPECT_EQ(wire[42], 1);
  for (int i = 43; i < 51; ++i) EXPECT_EQ(wire[i], 0) << i;
}

TEST(SvnpFormat, TalkPacketIsAlways1023Bytes) {
  vigiltest::CTestRoot root;
  const std::string payload(100, '\x5A');
  BYTE packet[kSvnpTalkPacketSize];
  CSVNPDevice::BuildTalkPacket(reinterpret_cast<const BYTE*>(payload.data()), 100, 0x0102, packet);
  const std::vector<int> head(packet, packet + 52);
  std::vector<int> expected(52, 0);
  expected[0] = 1;
  expected[2] = 100;
  expected[6] = 2;
  expected[10] = 1;
  expected[14] = 1;
  expected[34] = 0x02;
  expected[35] = 0x01;
  expected[38] = 2;
  EXPECT_EQ(head, expected);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet) + 52, 100), payload);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet) + 152, 871), std::string(871, '\0'));
  // Talk data over what one packet carries is cut at 971 bytes; the stated
  // length stays the full count.
  const std::string big(1500, '\x33');
  CSVNPDevice::BuildTalkPacket(reinterpret_cast<const BYTE*>(big.data()), 1500, 0, packet);
  EXPECT_EQ(SvnpGet32(packet + 2), 1500u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet) + 52, 971), big.substr(0, 971));
}

// The device session against the fake SVNP device.
class SvnpDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/etc/nvr/Samsung5Settings.ini"), SvnpTestKeysIni()));
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CFakeSvnpDevice m_fake;
};

TEST_F(SvnpDeviceTest, ConnectPairsTheMediaConnectionAndAnswersOnTheDeviceOne) {
  CSVNPDevice device;
  ASSERT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", false), 0);
  EXPECT_TRUE(device.IsConnected());
  EXPECT_EQ(m_fake.PairingsOnMedia(), 1);
  EXPECT_EQ(device.DeviceInfo().device_session_ID, 7);
  ASSERT_EQ(m_fake.Logins().size(), 1u);
  EXPECT_EQ(m_fake.Logins()[0].mode, 0);
  // A connected device refuses another connect and sends nothing.
  EXPECT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", false), -1);
  EXPECT_EQ(m_fake.Logins().size(), 1u);
  EXPECT_EQ(device.Disconnect(), 0);
  EXPECT_TRUE(m_fake.WaitCount(2, 1, 5000));
  EXPECT_FALSE(device.IsConnected());
}

TEST_F(SvnpDeviceTest, RefusedLoginClosesTheDeviceConnectionAndOpensNoMedia) {
  m_fake.LoginResults({4354});
  CSVNPDevice device;
  EXPECT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "wrong", false), 4354);
  EXPECT_FALSE(device.IsConnected());
  EXPECT_EQ(m_fake.MediaConnections(), 0);
  // Cleared: the next connect logs in afresh.
  EXPECT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", true), 0);
  ASSERT_EQ(m_fake.Logins().size(), 2u);
  EXPECT_EQ(m_fake.Logins()[1].mode, 1);
}

TEST_F(SvnpDeviceTest, SettingsThatDoNotFitAreRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string host, user, password;
  };
  const std::vector<Case> cases = {{std::string(64, 'h'), "admin", "secret"},
                                   {"127.0.0.1", std::string(21, 'u'), "secret"},
                                   {"127.0.0.1", "admin", std::string(21, 'p')}};
  for (const Case& c : cases) {
    CSVNPDevice device;
    EXPECT_EQ(device.Connect(c.host.c_str(), m_fake.Port(), c.user.c_str(), c.password.c_str(), false),
              CSVNPDevice::kRefused);
  }
  // Without the key settings nothing can be scrambled.
  ASSERT_TRUE(vigiltest::WriteFile(m_root.Path("/etc/nvr/Samsung5Settings.ini"), "[SVNP]\nIdKey=short\n"));
  CSVNPDevice device;
  EXPECT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", false), CSVNPDevice::kRefused);
  EXPECT_TRUE(m_fake.Logins().empty());
}

TEST_F(SvnpDeviceTest, StalledDeviceFailsTheConnectWithinTheReceiveWait) {
  m_fake.SetSilent(true);
  CSVNPDevice device;
  EXPECT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", false), -2);
  EXPECT_FALSE(device.IsConnected());
}

TEST_F(SvnpDeviceTest, MediaPacketsLeaveTheirFrameBytesAndShortPayloadsAreReadOff) {
  const std::string frame(1000, '\x21');
  std::vector<std::string> packets = SvnpVideoPackets(frame, 2000, true);
  ASSERT_EQ(packets.size(), 1u);
  // A metadata packet too short for its header, then the frame and an audio block.
  const std::string shortOne = SvnpMediaHeader(10, 1, true, true, true, 0) + std::string(10, '\x77');
  m_fake.SetMedia({shortOne, packets[0], SvnpAudioPacket("")}, 1, false);
  CSVNPDevice device;
  ASSERT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", false), 0);
  SVNP_REQUEST open;
  BYTE body[kSvnpMediaRequestSize] = {};
  open.nCommand1 = 8;
  open.SetData(body, sizeof(body));
  ASSERT_EQ(device.SendRequest(open), 0);
  SVNP_MEDIA_PACKET packet;
  EXPECT_EQ(device.ReceiveMediaPacket(packet), -1);
  ASSERT_EQ(device.ReceiveMediaPacket(packet), 0);
  EXPECT_EQ(packet.stHeader.payload_length, 1081u);
  EXPECT_EQ(packet.stVideoHeader.frame_size, 1000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(device.Buffer()), 1000), frame);
  EXPECT_EQ(packet.GetDataSize(), 0);
  ASSERT_EQ(device.ReceiveMediaPacket(packet), 0);
  EXPECT_EQ(packet.stHeader.media_type, 2u);
  EXPECT_EQ(packet.GetDataSize(), 0);
}

TEST_F(SvnpDeviceTest, MotionEventsByTheirKindByte) {
  CSVNPDevice device;
  ASSERT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", false), 0);
  struct Case {
    std::string bytes;
    int result;
  };
  for (const Case& c : {Case{SvnpEvent(16), 100}, Case{SvnpEvent(0), 100}, Case{SvnpEvent(5), 0},
                        Case{SvnpControl(11, 0, 2) + std::string(2, '\0'), 0}}) {
    ASSERT_TRUE(m_fake.SendOnDevice(c.bytes));
    SVNP_PACKET packet;
    EXPECT_EQ(device.ReceiveSVNPPacket(packet), c.result);
  }
  // A header whose length passes the limit is not followed.
  ASSERT_TRUE(m_fake.SendOnDevice(SvnpControl(11, 0, 524289)));
  SVNP_PACKET packet;
  EXPECT_EQ(device.ReceiveSVNPPacket(packet), -1);
  EXPECT_EQ(packet.GetDataSize(), 0);
}

TEST_F(SvnpDeviceTest, TalkDataOverAThousandBytesIsNoted) {
  CSVNPDevice device;
  ASSERT_EQ(device.Connect("127.0.0.1", m_fake.Port(), "admin", "secret", false), 0);
  const int before = AssertLines();
  const std::string data(1000, 'x');
  EXPECT_EQ(device.SendAudioData(reinterpret_cast<const BYTE*>(data.data()), 1000), 1);
  EXPECT_EQ(AssertLines(), before);
  const std::string more(1001, 'x');
  EXPECT_EQ(device.SendAudioData(reinterpret_cast<const BYTE*>(more.data()), 1001), 1);
  EXPECT_EQ(AssertLines(), before + 1);
}

TEST_F(SvnpDeviceTest, ErrorLogSitsInTheLogFolderUnderTheRootAndStopsAt1MiB) {
  const std::string path = SvnpErrorLogPath();
  EXPECT_EQ(path, m_root.Path("/mnt/HD_a2/SAMSUNG5_errLog.txt"));
  const size_t cap = 1024 * 1024;
  ASSERT_TRUE(vigiltest::WriteFile(path, std::string(cap - 10, 'e')));
  SvnpErrorLog("0123456789a\r\n");  // 13 bytes would pass the cap
  EXPECT_EQ(vigiltest::ReadFile(path).size(), cap - 10);
  SvnpErrorLog("01234567\r\n");  // up to the cap exactly
  EXPECT_EQ(vigiltest::ReadFile(path).size(), cap);
  SvnpErrorLog("\n");
  EXPECT_EQ(vigiltest::ReadFile(path).size(), cap);
}

// The receiver's rules.
TEST(SvnpReceiverRules, FramesGatherAcrossPackets) {
  CSvnpFrameAssembler assembler(4096);
  std::string bytes(5000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  auto header = [](uint32_t n, bool ext, bool marker, bool metadata = false) {
    SVNP_MEDIA_HEADER h;
    h.payload_length = n;
    h.is_extension = ext;
    h.is_marker = marker;
    h.is_metadata = metadata;
    return h;
  };
  const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
  int length = 0;
  EXPECT_FALSE(assembler.Take(header(1060, true, false), data, &length));
  EXPECT_FALSE(assembler.Take(header(500, false, false), data + 1000, &length));
  ASSERT_TRUE(assembler.Take(header(300, false, true), data + 1500, &length));
  EXPECT_EQ(length, 1800);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(assembler.Data()), 1800), bytes.substr(0, 1800));
  // A whole frame of 60 bytes or less is all video header: nothing.
  EXPECT_FALSE(assembler.Take(header(60, true, true), data, &length));
  // The metadata header does not count as frame bytes.
  ASSERT_TRUE(assembler.Take(header(21 + 60 + 10, true, true, true), data, &length));
  EXPECT_EQ(length, 10);
  // A last packet that would pass the buffer is left out.
  EXPECT_FALSE(assembler.Take(header(60 + 4000, true, false), data, &length));
  ASSERT_TRUE(assembler.Take(header(200, false, true), data, &length));
  EXPECT_EQ(length, 4000);
}

TEST(SvnpReceiverRules, MotionGoesOffWithTrafficMoreThan500MsAfterTheEvent) {
  CSvnpMotion motion;
  struct Step {
    bool event;
    DWORD at;
    int change;
  };
  const DWORD t0 = 0xFFFFFF00u;  // across the count's wrap
  for (const Step& s : {Step{true, t0, 1}, Step{false, t0 + 400, -1}, Step{true, t0 + 450, -1},
                        Step{false, t0 + 900, -1}, Step{false, t0 + 951, 0}, Step{false, t0 + 5000, -1}}) {
    EXPECT_EQ(motion.Update(s.event, s.at), s.change) << s.at - t0;
  }
}

TEST(SvnpReceiverRules, KeepAliveAfterMoreThanThreeSecondsAcrossTheMinute) {
  struct Case {
    int last, now;
    bool due;
  };
  for (const Case& c :
       {Case{58, 2, true}, Case{58, 1, false}, Case{10, 13, false}, Case{10, 14, true}, Case{0, 59, true}}) {
    EXPECT_EQ(SvnpKeepAliveDue(c.last, c.now), c.due) << c.last << " " << c.now;
  }
}

// The receiver's thread against the fake device.
class SvnpReceiverTest : public SvnpDeviceTest {};

TEST_F(SvnpReceiverTest, OpensTheStreamOfItsFormatDeliversFramesAndAudioAndClosesAtTheStop) {
  const std::string frame = std::string("\x00\x00\x01\xB0", 4) + std::string(1700, '\x42');
  std::vector<std::string> media = SvnpVideoPackets(frame, 800);
  media.push_back(SvnpAudioPacket(std::string(800, 'a')));
  media.push_back(SvnpAudioPacket(std::string(801, 'b')));
  m_fake.SetMedia(media, 2, true);
  camkittest::CCallbackRecorder seen;
  CSVNPReceiver2 receiver;
  receiver.RegisterVideoDataCallBack(camkittest::CCallbackRecorder::Data, &seen);
  receiver.setIP("127.0.0.1");
  receiver.setPort(m_fake.Port());
  receiver.setUserName("admin");
  receiver.setPassword("secret");
  receiver.setVideoFormat(COMPRESS_MPEG4);
  receiver.SetModelName("SND-5080");
  ASSERT_EQ(receiver.Start(), 1);
  ASSERT_TRUE(
      WaitUntil([&] { return seen.Has("frame:" + frame) && seen.Has("audio:" + std::string(800, 'a')); }, 15000));
  ASSERT_TRUE(m_fake.WaitMediaRequests(1, 5000));
  const std::string open = m_fake.MediaRequests()[0];
  EXPECT_EQ(open[0], 0);
  EXPECT_EQ(open[1], 3);
  EXPECT_EQ(open.substr(2, 10), std::string("OBJ-MPEG4\0", 10));
  EXPECT_EQ(static_cast<uint8_t>(open[105]), 100);
  // The oversize block went to the error log, not to the callback.
  EXPECT_FALSE(seen.Has("audio:" + std::string(801, 'b')));
  EXPECT_TRUE(WaitUntil([] {
    return vigiltest::ReadFile(SvnpErrorLogPath()).find("Audio abnormal dataSize : 801") != std::string::npos;
  }));
  EXPECT_EQ(receiver.Stop(), 1);
  ASSERT_EQ(m_fake.MediaRequests().size(), 2u);
  EXPECT_EQ(m_fake.MediaRequests()[1][0], 2);
  EXPECT_EQ(receiver.Disconnect(), 1);
  EXPECT_TRUE(m_fake.WaitCount(2, 1, 5000));
}

TEST_F(SvnpReceiverTest, UserConflictIsRetriedInForcedModeAndOtherRefusalsIdle) {
  m_fake.LoginResults({4356});
  CSVNPReceiver2 receiver;
  receiver.setIP("127.0.0.1");
  receiver.setPort(m_fake.Port());
  receiver.setUserName("admin");
  receiver.setPassword("secret");
  receiver.setVideoFormat(COMPRESS_H264);
  ASSERT_EQ(receiver.Start(), 1);
  ASSERT_TRUE(m_fake.WaitMediaRequests(1, 10000));
  ASSERT_GE(m_fake.Logins().size(), 2u);
  EXPECT_EQ(m_fake.Logins()[0].mode, 0);
  EXPECT_EQ(m_fake.Logins()[1].mode, 1);
  EXPECT_EQ(m_fake.MediaRequests()[0].substr(2, 10), std::string("OBJ-H264\0\0", 10));
  receiver.Stop();
  receiver.Disconnect();

  CFakeSvnpDevice refusing;
  refusing.LoginResults({4353, 4353});
  CSVNPReceiver2 refused;
  refused.setIP("127.0.0.1");
  refused.setPort(refusing.Port());
  ASSERT_EQ(refused.Start(), 1);
  ASSERT_TRUE(WaitUntil([&] { return !refusing.Logins().empty(); }, 10000));
  const uint64_t start = camkittest::NowMs();
  EXPECT_EQ(refused.Stop(), 1);
  EXPECT_LT(camkittest::NowMs() - start, 5000u);
  EXPECT_EQ(refusing.Logins().size(), 1u);
}

TEST_F(SvnpReceiverTest, StopEndsAConnectToAStalledDevice) {
  m_fake.SetSilent(true);
  CSVNPReceiver2 receiver;
  receiver.setIP("127.0.0.1");
  receiver.setPort(m_fake.Port());
  ASSERT_EQ(receiver.Start(), 1);
  ASSERT_TRUE(WaitUntil([&] { return !m_fake.Logins().empty(); }, 10000));
  const uint64_t start = camkittest::NowMs();
  EXPECT_EQ(receiver.Stop(), 1);
  EXPECT_LT(camkittest::NowMs() - start, 4000u);
}

}  // namespace
}  // namespace samsung5test
