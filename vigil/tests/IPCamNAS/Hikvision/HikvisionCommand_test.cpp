// The Hikvision command client against a fake command port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Hikvision/HikvisionCommandFake.h"
#include "IPCamNAS/Hikvision/HikvisionCommandHelper.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

namespace hikvisiontest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// A cipher of the tests' own: the camera protocol's values are not ours.
constexpr DWORD kMultiplier = 3;
const char kDigits[] = "ABCDEFGHIJ";

class HikvisionCommandTest : public ::testing::Test {
 protected:
  HikvisionCommandTest() { m_client.SetCredentialCipher(kMultiplier, kDigits); }
  BOOL Connect(BOOL io = FALSE, const char* user = "admin", const char* password = "12345") {
    return m_client.Connect("127.0.0.1", m_device.Port(), user, password, io);
  }
  // The credential field of a login request as text.
  static std::string Field(const CommandRequest& r, size_t at, size_t size) {
    return std::string(r.bytes.data() + at, strnlen(r.bytes.data() + at, size));
  }

  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHikvisionCommandDevice m_device;
  CHikvisionCommandHelper m_client;
};

TEST_F(HikvisionCommandTest, CredentialText) {
  char out[16];
  EXPECT_EQ(m_client.EncryptUser("ab", out, 2), 3);
  EXPECT_STREQ(out, "IIC");  // ((97*1)^1 + (98*2)^2) * 3 = 882
  EXPECT_EQ(m_client.EncryptUser("ab", out, 0), 0);
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(m_client.SetCredentialCipher(1, "ABC"));
}

TEST_F(HikvisionCommandTest, LoginInTwoSteps) {
  // A first reply of 1 ends the login: no second step.
  m_device.SetLoginResults(1, 1);
  EXPECT_FALSE(Connect());
  EXPECT_EQ(m_device.Commands(), std::vector<DWORD>{HIK_CMD_LOGIN});
  EXPECT_FALSE(m_client.HasLogin());

  m_device.Clear();
  m_device.SetLoginResults(39, 1);
  const std::string user(40, 'u');
  ASSERT_TRUE(Connect(FALSE, user.c_str(), ""));
  EXPECT_TRUE(m_client.HasLogin());
  const std::vector<CommandRequest> r = m_device.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].Command(), HIK_CMD_LOGIN2);
  EXPECT_NE(r[0].connection, r[1].connection);
  EXPECT_EQ(r[0].bytes.size(), 84u);
  EXPECT_EQ(r[0].Word(16), 0x020222CEu);
  // Only the first 32 characters count; an empty password leaves its field empty.
  char text[16];
  m_client.EncryptUser(user.c_str(), text, 32);
  EXPECT_EQ(Field(r[0], 36, 32), text);
  EXPECT_EQ(r[0].bytes.substr(68, 16), std::string(16, '\0'));
  char serial[48];
  m_client.GetModelName(serial);
  EXPECT_STREQ(serial, "DS-2CD802PF0120100101");

  // Without a cipher nothing is sent.
  CHikvisionCommandHelper bare;
  m_device.Clear();
  EXPECT_FALSE(bare.Connect("127.0.0.1", m_device.Port(), "admin", "12345", FALSE));
  EXPECT_TRUE(m_device.Requests().empty());
  // A host that does not fit is refused, not cut.
  EXPECT_FALSE(bare.Connect(std::string(32, '1').c_str(), m_device.Port(), "admin", "12345", FALSE));
}

