// STAND-IN: the Orvel2 video settings replace this file.
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"

BOOL Orvel2GetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
BOOL Orvel2SetVideoParam(LITE_CONNECT_PARAM*, CAMERA_VIDEO_PARAM*) { return FALSE; }
void Orvel2_TC129_FramerateList(CAMERA_VIDEO_PARAM*) {}
void Orvel2_TC136_FramerateList(CAMERA_VIDEO_PARAM*) {}
void Orvel2_Ratio_FramerateList(CAMERA_VIDEO_PARAM*, const char*) {}
