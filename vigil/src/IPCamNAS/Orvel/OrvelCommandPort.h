// The command port of the Orvel MPEG-4 models: one 128-byte command block
// sent, one 128-byte block read back, one connection per exchange. The
// driver turns the camera's motion detection on with it, the video settings
// read and set the resolution.
//
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QvString_linux.h"
#include "base/Types.h"

// The camera's command set: consecutive codes from 0, in this order. The
// recorder sends three: MD_START ("1") when it connects, RESOLUTION to set
// the resolution and GET_RESOLUTION to read it; STATUS_FAIL is preset in a
// block so that one never answered reads as failed.
enum : uint32_t {
  // 0
  KESTRAN_IPV_MD_START = 0,
  KESTRAN_IPV_MD_STOP,
  KESTRAN_IPV_BITRATE,
  KESTRAN_IPV_RESOLUTION,
  KESTRAN_IPV_FPS,
  KESTRAN_IPV_SEQUENCE,
  KESTRAN_IPV_SET_BRIGHTNESS,
  KESTRAN_IPV_SET_LOCATION,
  KESTRAN_IPV_SET_GOP_SIZE,
  KESTRAN_IPV_MD_SKIP_SEC,
  // 10
  KESTRAN_IPV_FILE_SAVE_START,
  KESTRAN_IPV_FILE_SAVE_STOP,
  KESTRAN_IPV_SMTP_FROM,
  KESTRAN_IPV_SMTP_TO,
  KESTRAN_IPV_SMTP_SERVER,
  KESTRAN_IPV_SMTP_PORT,
  KESTRAN_IPV_AUDIO_CONTROL,
  KESTRAN_IPV_AUDIO_ON_OFF,
  KESTRAN_IPV_SET_COOKIE,
  KESTRAN_IPV_SET_MICRON_UPSIDE_DOWN,
  // 20
  KESTRAN_IPV_SET_MICRON_MIRRORED,
  KESTRAN_IPV_MICRON_NIGHT_SHOT_ENABLE,
  KESTRAN_IPV_MICRON_NIGHT_SHOT_DISABLE,
  KESTRAN_IPV_SET_DHCP,
  KESTRAN_IPV_SET_IP,
  KESTRAN_IPV_SET_MAC,
  KESTRAN_IPV_SET_NETMASK,
  KESTRAN_IPV_SET_GATEWAY,
  KESTRAN_IPV_SET_DNS1,
  KESTRAN_IPV_SET_DNS2,
  // 30
  KESTRAN_IPV_GET_DHCP,
  KESTRAN_IPV_GET_IP,
  KESTRAN_IPV_GET_MAC,
  KESTRAN_IPV_GET_NETMASK,
  KESTRAN_IPV_GET_GATEWAY,
  KESTRAN_IPV_GET_DNS1,
  KESTRAN_IPV_GET_DNS2,
  KESTRAN_IPV_SET_PPPOE,
  KESTRAN_IPV_PPPOE_NAME,
  KESTRAN_IPV_PPPOE_PASSWD,
  // 40
  KESTRAN_IPV_PPPOE_PPP0_IP,
  KESTRAN_IPV_SET_DDNS,
  KESTRAN_IPV_DDNS_NAME,
  KESTRAN_IPV_DDNS_PASSWD,
  KESTRAN_IPV_DDNS_HOSTNAME,
  KESTRAN_IPV_GET_PASSWD,
  KESTRAN_IPV_SET_PASSWD,
  KESTRAN_IPV_RESET_DEFAULT,
  KESTRAN_IPV_FIRMWARE_UPLOAD,
  KESTRAN_IPV_REBOOT,
  // 50
  KESTRAN_IPV_SET_WIRELESS,
  KESTRAN_IPV_WIRELESS_CON_MODE,
  KESTRAN_IPV_WIRELESS_SSID,
  KESTRAN_IPV_WIRELESS_CHANNEL,
  KESTRAN_IPV_WIRELESS_AUTH,
  KESTRAN_IPV_WIRELESS_SECURITY,
  KESTRAN_IPV_WIRELESS_ENCRYPTION,
  KESTRAN_IPV_WIRELESS_KEY_FORMAT,
  KESTRAN_IPV_WIRELESS_DEFAULT_KEY,
  KESTRAN_IPV_WIRELESS_KEY1,
  // 60
  KESTRAN_IPV_WIRELESS_KEY2,
  KESTRAN_IPV_WIRELESS_KEY3,
  KESTRAN_IPV_WIRELESS_KEY4,
  KESTRAN_IPV_WIRELESS_PRE_SHARED_KEY,
  KESTRAN_IPV_WIRElESS_COUNTRY_CODE,
  KESTRAN_IPV_GET_WIRELESS,
  KESTRAN_IPV_GET_WIRELESS_CON_MODE,
  KESTRAN_IPV_GET_WIRELESS_SSID,
  KESTRAN_IPV_GET_WIRELESS_CHANNEL,
  KESTRAN_IPV_GET_WIRELESS_AUTH,
  // 70
  KESTRAN_IPV_GET_WIRELESS_SECURITY,
  KESTRAN_IPV_GET_WIRELESS_ENCRYPTION,
  KESTRAN_IPV_GET_WIRELESS_KEY_FORMAT,
  KESTRAN_IPV_GET_WIRELESS_DEFAULT_KEY,
  KESTRAN_IPV_GET_WIRELESS_KEY1,
  KESTRAN_IPV_GET_WIRELESS_KEY2,
  KESTRAN_IPV_GET_WIRELESS_KEY3,
  KESTRAN_IPV_GET_WIRELESS_KEY4,
  KESTRAN_IPV_GET_WIRELESS_PRE_SHARED_KEY,
  KESTRAN_IPV_GET_WIRElESS_COUNTRY_CODE,
  // 80
  KESTRAN_IPV_WIRELESS_PING,
  KESTRAN_IPV_STATUS_SUCCESS,
  KESTRAN_IPV_STATUS_FAIL,
  KESTRAN_IPV_DRIVER_INFO,
  KESTRAN_IPV_STOP,
  KESTRAN_IPV_MFG_START,
  KESTRAN_IPV_SET_PAN_DEGREE,
  KESTRAN_IPV_SET_TILT_DEGREE,
  KESTRAN_IPV_PT_HOME,
  KESTRAN_IPV_PT_RIGHT,
  // 90
  KESTRAN_IPV_PT_LEFT,
  KESTRAN_IPV_PT_UP,
  KESTRAN_IPV_PT_DOWN,
  KESTRAN_IPV_GET_PAN_DEGREE,
  KESTRAN_IPV_GET_TILT_DEGREE,
  KESTRAN_IPV_WIRELESS_SITE_SURVEY,
  KESTRAN_IPV_GET_VERSION,
  KESTRAN_IPV_GET_MICRON_UPSIDE_DOWN,
  KESTRAN_IPV_GET_MICRON_MIRRORED,
  KESTRAN_IPV_SET_MOTION_DETECT_COORDINATES,
  // 100
  KESTRAN_IPV_GET_MOTION_DETECT_COORDINATES,
  KESTRAN_IPV_SET_SAMBA_USERNAME_PASSWD,
  KESTRAN_IPV_GET_SAMBA_USERNAME_PASSWD,
  KESTRAN_IPV_SET_SAMBA_PATH,
  KESTRAN_IPV_GET_SAMBA_PATH,
  KESTRAN_IPV_SET_MAIL_IP_CHANGE_ENABLE,
  KESTRAN_IPV_GET_MAIL_IP_CHANGE_ENABLE,
  KESTRAN_IPV_SET_MAIL_MD_ENABLE,
  KESTRAN_IPV_GET_MAIL_MD_ENABLE,
  KESTRAN_IPV_SET_MAIL_PER_TIME_ENABLE,
  // 110
  KESTRAN_IPV_SET_MAIL_START_TIME_AND_INTERVAL,
  KESTRAN_IPV_GET_MAIL_PER_TIME_ENABLE,
  KESTRAN_IPV_GET_MAIL_START_TIME_AND_INTERVAL,
  KESTRAN_IPV_SET_MAIL_SCHEDULE_ENABLE,
  KESTRAN_IPV_SET_MAIL_SCHEDULE_SETTING,
  KESTRAN_IPV_GET_MAIL_SCHEDULE_ENABLE,
  KESTRAN_IPV_GET_MAIL_SCHEDULE_SETTING,
  KESTRAN_IPV_SET_MAIL_ENABLE,
  KESTRAN_IPV_GET_MAIL_ENABLE,
  KESTRAN_IPV_SET_MAIL_AUTHENTICATION_ENABLE,
  // 120
  KESTRAN_IPV_GET_MAIL_AUTHENTICATION_ENABLE,
  KESTRAN_IPV_SET_MAIL_AUTHENTICATION_USERNAME,
  KESTRAN_IPV_SET_MAIL_AUTHENTICATION_PASSWD,
  KESTRAN_IPV_TEST_MAIL,
  KESTRAN_IPV_GET_MD_STATUS,
  KESTRAN_IPV_GET_RESOLUTION,
};
static_assert(KESTRAN_IPV_RESOLUTION == 3 && KESTRAN_IPV_STATUS_FAIL == 82 && KESTRAN_IPV_GET_RESOLUTION == 125,
              "command codes");

