#include "IPCamNAS/Hunt/HuntModelTable.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamModelTable.h"

namespace {

constexpr DWORD kPtz = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZPreset;

constexpr LITE_MODEL_PARAM Row(const char (&name)[7], int32_t cams, int32_t di, int32_t dout, BOOL server, int32_t w,
                               int32_t h, BOOL mega, DWORD ptz, bool h264 = false) {
  return CamModelRow(name, cams, di, dout, h264 ? "MJPEG H264" : "MJPEG MPEG4", "N/A",
                     h264 ? qvACodecG711 : qvACodecPCM, server, w, h, mega, ptz);
}

}  // namespace

const LITE_MODEL_PARAM sm_HuntModelParam[kHuntModelCount] = {
    Row("TC-166", 1, 0, 0, FALSE, 640, 480, FALSE, 0),    Row("TC-167", 1, 0, 0, FALSE, 640, 480, FALSE, 0),
    Row("TC-168", 1, 0, 0, FALSE, 1280, 1024, TRUE, 0),   Row("TC-169", 1, 0, 0, FALSE, 1280, 1024, TRUE, 0),
    Row("TC-170", 1, 2, 2, FALSE, 720, 576, FALSE, 0),    Row("TC-171", 1, 2, 2, FALSE, 720, 576, FALSE, kPtz),
    Row("TC-172", 1, 2, 2, FALSE, 720, 576, FALSE, kPtz), Row("TC-174", 1, 1, 1, FALSE, 720, 576, FALSE, 0),
    Row("TC-175", 1, 1, 1, FALSE, 720, 576, FALSE, 0),    Row("TC-173", 1, 1, 1, FALSE, 1280, 1024, TRUE, 0),
    Row("TC-177", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz), Row("TC-179", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz),
    Row("TC-178", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz), Row("TC-180", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz),
    Row("TC-176", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz), Row("TC-181", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz),
    Row("TC-182", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz), Row("TC-183", 1, 1, 1, FALSE, 720, 576, FALSE, kPtz),
    Row("TV-204", 1, 2, 2, FALSE, 720, 576, FALSE, kPtz), Row("TV-205", 1, 2, 2, FALSE, 720, 576, FALSE, kPtz),
    Row("TV-206", 1, 2, 2, FALSE, 720, 576, FALSE, kPtz), Row("TV-207", 4, 4, 4, TRUE, 700, 576, FALSE, kPtz),
    Row("TV-208", 4, 4, 4, TRUE, 688, 544, FALSE, kPtz),  Row("TV-209", 4, 4, 4, TRUE, 688, 544, FALSE, kPtz),
    Row("TV-203", 1, 2, 2, FALSE, 720, 576, FALSE, kPtz), Row("TC-161", 1, 1, 1, FALSE, 640, 480, FALSE, 0, true),
};

namespace {
const char kVga[] = "vga;qvga;qqvga";
const char kSxga[] = "sxga;vga;qvga;qqvga";
const char kServer[] = "vga;qvga;qcif";
const char kD1[] = "d1;4cif;cif;qcif";
}  // namespace

const char* const sm_HuntModelResolution[kHuntModelCount] = {
    kVga, kVga, kSxga, kSxga, kD1, kD1, kD1, kD1, kD1,     kSxga,   kD1,     kD1, kD1,
    kD1,  kD1,  kD1,   kD1,   kD1, kD1, kD1, kD1, kServer, kServer, kServer, kD1, kVga,
};

const char* const strNtscFramerateName = "30;25;20;15;10;5";
const char* const strPalFramerateName = "25;20;15;10;5";
const char* const strXvgaFramerateName = "10;9;8;7;6;5;4;3";
const char* const strSpeicalMegaPiexlframerateName = "7;5;4;3";
const char* const strSpeicalHDframerateName = "15;10;5;4;3";
const char* const str1280x1024framerateName = "22;20;15;10;5;4;3";
const char* const str1280x960framerateName = "25;22;20;15;10;5;4;3";
const char* const strTwoMegaframerateName = "30;25;22;20;15;10;5;4;3";
const char* const strVideoServerPalFrameRateName = "25;12;8;7;6;5;4;3";
const char* const strVideoServerNtscFrameRateName = "30;15;10;7;6;5;4;3";
const char* const strVideoServerPalFrameRateName2 = "21;18;15;12;10;7;5;3";
const char* const strVideoServerNtscFrameRateName2 = "25;21;18;15;12;10;7;5;3";

int HuntFindModelExact(const char* name) { return kHuntModels.Exact(name); }

int HuntFindModelPrefix(const char* name) { return kHuntModels.Prefix(name); }
