// The Vivotek family's encoder questions: eleven one-request (or a few
// requests) exchanges with a camera's CGI that hand back plain values: flip
// and mirror, audio capability and state, codec and video standard (three
// CGI dialects), rate-control mode (read in two dialects, written in one),
// the current resolution, quality and frame rate, and the camera's
// resolution list. The settings read and write and the driver's connect
// are built from them.
//
// Camera address arguments ("address" below): HostIP with sizeHostIP, Port,
// (Channel where listed, 1-based), UserName with sizeUserName, Password with
// sizePassword; each text must end within its size or the function fails
// with nothing sent. A reply buffer that a failed request left alone keeps
// the previous answer (later look-ups read it).
//
// Reentrant: all state on the caller's stack, one connection per request.
#pragma once

#include "IPCamNAS/Vivotek/VivoModelTable.h"
#include "core/IPCamConstLite.h"

// A camera's resolution list: 16-byte texts such as "640x480"; a value's
// 1-based position is the resolution value the settings pages use.
typedef char VivoResolution[16];
constexpr int kVivoResolutionSlots = 20;
constexpr int kVivoResolutionMax = 16;

struct VivoCameraAddress {
  const char* HostIP;
  int sizeHostIP;
  long Port;
  const char* UserName;
  int sizeUserName;
  const char* Password;
  int sizePassword;
};

// The address of a connection record (sizes 128, 32, 32).
VivoCameraAddress vivoAddressOf(const LITE_CONNECT_PARAM* param);

BOOL vivoGet3000FlipMirrorValue(char* Flip, int sizeFlip, char* Mirror, int sizeMirror, const VivoCameraAddress& a);
BOOL vivoGet2000FlipValue(char* Flip, int sizeFlip, const VivoCameraAddress& a);
BOOL vivoGetAudioCapability(int modelIndex, VIVO_SERIES modelSeries, BOOL& bHasAudio, BOOL& bEnableAudio,
                            const VivoCameraAddress& a, long Channel, LITE_PROTOCOL Protocol);
BOOL vivoGetCodecType8000(eCompressType& compressType, int& modulation, const VivoCameraAddress& a, long Channel,
                          int StreamNum);
BOOL vivoGetCodecType7000V2(eCompressType& compressType, int& modulation, const VivoCameraAddress& a, long Channel,
                            int StreamNum);
BOOL vivoGetCodecType6000(eCompressType& compressType, int& modulation, const VivoCameraAddress& a);
BOOL vivoSetRateControlMode7000V2(const char* sRateControlMode, int cam, eCompressType codecType,
                                  const VivoCameraAddress& a, int StreamNum);
// sRateControlMode holds at least 4 bytes.
BOOL vivoGetRateControlMode7000V2(char* sRateControlMode, int cam, eCompressType codecType, const VivoCameraAddress& a,
                                  int StreamNum);
BOOL vivoGetRateControlMode6000(char* sRateControlMode, const VivoCameraAddress& a);
BOOL vivoGetVideoEncodeParam(int modelIndex, VIVO_SERIES modelSeries, int& resolution, const char* sRateControlMode,
                             unsigned long& quality, int& framerate, eCompressType compressType, int iResolutionCount,
                             VivoResolution* Resolution7000V2, const VivoCameraAddress& a, long Channel);
// Resolution7000V2 holds kVivoResolutionSlots entries; at most 16 are filled.
BOOL vivoGetResolutionList7000V2(int& iResolutionCount, VivoResolution* Resolution7000V2, const VivoCameraAddress& a);

// The CGI text of a codec ("mjpeg", "mpeg4", "h264"); null for another value.
const char* vivoCodecText(eCompressType codec);
