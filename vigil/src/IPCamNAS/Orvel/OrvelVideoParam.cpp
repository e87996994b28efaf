// STAND-IN: the Orvel video settings replace this file.
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"

BOOL OrvelGetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
BOOL OrvelSetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
