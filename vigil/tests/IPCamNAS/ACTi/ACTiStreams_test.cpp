// The ACTi family's receivers against the fake device: the TCP 2.0 stream
// (login, records, audio, dropped types, oversized records), the I/O
// poller and the motion session on the recorder's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/ACTi/ACTiFake.h"
#include "IPCamNAS/ACTi/ACTiIOHandler.h"
#include "IPCamNAS/ACTi/ACTiMDReceiver.h"
#include "IPCamNAS/ACTi/TCPReceiver.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/ShortTimings.h"

namespace actitest {
namespace {

using camkittest::WaitUntil;

struct Delivery {
  std::string data;
  bool audio;
};

class Collector {
 public:
  static void Fn(BYTE* data, int length, BOOL isAudio, LPVOID context) {
    Collector* self = static_cast<Collector*>(context);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_got.push_back(
        Delivery{std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)), isAudio != FALSE});
  }
  std::vector<Delivery> Got() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_got;
  }
  size_t Count() { return Got().size(); }

 private:
  std::mutex m_mutex;
  std::vector<Delivery> m_got;
};

MEDIA_CONNECTION_CONFIG Config(int streamPort) {
  MEDIA_CONNECTION_CONFIG c;
  memset(&c, 0, sizeof(c));
  c.ContactType = 1;
  c.TCPVideoStreamID = 2;
  strcpy(c.UniCastIP, "127.0.0.1");
  strcpy(c.UserID, "admin");
  strcpy(c.Password, "secret");
  c.StreamingPort = static_cast<unsigned long>(streamPort);
  c.ConnectTimeOut = 2;
  return c;
}

class ACTiTcpTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CFakeStreamPort m_port;
  Collector m_collector;
};

TEST_F(ACTiTcpTest, RecordsReachTheCallback) {
  const std::string video = FrameBlock(5) + "picture";
  m_port.SetRecords({MediaRecord(5, video), MediaRecord(3, "dropped"), MediaRecord(2, std::string(20, 'h') + "pcm", 4),
                     VideoRecord(1, "mpeg4")},
                    5, false);
  CTcpReceiver receiver;
  const MEDIA_CONNECTION_CONFIG config = Config(m_port.Port());
  receiver.SetMediaConfig(&config);
  receiver.RegisterVideoDataCallBack(Collector::Fn, &m_collector);
  ASSERT_TRUE(receiver.Connect());
  ASSERT_TRUE(receiver.StartStreaming());
  ASSERT_TRUE(WaitUntil([&] { return m_collector.Count() >= 3; }));
  const std::vector<Delivery> got = m_collector.Got();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(MediaRecord(5, video), got[0].data);  // whole, header included
  EXPECT_FALSE(got[0].audio);
  EXPECT_EQ("pcm", got[1].data);  // from 28 + 4 = 32
  EXPECT_TRUE(got[1].audio);
  EXPECT_EQ(VideoRecord(1, "mpeg4"), got[2].data);
  // The login: user, stream id at 60, password at 64.
  const std::string login = m_port.Logins().at(0);
  EXPECT_EQ("admin", login.substr(0, 5));
  EXPECT_EQ(2, login[60]);
  EXPECT_EQ("secret", login.substr(64, 6));
  EXPECT_TRUE(receiver.StopStreaming());
  receiver.Disconnect();
}

TEST_F(ACTiTcpTest, RefusedLoginsAndOversizedRecords) {
  struct Login {
    uint8_t byte0;
    uint32_t session;
    bool accepted;
  };
  for (const Login& l : {Login{1, 7, false}, Login{0, 0, false}, Login{0, 9, true}}) {
    m_port.SetLoginAnswer(l.byte0, l.session);
    CTcpReceiver receiver;
    const MEDIA_CONNECTION_CONFIG config = Config(m_port.Port());
    receiver.SetMediaConfig(&config);
    ASSERT_TRUE(receiver.Connect());
    EXPECT_EQ(l.accepted ? TRUE : FALSE, receiver.StartStreaming()) << int(l.byte0) << " " << l.session;
  }
  // A record longer than the buffer ends the session; nothing is delivered.
  std::string huge = MediaRecord(5, "");
  huge.replace(8, 4, U32(kACTiImageBufferSize));
  m_port.SetLoginAnswer(0, 7);
  m_port.SetRecords({huge, VideoRecord(5, "after")}, 5, false);
  CTcpReceiver receiver;
  const MEDIA_CONNECTION_CONFIG config = Config(m_port.Port());
  receiver.SetMediaConfig(&config);
  receiver.RegisterVideoDataCallBack(Collector::Fn, &m_collector);
  ASSERT_TRUE(receiver.Connect());
  ASSERT_TRUE(receiver.StartStreaming());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0u, m_collector.Count());
  EXPECT_TRUE(receiver.StopStreaming());
  // Never started: stopping answers at once.
  CTcpReceiver idle;
  EXPECT_TRUE(idle.StopStreaming());
  // Command data past the block is not sent.
  std::string block;
  EXPECT_TRUE(ACTiCommandBlock(54, std::string(4084, 'x').data(), 4084, &block));
  EXPECT_EQ(4096u, block.size());
  EXPECT_FALSE(ACTiCommandBlock(54, std::string(4085, 'x').data(), 4085, &block));
}

