// The records of the Hikvision cameras' binary command protocol (TCP port
// 8000), as they cross the wire: packed, every number little-endian (the
// order the recorder's processors use, so numbers are sent as they stand),
// texts NUL-padded to their full width. The camera fixes the layouts; each
// size is pinned below.
#pragma once

#include <cstddef>

#include "base/Types.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the command records are sent as the host holds them");

constexpr DWORD kHikCmdProtocol = 0x5A;
constexpr DWORD kHikCmdVersion = 0x020222CE;  // the client version announced at login
constexpr int kHikCmdPort = 8000;

// Command codes.
enum : DWORD {
  HIK_CMD_LOGIN = 0x10000,
  HIK_CMD_LOGIN2 = 0x10010,
  HIK_CMD_LOGOUT = 0x10100,
  HIK_CMD_KEEPALIVE = 0x10200,
  HIK_CMD_GET_NETCFG = 0x20100,
  HIK_CMD_GET_PICCFG = 0x20200,
  HIK_CMD_GET_COMPRESSION = 0x20210,
  HIK_CMD_SET_COMPRESSION = 0x20211,
  HIK_CMD_GET_DECODER = 0x20230,
  HIK_CMD_SET_DECODER = 0x20231,
  HIK_CMD_GET_ALARMIN = 0x20410,
  HIK_CMD_SET_ALARMIN = 0x20411,
  HIK_CMD_GET_VIDEOPARA = 0x30007,
  HIK_CMD_SET_VIDEOPARA = 0x30008,
  HIK_CMD_PRESET = 0x30200,
  HIK_CMD_PTZ = 0x30203,
  HIK_CMD_SET_ALARMOUT = 0x30401,
  HIK_CMD_START_TALK = 0x30500,
  HIK_CMD_REBOOT = 0x30900,
  HIK_CMD_GET_WORKSTATE = 0x40000,
  HIK_CMD_GET_COMPRESSION_V30 = 0x110040,
};

// Reply results.
constexpr DWORD kHikReplyOk = 1;
constexpr DWORD kHikReplyLoginStep2 = 39;

#pragma pack(push, 1)

struct INTER_COMM_HEAD {
  DWORD dwLength;
  BYTE byProtocolType;
  BYTE byRes1[3];
  DWORD dwCheckSum;
  DWORD dwCommand;
  DWORD dwLocalIP;
  DWORD dwDVRUserID;
  BYTE byMACAddr[6];
  BYTE byRes2[2];
};

struct INTER_REQUEST_HEAD {
  DWORD dwLength;
  DWORD dwCheckSum;
  DWORD dwRequest;
  BYTE byRes[4];
};

struct INTER_LOGIN_HEAD {
  DWORD dwLength;
  BYTE byProtocolType;
  BYTE byRes1[3];
  DWORD dwCheckSum;
  DWORD dwCommand;
  DWORD dwDVRVersion;
  BYTE dwRes[4];
  DWORD dwLocalIP;
  BYTE byMACAddr[6];
  BYTE byRes2[2];
};

struct PACKET_COMMAND_LOGIN {
  INTER_LOGIN_HEAD tLoginHead;
  BYTE sUserID[32];
  BYTE sPassword[16];
};

struct INTER_LOGIN_INFO {
  DWORD dwUserID;
  BYTE sSerialNumber[48];
  BYTE byDVRType;
  BYTE byChanNum;
  BYTE byStartChan;
  BYTE byAlarmInPortNum;
  BYTE byAlarmOutPortNum;
  BYTE byDiskNum;
  BYTE byRes2[2];
};

struct PACKET_RESPONSE_LOGIN {
  INTER_REQUEST_HEAD tRequestHead;
  INTER_LOGIN_INFO tLoginRequest;
};

struct INTER_PTZ_COMMAND {
  DWORD dwCommand;
  DWORD dwSpeedOrPreset;  // dwSpeed for a move, dwPresetIndex for a preset
};

struct INTER_VIDEOPARA {
  BYTE byBrightness;
  BYTE byContrast;
  BYTE bySaturation;
  BYTE byHue;
};

struct INTER_COMPRESSION {
  DWORD dwSize;
  BYTE byStreamType;
  BYTE byResolution;
  BYTE byBitrateType;
  BYTE byPicQuality;
  DWORD dwVideoBitrate;
  DWORD dwVideoFrameRate;
  BYTE res[12];
};

