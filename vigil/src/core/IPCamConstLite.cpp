#include "core/IPCamConstLite.h"

// Disabled rows stay so that stored brand values keep their names. The
// bound comes from the rows, so a brand added to LITE_BRAND without its row
// here (or a row too many) does not compile against the header's bound.
const BrandList sm_brand_list[] = {
    {"None", TRUE},       {"Axis", FALSE},     {"Sony", FALSE},     {"Panasonic", FALSE}, {"Vivotek", FALSE},
    {"Tolmo", TRUE},      {"LevelOne", FALSE}, {"Zavio", FALSE},    {"Linksys", FALSE},   {"Arecont", FALSE},
    {"Mobotix", FALSE},   {"ACTi", FALSE},     {"Lumenera", FALSE}, {"Cisco", FALSE},     {"IQeye", FALSE},
    {"Samsung", FALSE},   {"Eneo", FALSE},     {"Toshiba", FALSE},  {"Hikvision", FALSE}, {"Appro", FALSE},
    {"StarDot", FALSE},   {"CNB", FALSE},      {"SANTEC", FALSE},   {"Sanyo", FALSE},     {"Brickcom", FALSE},
    {"BOSCH", FALSE},     {"Videosec", FALSE}, {"Basler", FALSE},   {"Fine", FALSE},      {"NetworkCamera", FALSE},
    {"DynaColor", FALSE}, {"ARM", FALSE},      {"ONVIF", FALSE},    {"Pixord", FALSE},    {"Honeywell", FALSE},
    {"Truen", FALSE},     {"Grundig", FALSE},  {"Pelco", FALSE},    {"EverFocus", FALSE}, {"UDP", FALSE},
    {"Dahua", FALSE},     {"Forenix", FALSE},
};

QvString CameraIniSection(long ch) { return QvString().Format("Camera%02ld", ch + 1); }

CAMERA_VIDEO_PARAM::CAMERA_VIDEO_PARAM()
    : VideoFormatList(0),
      VideoFormatValue(COMPRESS_NONE),
      bHasAudio(FALSE),
      bEnableAudio(FALSE),
      bFormatChanged(FALSE),
      bResolutionChanged(FALSE),
      bFramerateChanged(FALSE),
      bQualityChanged(FALSE),
      bAudioChanged(FALSE),
      bFramerateExt(FALSE),
      bFramerateExtQuality(FALSE),
      dwSleepInSec(0) {}

CAMERA_VIDEO_PARAM::~CAMERA_VIDEO_PARAM() = default;
