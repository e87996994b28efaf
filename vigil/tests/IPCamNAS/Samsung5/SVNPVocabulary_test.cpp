// The SVNP vocabulary as the wire carries it: command and object type bytes
// of a control header, and every refusal a device answers a login with,
// handed back under its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Samsung5/SVNPDevice.h"
#include "IPCamNAS/Samsung5/SVNPFake.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

namespace svnpvocabularytest {

using samsung5test::CFakeSvnpDevice;
using samsung5test::SvnpTestKeysIni;

TEST(SvnpVocabulary, CommandsAndObjectTypesAreTheirHeaderBytes) {
  struct Name {
    int value, wire;
  };
  const Name commands[] = {
      {SVNP_CMD_NONE, 0},
      {SVNP_CMD_LOGIN, 1},
      {SVNP_CMD_LOGOUT, 2},
      {SVNP_CMD_GET_CAPACITY, 3},
      {SVNP_CMD_OBJECT_LIST, 4},
      {SVNP_CMD_EXOBJECT_LIST, 5},
      {SVNP_CMD_DATA_SEARCH, 6},
      {SVNP_CMD_MEDIA_INFO, 7},
      {SVNP_CMD_MEDIA_REQUEST, 8},
      {SVNP_CMD_REPLAY_CONTROL, 9},
      {SVNP_CMD_SEARCH_CONTROL, 10},
      {SVNP_EVENT_DEVICE, 11},
      {SVNP_CMD_CAMERA_OSDMENU, 12},
      {SVNP_CMD_PTZ_DIR, 13},
      {SVNP_CMD_PRESET, 15},
      {SVNP_CMD_SENSOR_RESET, 34},
      {SVNP_CMD_HEARTBEAT, 40},
      {SVNP_CMD_DOWNLOAD_DATA, 41},
      {SVNP_CMD_DEVICE_INFO, 42},
      {SVNP_CMD_GET_OBJECTLIST_ADV, 43},
      {SVNP_CMD_VIDEO_INFO, 44},
      {SVNP_CMD_PAIR_CONNS, 45},
      {SVNP_CMD_PTZ_MOVE, 46},
      {SVNP_CMD_FW_VERSION, 100},
      {SVNP_CMD_ALARM_OUT, 103},
      {SVNP_CMD_DIGITAL_OUT, 103},
      {SVNP_EVENT_FW_UPDATE_STATUS, 103},
      {SVNP_CMD_OBJECT_CHANGED, 105},
      {SVNP_CMD_VIDEO_INFO_CHANGED, 106},
      {SVNP_CMD_GET_IV_RULE, 107},
      {SVNP_CMD_PTZ_POS, 109},
  };
  const Name types[] = {
      {SVNP_OTYPE_NONE, 0},      {SVNP_OTYPE_DVR, 1},       {SVNP_OTYPE_ENCODER, 2},    {SVNP_OTYPE_IPDOME, 3},
      {SVNP_OTYPE_CAMERA, 4},    {SVNP_OTYPE_ALARM_IN, 5},  {SVNP_OTYPE_CHANNEL, 6},    {SVNP_OTYPE_REPLAY, 7},
      {SVNP_OTYPE_LAYOUT, 8},    {SVNP_OTYPE_SITE, 9},      {SVNP_OTYPE_SITE_MAP, 10},  {SVNP_OTYPE_LOGICAL, 11},
      {SVNP_OTYPE_PHYSICAL, 12}, {SVNP_OTYPE_SYSTEM, 13},   {SVNP_OTYPE_DEVICE, 14},    {SVNP_OTYPE_ROOT, 15},
      {SVNP_OTYPE_ALL, 16},      {SVNP_OTYPE_SCHEDULE, 17}, {SVNP_OTYPE_ALARM_OUT, 20},
  };
  EXPECT_EQ(31u, sizeof(commands) / sizeof(commands[0]));
  EXPECT_EQ(19u, sizeof(types) / sizeof(types[0]));
  SVNP_PACKET packet;
  BYTE wire[kSvnpHeaderSize];
  for (const Name& c : commands) {
    packet.stHeader.command_ID = static_cast<uint8_t>(c.value);
    CSVNPDevice::TransSVNPHeaderToArray(wire, packet);
    EXPECT_EQ(c.wire, wire[20]) << c.value;
  }
  for (const Name& t : types) {
    packet.stHeader.object_type = static_cast<uint8_t>(t.value);
    CSVNPDevice::TransSVNPHeaderToArray(wire, packet);
    EXPECT_EQ(t.wire, wire[2]) << t.value;
  }
}

TEST(SvnpVocabulary, ALoginRefusalComesBackUnderItsName) {
  vigiltest::CTestRoot root;
  ASSERT_TRUE(vigiltest::WriteFile(root.Path("/etc/nvr/Samsung5Settings.ini"), SvnpTestKeysIni()));
  CCamTimingOverride timing{camkittest::ShortTimings()};
  const std::vector<std::pair<int, int>> refusals = {
      {SVNP_ERR_RES_INVALID_PACKET_LENGTH, 4097},
      {SVNP_ERR_RES_INVALID_CRC_HEADER, 4098},
      {SVNP_ERR_RES_INVALID_CRC_DATA, 4099},
      {SVNP_ERR_RES_INVALID_FORMAT, 4100},
      {SVNP_ERR_RES_INVALID_COMMAND, 4101},
      {SVNP_ERR_RES_VERSION_NOT_SUPPORTED, 4102},
      {SVNP_ERR_RES_CONTINUE, 4103},
      {SVNP_ERR_RES_BAD_REQUEST, 4104},
      {SVNP_ERR_RES_UNAUTHORIZED, 4105},
      {SVNP_ERR_RES_NOT_ALLOWED, 4106},
      {SVNP_ERR_RES_RESPONSE_TIMEOUT, 4107},
      {SVNP_ERR_RES_INVALID_RANGE, 4108},
      {SVNP_ERR_RES_INTERNAL_SERVER_ERROR, 4109},
      {SVNP_ERR_RES_SERVICE_UNAVAILABLE, 4110},
      {SVNP_ERR_RES_LOGIN_INVAILID_ID, 4353},
      {SVNP_ERR_RES_LOGIN_INVAILID_PASSWORD, 4354},
      {SVNP_ERR_RES_LOGIN_USER_FULL, 4355},
      {SVNP_ERR_RES_LOGIN_USER_CONFLICT, 4356},
      {SVNP_ERR_RES_LOGIN_NEW_SESSION, 4357},
      {SVNP_ERR_RES_UNSUPPORTED_MEDIA_TYPE, 4433},
      {SVNP_ERR_RES_NOT_ENOUGH_BANDWIDTH, 4434},
      {SVNP_ERR_RES_UNKNOWN, 4609},
      {SVNP_ERR_RES_REQUEST_VLOSS, 4610},
  };
  ASSERT_EQ(23u, refusals.size());  // with SVNP_ERR_RES_SUCCESS (0), all 24
  std::vector<uint16_t> answers;
  for (const auto& r : refusals) answers.push_back(static_cast<uint16_t>(r.second));
  CFakeSvnpDevice fake;
  fake.LoginResults(answers);
  for (const auto& r : refusals) {
    CSVNPDevice device;
    EXPECT_EQ(r.first, device.Connect("127.0.0.1", fake.Port(), "admin", "secret", false)) << r.second;
    EXPECT_FALSE(device.IsConnected());
  }
  CSVNPDevice device;
  EXPECT_EQ(SVNP_ERR_SUCCESS, device.Connect("127.0.0.1", fake.Port(), "admin", "secret", false));
  device.Disconnect();
}

}  // namespace svnpvocabularytest