struct INTER_STREAM_INFO {
  BYTE byStreamType;
  BYTE byResolution;
  BYTE byBitrateType;
  BYTE byPicQuality;
  DWORD dwVideoBitrate;
  DWORD dwVideoFrameRate;
  WORD wIntervalFrameI;
  BYTE byIntervalBPFrame;
  BYTE byENumber;
  BYTE byVideoEncType;
  BYTE byAudioEncType;
  BYTE byres[10];
};

struct INTER_COMPRESSIONCFG_V30 {
  DWORD dwSize;
  INTER_STREAM_INFO struNormHighRecordPara;
  INTER_STREAM_INFO struNormLowRecordPara;
  INTER_STREAM_INFO struEventRecordPara;
  INTER_STREAM_INFO struNetPara;
};

struct INTER_DECODER {
  DWORD dwSize;
  DWORD dwBaudRate;
  BYTE byDataBit;
  BYTE byStopBit;
  BYTE byParity;
  BYTE byFlowcontrol;
  WORD wDecoderType;
  WORD wDecoderAddress;
  BYTE bySetPreset[16];
  BYTE bySetCruise[16];
  BYTE bySetTrack[16];
};

struct INTER_DISK_STATE {
  DWORD dwVolume;
  DWORD dwFreeSpace;
  DWORD dwHardDiskStatic;
};

struct INTER_CHANNEL_STATE {
  BYTE byRecordStatic;
  BYTE bySignalStatic;
  BYTE byHardwareStatic;
  char reservedData;
  DWORD dwBitRate;
  DWORD dwLinkNum;
  DWORD dwClientIP[6];
};

struct INTER_WORKSTATE {
  DWORD dwDeviceStatic;
  INTER_DISK_STATE struHardDiskStatic[16];
  INTER_CHANNEL_STATE struChanStatic[16];
  BYTE byAlarmInStatic[16];
  BYTE byAlarmOutStatic[4];
  DWORD dwLocalDisplay;
};

struct INTER_HANDLE {
  DWORD dwHandleType;
  DWORD dwAlarmOutTriggered;
};

struct INTER_TIME_SEGMENT {
  BYTE byStartHour;
  BYTE byStartMin;
  BYTE byStopHour;
  BYTE byStopMin;
};

typedef INTER_TIME_SEGMENT INTER_SCHEDULE[7][4];  // day-major

struct INTER_ALARMINCFG {
  DWORD dwSize;
  BYTE sAlarmInName[32];
  BYTE byAlarmType;
  BYTE byAlarmInHandle;
  char reservedData[2];
  INTER_HANDLE struAlarmHandleType;
  INTER_SCHEDULE struAlarmTime;
  BYTE byRelRecordChan[16];
  BYTE byEnablePreset[16];
  BYTE byPresetNo[16];
  BYTE byEnableCruise[16];
  BYTE byCruiseNo[16];
  BYTE byEnablePtzTrack[16];
  BYTE byPTZTrack[16];
};

struct INTER_MOTION {
  DWORD dwMotionScope[18];
  BYTE byMotionSenstive;
  BYTE byEnableHandleMotion;
  char reservedData[2];
  INTER_HANDLE struMotionHandleType;
  INTER_SCHEDULE struAlarmTime;
  DWORD dwRelRecordChan;
};

struct INTER_VILOST {
  DWORD dwEnableVILostAlarm;
  INTER_HANDLE strVILostAlarmHandleType;
  INTER_SCHEDULE struAlarmTime;
};

struct INTER_HIDE_ALARM {
  DWORD dwEnableHideAlarm;
  WORD wHideAlarmAreaTopLeftX;
  WORD wHideAlarmAreaTopLeftY;
  WORD wHideAlarmAreaWidth;
  WORD wHideAlarmAreaHeight;
  INTER_HANDLE strHideAlarmHandleType;
  INTER_SCHEDULE struAlarmTime;
};