TEST(ACTiIOTest, StatusBits) {
  DWORD in = 0, out = 0;
  CACTiIOHandler::Bits(0x31, 2, FALSE, &in, &out);
  EXPECT_EQ(1u, in);
  EXPECT_EQ(3u, out);
  CACTiIOHandler::Bits(0x31, 2, TRUE, &in, &out);
  EXPECT_EQ(2u, out);
  CACTiIOHandler::Bits(0x03, 1, FALSE, &in, &out);
  EXPECT_EQ(1u, in);
  DWORD value = 7;
  EXPECT_TRUE(ACTiGetOptionsAsHex("DIO_STATUS='0x31'\r\n", "DIO_STATUS", value));
  EXPECT_EQ(0x31u, value);
  EXPECT_TRUE(ACTiGetOptionsAsHex("DIO_STATUS=zz", "DIO_STATUS", value));
  EXPECT_EQ(0x31u, value);
  EXPECT_FALSE(ACTiGetOptionsAsHex("DIO_STATUS 0x1", "DIO_STATUS", value));
}

TEST(ACTiIOTest, MotionOptionLists) {
  struct Case {
    const char* text;
    BOOL found;
    std::vector<int> stored;  // the first entries; the rest stay -1
  };
  const Case cases[] = {
      {"MD_REGION1 \r\n= '10,-20,30'\r\n", TRUE, {10, -20, 30}},
      // A value needs its ',' or "'": the one cut by CR or the end is not stored.
      {"MD_REGION1=1,2\r3,", TRUE, {1}},
      {"MD_REGION1=1,2", TRUE, {1}},
      {"MD_REGION1=,7,", TRUE, {0, 7}},
      {"MD_THRESHOLD=5,", FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int values[kACTiMDOptionValues];
    std::fill(std::begin(values), std::end(values), -1);
    EXPECT_EQ(c.found, ACTiMDGetOptionsAsIntArray(c.text, "MD_REGION1", values));
    std::vector<int> expected = c.stored;
    expected.resize(kACTiMDOptionValues, -1);
    EXPECT_EQ(expected, std::vector<int>(std::begin(values), std::end(values)));
  }
  // Thirty values fill the 26 entries and no more; 255 characters end the read.
  std::string many = "MD_REGION1=";
  for (int i = 1; i <= 30; ++i) many += std::to_string(i) + ",";
  int values[kACTiMDOptionValues + 1];
  values[kACTiMDOptionValues] = -1;
  EXPECT_TRUE(
      ACTiMDGetOptionsAsIntArray(many.c_str(), "MD_REGION1", reinterpret_cast<int(&)[kACTiMDOptionValues]>(values)));
  EXPECT_EQ(26, values[25]);
  EXPECT_EQ(-1, values[kACTiMDOptionValues]);
  const std::string longList = "MD_REGION1='" + std::string(251, '1') + ",2,3,";
  std::fill(std::begin(values), std::end(values), -1);
  EXPECT_TRUE(ACTiMDGetOptionsAsIntArray(longList.c_str(), "MD_REGION1",
                                         reinterpret_cast<int(&)[kACTiMDOptionValues]>(values)));
  EXPECT_EQ(INT_MAX, values[0]);
  EXPECT_EQ(2, values[1]);
  EXPECT_EQ(-1, values[2]);
}

struct IoReport {
  std::atomic<DWORD> in{99}, out{99};
  std::atomic<int> calls{0};
  static void Fn(DWORD inputs, DWORD outputs, LPVOID context, UPDATE_IO_STATUS) {
    IoReport* r = static_cast<IoReport*>(context);
    r->in = inputs;
    r->out = outputs;
    ++r->calls;
  }
};

class ACTiClockTest : public ::testing::Test {
 protected:
  // A recorder started a moment ago, whatever ran before in the process:
  // the monitors must not wait for its count to grow.
  ACTiClockTest() : m_clock(camkittest::MonotonicForMsCount(1500)), m_clockOverride(&m_clock) {}
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
};

TEST_F(ACTiClockTest, IOPollerReportsAndBacksOff) {
  CACTiFakeCamera cam;
  cam.Put("DIO_STATUS", "0x31");
  IoReport report;
  CACTiIOHandler io;
  io.RegisterIOStatusCallBack(IoReport::Fn, &report);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(cam.Port()));
  io.SetChannelIdx(2);
  EXPECT_FALSE(io.Create(0, 2));
  ASSERT_TRUE(io.Create(2, 2));
  ASSERT_TRUE(WaitUntil([&] { return report.calls.load() == 1; }));
  EXPECT_EQ(1u, report.in.load());
  EXPECT_EQ(3u, report.out.load());
  EXPECT_EQ("/cgi-bin/cmd/mpeg4?CHANNEL=2&DIO_STATUS", cam.LogOf("/cgi-bin/cmd/mpeg4").at(0).target);
  // The first poll came at once; then every 3 s, after a failure every 30 s.
  m_clock.Advance(2990);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(1u, cam.CountOf("/cgi-bin/cmd/mpeg4"));
  camkittest::FakeFault broken;
  broken.statusLine = "HTTP/1.0 500 Error";
  cam.SetFault("/cgi-bin/cmd/mpeg4", broken);
  m_clock.Advance(20);
  ASSERT_TRUE(cam.WaitCount("/cgi-bin/cmd/mpeg4", 2, 3000));
  m_clock.Advance(29000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(2u, cam.CountOf("/cgi-bin/cmd/mpeg4"));
  m_clock.Advance(1010);
  EXPECT_TRUE(cam.WaitCount("/cgi-bin/cmd/mpeg4", 3, 3000));
  EXPECT_EQ(1, report.calls.load());
  io.Release();
}

struct MotionLog {
  std::mutex mutex;
  std::vector<std::pair<long, BOOL>> calls;
  static MotionLog* s_current;
  static void Fn(long id, BOOL on) {
    std::lock_guard<std::mutex> lock(s_current->mutex);
    s_current->calls.emplace_back(id, on);
  }
  size_t Count(BOOL on) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = 0;
    for (const auto& c : calls) n += c.second == on ? 1 : 0;
    return n;
  }
};
MotionLog* MotionLog::s_current = nullptr;

