// A channel's camera as the camera-settings commands read it from
// "camera.ini": the connection record, and the request's channel index.
//
// One request per process, one thread.
#pragma once

#include "base/IniFile.h"
#include "core/IPCamConstLite.h"

// The defaults of the integer keys, which differ between the commands: the
// listing commands take a missing brand or family as none, the video
// commands as 1. account: the user name and password are read too.
struct CgiRecordDefaults {
  long port;
  long channel;
  int brand;
  int manufacturer;
  int protocol;
  bool account;
};
// The video-settings, PTZ and camera-change commands.
constexpr CgiRecordDefaults kCgiCameraDefaults{80, 1, 1, 1, 3, true};
// The listing commands: nothing stored reads as no camera.
constexpr CgiRecordDefaults kCgiListDefaults{80, 0, 0, 0, 0, false};

// The record of channel index ch (section "Camera%02d", ch + 1), zeroed
// first: CameraName, HostIP, (UserName, Password,) ModelName cut to their
// fields less the terminator, the integer keys with the defaults, ID = ch.
// A file that did not load reads as every key missing.
LITE_CONNECT_PARAM CgiReadCameraRecord(CIniFile& ini, int ch, const CgiRecordDefaults& defaults);

// The parameter as a channel index by the atoi rules (CgiAtoi), -1 when
// absent; *valid tells whether it lies from 0 to NUM_OF_IPCAM - 1.
int CgiChannelIndexParam(const char* name, bool* valid);