struct INTER_PICCFG {
  DWORD dwSize;
  BYTE sChanName[32];
  DWORD dwVideoFormat;
  BYTE byBrightness;
  BYTE byContrast;
  BYTE bySaturation;
  BYTE byHue;
  DWORD dwShowChanName;
  WORD wShowNameTopLeftX;
  WORD wShowNameTopLeftY;
  INTER_VILOST struVILost;
  INTER_MOTION struMotion;
  INTER_HIDE_ALARM struHideAlarm;
  DWORD dwEnableHide;
  WORD wHideAreaTopLeftX;
  WORD wHideAreaTopLeftY;
  WORD wHideAreaWidth;
  WORD wHideAreaHeight;
  DWORD dwShowOsd;
  WORD wOSDTopLeftX;
  WORD wOSDTopLeftY;
  BYTE byOSDType;
  BYTE byDispWeek;
  BYTE byOSDAttrib;
  char reservedData2;
};

struct INTER_ETHERNET {
  DWORD dwDVRIP;
  DWORD dwDVRIPMask;
  DWORD dwNetInterface;
  WORD wDVRPort;
  char reservedData1[2];
  BYTE byMACAddr[6];
  char reservedData2[2];
};

struct INTER_NETCFG {
  DWORD dwSize;
  INTER_ETHERNET struEtherNet[2];
  DWORD dwManageHostIP;
  WORD wManageHostPort;
  char Res[2];
  DWORD dwDNSIP;
  DWORD dwMultiCastAddr;
  DWORD dwGatewayIP;
  DWORD dwNFSIP;
  BYTE sNFSDirectory[128];
  DWORD dwPPPOE;
  BYTE sPPPoEUser[32];
  char sPPPoEPassword[16];
  char reservedData1[4];
  DWORD dwPPPoEIP;
};

#pragma pack(pop)

static_assert(sizeof(INTER_COMM_HEAD) == 32, "command header");
static_assert(offsetof(INTER_COMM_HEAD, dwDVRUserID) == 20, "command header user");
static_assert(sizeof(INTER_REQUEST_HEAD) == 16, "reply header");
static_assert(offsetof(INTER_REQUEST_HEAD, dwRequest) == 8, "reply result");
static_assert(sizeof(INTER_LOGIN_HEAD) == 36, "login header");
static_assert(sizeof(PACKET_COMMAND_LOGIN) == 84, "login request");
static_assert(offsetof(PACKET_COMMAND_LOGIN, sPassword) == 68, "login password");
static_assert(sizeof(PACKET_RESPONSE_LOGIN) == 76, "login reply");
static_assert(offsetof(PACKET_RESPONSE_LOGIN, tLoginRequest.sSerialNumber) == 20, "login serial");
static_assert(sizeof(INTER_PTZ_COMMAND) == 8, "PTZ command");
static_assert(sizeof(INTER_VIDEOPARA) == 4, "video parameters");
static_assert(sizeof(INTER_COMPRESSION) == 28, "compression");
static_assert(sizeof(INTER_STREAM_INFO) == 28, "stream record");
static_assert(sizeof(INTER_COMPRESSIONCFG_V30) == 116, "compression set");
static_assert(sizeof(INTER_DECODER) == 64, "decoder");
static_assert(sizeof(INTER_WORKSTATE) == 796, "work state");
static_assert(offsetof(INTER_WORKSTATE, byAlarmInStatic) == 772, "work state inputs");
static_assert(offsetof(INTER_WORKSTATE, byAlarmOutStatic) == 788, "work state outputs");
static_assert(sizeof(INTER_ALARMINCFG) == 272, "alarm input");
static_assert(offsetof(INTER_ALARMINCFG, byAlarmInHandle) == 37, "alarm input handling");
static_assert(offsetof(INTER_ALARMINCFG, byRelRecordChan) == 160, "alarm input channels");
static_assert(sizeof(INTER_MOTION) == 200, "motion");
static_assert(sizeof(INTER_VILOST) == 124, "video loss");
static_assert(sizeof(INTER_HIDE_ALARM) == 132, "hide alarm");
static_assert(sizeof(INTER_PICCFG) == 532, "picture configuration");
static_assert(offsetof(INTER_PICCFG, struMotion) == 176, "picture motion");
static_assert(offsetof(INTER_PICCFG, dwShowOsd) == 520, "picture OSD");
static_assert(sizeof(INTER_NETCFG) == 264, "network configuration");
static_assert(offsetof(INTER_NETCFG, dwPPPOE) == 204, "network PPPoE");
