// The Sanyo I/O poller (status block decoding, change reports, cookie
// stamps) and the audio receiver against the fake camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Sanyo/SanyoFake.h"
#include "IPCamNAS/Sanyo/SanyoIOHandler.h"
#include "base/IniFile.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace sanyotest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// Builds a 48-byte status block in which each pair names an offset and its value. Bytes left out
// stay zero, so a test depends only on the bits it lists. An offset has to be below 48, the size
// of the block.
std::string Block(std::initializer_list<std::pair<int, int>> bytes) {
  std::string block(48, '\0');
  for (const auto& b : bytes) block[static_cast<size_t>(b.first)] = static_cast<char>(b.second);
  return block;
}

// The same byte counts differently by series: 0x0A in byte 34 is expected as outputs 0x03 for
// Series_HD_3, while the Series_HD_1 block with 0x02 there shows motion and no outputs. The
// Series_HD_5 rows put their bits in bytes 1 and 6 instead.
TEST(SanyoStatus, BlocksDecodeBySeries) {
  struct {
    SANYO_SERIES series;
    std::string block;
    bool decoded;
    DWORD inputs, outputs;
    BOOL motion;
  } kBlocks[] = {
      {Series_HD_3, Block({{32, 0x01}, {33, 0x05}, {34, 0x0A}}), true, 0x05, 0x03, TRUE},
      {Series_HD_1, Block({{32, 0x00}, {34, 0x02}}), true, 0, 0, TRUE},
      {Series_HD_5, Block({{1, 0x44}, {6, 0x04}}), true, 0x01, 0x01, TRUE},
      {Series_HD_5, Block({{1, 0x21}}), true, 0, 0, FALSE},
      {Series_HD_5, Block({{1, 0x52}}), true, 0x02, 0, TRUE},
      {Series_SD_2, Block({{33, 0xFF}}), false, 0, 0, FALSE},
  };
  for (const auto& c : kBlocks) {
    SanyoStatus s;
    EXPECT_EQ(SanyoDecodeStatus(c.series, reinterpret_cast<const BYTE*>(c.block.data()), &s) != FALSE, c.decoded);
    // Checked after a refused block too: the Series_SD_2 row expects FALSE and zero in the three
    // fields, so nothing of its 0xFF may show up in them.
    EXPECT_EQ(s.inputs, c.inputs) << c.series;
    EXPECT_EQ(s.outputs, c.outputs) << c.series;
    EXPECT_EQ(s.motion, c.motion) << c.series;
  }
}

class SanyoIOTest : public ::testing::Test {
 protected:
  SanyoIOTest() {
    CCallbackRecorder::s_current = &m_events;
    // The answer reads "block" anew on each request, so a test changes the camera's status in
    // mid-run with Set alone.
    m_cam.Answer("/liveimg.cgi", [this](const FakeRequest&) {
      const std::string block = m_cam.Get("block");
      return camkittest::HttpAnswer(200, "OK", block, "Content-Length: " + std::to_string(block.size()) + "\r\n",
                                    "HTTP/1.1");
    });
  }
  // Runs before the members are destroyed, so the static pointer does not outlive m_events.
  ~SanyoIOTest() override { CCallbackRecorder::s_current = nullptr; }
  static CamTimings Fast() {
    CamTimings t = camkittest::ShortTimings();
    t.ioPollMs = 50;
    return t;
  }

  vigiltest::CTestRoot m_root;
  // Built before a test body creates a handler, so the 50 ms poll interval is in force when
  // polling starts.
  CCamTimingOverride m_timing{Fast()};
  CSanyoFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(SanyoIOTest, PollerReportsChangesAndStampsTheCookie) {
  m_cam.Set("block", Block({{32, 0x01}, {33, 0x05}, {34, 0x0A}}));
  CSanyoIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetCamID(0);
  io.SetCookieSeries("ck", Series_HD_3);
  io.RegisterMDStatusCallBack(CCallbackRecorder::Motion, 3);
  // A first argument of 0 is refused, and the refusal must leave the handler able to start with
  // the next call.
  EXPECT_FALSE(io.Create(0, 2, "YWRtaW46c2VjcmV0"));
  ASSERT_TRUE(io.Create(4, 2, "YWRtaW46c2VjcmV0"));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }, 10000));
  // The same status again reports nothing; a change does.
  ASSERT_TRUE(m_cam.WaitCount("/liveimg.cgi", 3, 10000));
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:5/3", "motion:1"}));
  // Bytes 32 and 34 fall back to zero here, so inputs go from 5 to 1, outputs from 3 to 0 and
  // motion from 1 to 0: two more events, four in total.
  m_cam.Set("block", Block({{33, 0x01}}));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 4; }, 10000));
  io.Release();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:5/3", "motion:1", "dio:1/0", "motion:0"}));
  const FakeRequest r = m_cam.LogOf("/liveimg.cgi").at(0);
  EXPECT_EQ(r.query, "pol=1");
  EXPECT_EQ(r.Header("Cookie"), "NOBSESS=ck;");
  // Camera number 0 has its section under "Camera01".
  CIniFile ini(SanyoCookiePath().c_str(), INI_MODE_RO);
  EXPECT_FALSE(ini.GetValue("CookieTime", "Camera01").empty());
}

TEST_F(SanyoIOTest, AudioBlocksUntilTheStreamCloses) {
  std::string stream(46, 'L');
  // A block is a 20-byte header and 2950 bytes of sound, after one lead-in of 46 bytes: 46 + 10 x
  // 2970 = 29746 bytes. The letters run from 'a' to 'j', so a lost, repeated or shifted block
  // shows in the comparison.
  for (int i = 0; i < 10; ++i) stream += std::string(20, 'H') + std::string(2950, static_cast<char>('a' + i));
  m_cam.Answer("/cgi-bin/get_audio.cgi", camkittest::HttpAnswer(200, "OK", stream));
  CSanyoAudioReceiver r;
  ASSERT_TRUE(
      r.Connect("127.0.0.1", "ck", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 3072, CCallbackRecorder::Data, &m_events));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 10; }, 10000));
  r.Disconnect();
  const std::vector<std::string> events = m_events.Events();
  // The wait ends at ten or more; the exact count after Disconnect also catches an extra block
  // made from left-over bytes.
  ASSERT_EQ(events.size(), 10u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(events[static_cast<size_t>(i)], "audio:" + std::string(2950, static_cast<char>('a' + i)));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/get_audio.cgi"), 1u);
  EXPECT_EQ(m_cam.LogOf("/cgi-bin/get_audio.cgi").at(0).Header("Cookie"), "NOBSESS=ck;");
}

}  // namespace
}  // namespace sanyotest