// One command block; numbers little-endian as they travel. A block is
// preset with KESTRAN_IPV_STATUS_FAIL so that one never answered reads as
// failed.
union ORVEL_COMMAND_BLOCK {
  struct {
    char Name1[16];     // "Cellvision"
    uint32_t Command1;  // the code
    char Value1[64];    // the value text, NUL-terminated
    BYTE Reserved1[44];
  } request;
  struct {
    char Name2[16];       // the camera's name
    uint32_t Command2;    // the code
    uint32_t Len2;        // the data length
    BYTE Reserved2[104];  // the data (a resolution name as text)
  } reply;
  BYTE raw[128];
};
static_assert(sizeof(ORVEL_COMMAND_BLOCK) == 128, "command block");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, request.Command1) == 16, "command field");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, request.Value1) == 20, "value field");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, reply.Len2) == 20, "reply length");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, reply.Reserved2) == 24, "reply data");

enum OrvelCommandResult {
  ORVEL_COMMAND_OK,          // sent and answered
  ORVEL_COMMAND_NO_CONNECT,  // the command port did not open
  ORVEL_COMMAND_FAILED       // sending or reading failed
};

// Sends code with value (cut to 63 characters) to host:port and reads the
// reply into *block, which then holds the camera's answer, the request (a
// failed send) or the part of the reply that arrived. An unopened port
// leaves the preset block (command 82). The connect is bounded by the kit's
// connect time-out, the reply by its receive wait.
OrvelCommandResult OrvelCommandExchange(const char* host, long port, uint32_t code, const char* value,
                                        ORVEL_COMMAND_BLOCK* block);

// Asks for the camera's resolution name ("VGA", "QVGA", ...) into *name.
OrvelCommandResult OrvelReadResolution(const char* host, long port, QvString* name);
// Sets the resolution name ("VGA", "QVGA" or "QQVGA").
OrvelCommandResult OrvelWriteResolution(const char* host, long port, const char* name);