TEST_F(ACTiClockTest, MotionSessionChecksAliveAndReportsMotion) {
  MotionLog log;
  MotionLog::s_current = &log;
  CFakeControlPort port;
  // Motion on (bit 2), then a status without region bits.
  port.SetMessages(
      {Command(65550, std::string(1, '\x04')), Command(65593, std::string(1, '\x01')), Command(77, "other")}, 30);
  CACTiMDReceiver md;
  EXPECT_FALSE(md.Connect(1, std::string(128, 'h').c_str(), "admin", "secret", port.Port(), 1, MotionLog::Fn, 5));
  ASSERT_TRUE(md.Connect(1, "127.0.0.1", "admin", "secret", port.Port(), 1, MotionLog::Fn, 5));
  EXPECT_FALSE(md.Connect(1, "127.0.0.1", "admin", "secret", port.Port(), 1, MotionLog::Fn, 5));
  ASSERT_TRUE(WaitUntil([&] { return log.Count(TRUE) == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(1u, log.Count(TRUE));
  EXPECT_EQ(0u, log.Count(FALSE));
  EXPECT_EQ("admin", port.Logins().at(0).second.substr(0, 5));
  EXPECT_EQ(1, port.Logins().at(0).second[32]);
  // Motion off 2 s after the last status, and every 2 s after that.
  m_clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return log.Count(FALSE) == 1; }));
  m_clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return log.Count(FALSE) == 2; }));
  // A live check every 5 s.
  EXPECT_TRUE(port.Blocks().empty());
  m_clock.Advance(1000);
  ASSERT_TRUE(WaitUntil([&] { return port.Blocks().size() == 1; }));
  EXPECT_EQ(48u, port.Blocks()[0].command);
  m_clock.Advance(5001);
  ASSERT_TRUE(WaitUntil([&] { return port.Blocks().size() == 2; }));
  md.Disconnect();
  EXPECT_EQ(5, log.calls.at(0).first);
}

TEST_F(ACTiClockTest, RefusedMotionLoginIsRetriedAfterEightSeconds) {
  MotionLog log;
  MotionLog::s_current = &log;
  CFakeControlPort port;
  port.SetLoginAnswer(1);
  CACTiMDReceiver md;
  ASSERT_TRUE(md.Connect(1, "127.0.0.1", "admin", "secret", port.Port(), 1, MotionLog::Fn, 5));
  ASSERT_TRUE(WaitUntil([&] { return port.Logins().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the refusal is taken
  m_clock.Advance(7990);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1u, port.Logins().size());
  m_clock.Advance(20);
  EXPECT_TRUE(WaitUntil([&] { return port.Logins().size() == 2; }));
  EXPECT_TRUE(md.Disconnect());
  EXPECT_TRUE(log.calls.empty());
}

}  // namespace
}  // namespace actitest