TEST_F(HikvisionCommandTest, ExchangeShapes) {
  ASSERT_TRUE(Connect());
  m_device.Clear();
  INTER_WORKSTATE state;
  EXPECT_TRUE(m_client.GetDIDOStatus(&state));
  INTER_PICCFG pic;
  EXPECT_TRUE(m_client.GetPicConfig(&pic));
  INTER_ALARMINCFG config;
  memset(&config, 0, sizeof(config));
  EXPECT_TRUE(m_client.SetDIConfig(2, config));
  EXPECT_TRUE(m_client.SetDOStatus(1, TRUE));
  const std::vector<CommandRequest> r = m_device.Requests();
  ASSERT_EQ(r.size(), 4u);
  // The work state carries no channel word; the other reads carry 36.
  EXPECT_EQ(r[0].Length(), 32u);
  EXPECT_EQ(r[0].bytes.size(), 32u);
  EXPECT_EQ(r[0].Word(20), 77u);  // the login's user
  EXPECT_EQ(r[1].Length(), 36u);
  EXPECT_EQ(r[1].Word(32), 1u);
  EXPECT_EQ(r[2].Length(), 308u);
  EXPECT_EQ(r[2].Word(32), 2u);
  EXPECT_EQ(r[3].Word(32), 1u);
  EXPECT_EQ(r[3].Word(36), 1u);

  // A refused read still takes its record off the connection.
  m_device.SetResult(HIK_CMD_GET_NETCFG, 0);
  INTER_COMPRESSION compression;
  EXPECT_FALSE(m_client.GetStreamPara(&compression));
  EXPECT_TRUE(m_client.UserExchange());

  // PTZ with auto stop: the move and its complement, each on its own connection.
  m_device.Clear();
  EXPECT_TRUE(m_client.PTZ(0x15, 4, TRUE));
  const std::vector<CommandRequest> ptz = m_device.Requests();
  ASSERT_EQ(ptz.size(), 2u);
  EXPECT_NE(ptz[0].connection, ptz[1].connection);
  EXPECT_EQ(ptz[0].Word(36), 0x15u);
  EXPECT_EQ(ptz[1].Word(36), ~0x15u);
  EXPECT_EQ(ptz[1].Word(40), 4u);
}

TEST_F(HikvisionCommandTest, LoggedOutSendsNothing) {
  EXPECT_TRUE(m_client.Logout());
  EXPECT_FALSE(m_client.Reboot());
  EXPECT_FALSE(m_client.SendCommand(HIK_CMD_KEEPALIVE));
  EXPECT_TRUE(m_device.Requests().empty());
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(m_client.Logout());
  EXPECT_FALSE(m_client.HasLogin());
  EXPECT_EQ(m_device.Commands().back(), HIK_CMD_LOGOUT);
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(m_client.Reboot());
  EXPECT_FALSE(m_client.HasLogin());
}

TEST_F(HikvisionCommandTest, WorkerHandlesInputsAndPolls) {
  CCallbackRecorder events;
  m_device.SetAlarmStates({1, 0, 1}, {0, 1});
  m_device.SetInputHandled(1, 1);
  m_client.SetDIONum(3, 2);
  m_client.RegisterIOStatusCallBack(CCallbackRecorder::IO, &events);
  ASSERT_TRUE(Connect(TRUE));
  ASSERT_TRUE(WaitUntil([&] { return events.Count() >= 1; }));
  EXPECT_EQ(events.Events()[0], "dio:5/2");
  m_client.Disconnect();
  // Inputs 0 and 2 were off and are written back; input 1 only read.
  std::vector<DWORD> writes;
  for (const CommandRequest& r : m_device.Requests()) {
    if (r.Command() == HIK_CMD_SET_ALARMIN) writes.push_back(r.Word(32));
  }
  EXPECT_EQ(writes, (std::vector<DWORD>{0, 2}));
  EXPECT_EQ(m_device.Commands().back(), HIK_CMD_LOGOUT);
}

TEST_F(HikvisionCommandTest, TalkChannel) {
  EXPECT_FALSE(m_client.StartTalk());
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(m_client.StartTalk());
  EXPECT_TRUE(m_client.StartTalk());
  const std::string audio(160, 'a');
  EXPECT_TRUE(m_client.SendTalkAudio(reinterpret_cast<const BYTE*>(audio.data()), 160));
  ASSERT_TRUE(WaitUntil([&] { return !m_device.Talk().empty(); }));
  EXPECT_EQ(m_device.Talk()[0], audio);
  EXPECT_TRUE(m_client.StopTalk());
  EXPECT_FALSE(m_client.SendTalkAudio(reinterpret_cast<const BYTE*>(audio.data()), 160));
}

}  // namespace
}  // namespace hikvisiontest
