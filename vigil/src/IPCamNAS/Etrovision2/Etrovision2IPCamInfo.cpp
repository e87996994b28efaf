#include "IPCamNAS/Etrovision2/Etrovision2IPCamInfo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/CamKit/CamVideoTable.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kInfoReplySize = 2048;
constexpr int kVideoReplySize = 4096;
constexpr int kModelSize = 32;
constexpr int kCodecSize = 256;
constexpr int kInfoValueSize = 64;
constexpr size_t kOrderLimit = 511;
constexpr int kPresets = 16;
const char kInfoVideoPage[] = "/config/video.cgi?profileid=1";
const char kPtzFile[] = "etrovision2ptzaparam.ini";
const char kNtscSizes[] = "720x480;352x240;176x120";

const CamOptionRule kLineRule{false, " \r\n", '=', "", "\r\n"};
const CamOptionRule kInfoLineRuleOnKey{true, " \r\n", '=', "", "\r\n"};

const CamModelRows<LITE_MODEL_PARAM> kShipped{sm_Etrovision2ModelParam, sm_Etrovision2ModelCount};
std::atomic<const CamModelRows<LITE_MODEL_PARAM>*> g_models{&kShipped};

// A camera value or an empty one.
std::string Value(const char* reply, const char* key, int size = kInfoValueSize) {
  std::string value(static_cast<size_t>(size), '\0');
  if (!Etrovision2GetOptionsAsString(reply, key, &value[0], size)) return std::string();
  value.resize(strlen(value.c_str()));
  return value;
}

QvString Encoded(const std::string& value) { return CamPercentEncode(value.c_str(), "-._~"); }

std::string Section(const LITE_CONNECT_PARAM* param) {
  char text[32];
  snprintf(text, sizeof(text), "Camera%02ld", static_cast<long>(param->ID) + 1);
  return text;
}

}  // namespace

const LITE_MODEL_PARAM* const sm_Etrovision2ModelParam = nullptr;

CamModelRows<LITE_MODEL_PARAM> Etrovision2Models() { return *g_models.load(); }

CEtrovision2ModelsOverride::CEtrovision2ModelsOverride(const LITE_MODEL_PARAM* rows, int count)
    : m_rows{rows, count}, m_prev(g_models.load()) {
  g_models.store(&m_rows);
}

CEtrovision2ModelsOverride::~CEtrovision2ModelsOverride() { g_models.store(m_prev); }

const IPCamInfoItem kEtrovision2InfoRow = {
    TRUE,
    LITE_MANUFACTORER_ETROVISION2,
    Etrovision2AutoDetectModule,
    Etrovision2GetVideoParam,
    Etrovision2SetVideoParam,
    Etrovision2CheckManufacturer,
    nullptr,
    Etrovision2GetIOInfo,
    Etrovision2IsSupportMD,
    Etrovision2SupportedProtocols,
    Etrovision2GetDefaultProtocol,
    Etrovision2IsProtocolEnabled,
    Etrovision2GetWebInterfaceUrl,
    Etrovision2GetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

BOOL Etrovision2GetOptionsAsString(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionString(text, key, out, outSize, kLineRule);
}

BOOL Etrovision2GetOptionsAsQvString(const char* text, const char* key, QvString& out) {
  out.clear();
  if (text == nullptr || key == nullptr) return FALSE;
  std::string value(strlen(text) + 1, '\0');
  if (!CamOptionString(text, key, &value[0], static_cast<int>(value.size()), kLineRule)) return FALSE;
  out = value.c_str();
  return TRUE;
}

BOOL Etrovision2GetOptionsAsString2(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionString(text, key, out, outSize, kInfoLineRuleOnKey);
}

LITE_MANUFACTURER Etrovision2CheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return brand == LITE_BRAND_TOLMO && Etrovision2Models().Exact(modelName) >= 0 ? LITE_MANUFACTORER_ETROVISION2
                                                                                : LITE_MANUFACTORER_NONE;
}

BOOL Etrovision2GetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return Etrovision2Models().IOInfo(modelName, diCount, doCount);
}

BOOL Etrovision2IsSupportMD(const char* modelName) { return Etrovision2Models().SupportMD(modelName); }

BOOL Etrovision2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return protocol == LITE_PROTOCOL_UDP && Etrovision2Models().PrefixRow(modelName) != nullptr ? TRUE : FALSE;
}

int Etrovision2SupportedProtocols(const char* modelName) {
  return Etrovision2Models().Protocols(modelName, Etrovision2IsProtocolEnabled);
}

LITE_PROTOCOL Etrovision2GetDefaultProtocol(const char* modelName) {
  return Etrovision2Models().PrefixRow(modelName) != nullptr ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_NONE;
}

BOOL Etrovision2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_TOLMO ||
      Etrovision2Models().PrefixRow(param->ModelName) == nullptr) {
    return FALSE;
  }
  return CamWebInterfaceUrl(*param, url, "http://%s/", "http://%s:%ld/");
}

int Etrovision2GetCamNumInfo(const char* modelName) { return Etrovision2Models().CamNum(modelName); }

BOOL Etrovision2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  char reply[kInfoReplySize] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(target.cam, "/common/info.cgi", reply, sizeof(reply), CamTiming().longRecvMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  const std::string model = Value(reply, "model", kModelSize);
  const CamModelRows<LITE_MODEL_PARAM> models = Etrovision2Models();
  // The camera's text names a row when the row's name begins with it, so an
  // empty text names the first row.
  for (int i = 0; i < models.count; ++i) {
    if (strncmp(models.rows[i].Name, model.c_str(), model.size()) != 0) continue;
    snprintf(param->ModelName, sizeof(param->ModelName), "%s", model.c_str());
    param->Brand = LITE_BRAND_TOLMO;
    param->Manufacturer = LITE_MANUFACTORER_ETROVISION2;
    param->Protocol = LITE_PROTOCOL_UDP;
    return TRUE;
  }
  return FALSE;
}

namespace {

bool ReadVideoPage(const CamHttpTarget& cam, const char* path, char* text, int size) {
  return CamHttpRead(cam, path, text, size, CamTiming().longRecvMs) != FALSE;
}

// The family's values have no length limit, and a missing key empties its
// field.
bool KeyOrEmpty(const char* text, const char* key, QvString& value) {
  Etrovision2GetOptionsAsQvString(text, key, value);
  return true;
}

// The codec, then the quality or the bit rate with their lists, and the size
// and rate lists of the read size's TV standard.
BOOL ParseVideoPage(const char* const* pages, CAMERA_VIDEO_PARAM* video) {
  const char* reply = pages[0];
  QvString bitrate, quality;
  Etrovision2GetOptionsAsQvString(reply, "bitrate", bitrate);
  const bool hasQuality = Etrovision2GetOptionsAsQvString(reply, "quality", quality) != FALSE;
  const std::string codec = Value(reply, "codec", kCodecSize);
  const bool ntsc = strstr(kNtscSizes, video->ResolutionValue.c_str()) != nullptr;
  if (codec == "MPEG4") {
    video->VideoFormatValue = COMPRESS_MPEG4;
  } else if (codec == "MJPEG") {
    video->VideoFormatValue = COMPRESS_MJPEG;
  } else if (codec == "H264") {
    video->VideoFormatValue = COMPRESS_H264;
  } else {
    QV_ASSERT_FAILF("Etrovision2 codec %s", codec.c_str());
  }
  video->ResolutionNameList = "D1;CIF;QCIF";
  video->ResolutionValueList = ntsc ? kNtscSizes : "720x576;352x288;176x144";
  video->FramerateNameList = ntsc ? "1;5;10;15;20;25;30" : "1;5;10;15;20;25";
  video->FramerateValueList = video->FramerateNameList;
  if (hasQuality) {
    video->QualityNameList = "Excellent;Good;Normal;Poor;Lowest";
    video->QualityValueList = "5;4;3;2;1";
    video->QualityValue = quality;
  } else {
    video->QualityNameList = "4Mbps;3Mbps;2Mbps;1.5Mbps;1Mbps;750Kbps;500Kbps;384Kbps;256Kbps;128Kbps;64Kbps";
    video->QualityValueList = "4000;3000;2000;1500;1000;750;500;384;256;128;64";
    video->QualityValue = bitrate;
  }
  video->bEnableAudio = TRUE;
  return TRUE;
}

const char* const kVideoPages[] = {kInfoVideoPage};
const CamVideoKey kVideoKeys[] = {
    {CAM_VIDEO_RESOLUTION, 0, "resolution", false, nullptr},
    {CAM_VIDEO_FRAMERATE, 0, "framerate", false, nullptr},
};

CamVideoLists VideoLists() {
  CamVideoLists lists;
  lists.hasAudio = TRUE;
  return lists;
}

const CamVideoReadTable kVideoRead = {kVideoPages, 1, kVideoReplySize, ReadVideoPage, CamOptionRule(),
                                      kVideoKeys,  2, ParseVideoPage,  VideoLists(),  KeyOrEmpty};

}  // namespace

BOOL Etrovision2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  if (!CamVideoRead(kVideoRead, target.cam, video)) return FALSE;
  const int nameSize = static_cast<int>(sizeof(param->ModelName));
  if (strncmp(param->ModelName, "TV-201-1", nameSize) == 0) {
    video->VideoFormatList = 3;
  } else if (strncmp(param->ModelName, "TV-202-1", nameSize) == 0) {
    video->VideoFormatList = 7;
  } else {
    QV_ASSERT_FAILF("Etrovision2 formats of model %.*s", nameSize, param->ModelName);
  }
  CAMERA_PARAM_INI wanted{};
  wanted.EnableAudioInIni = TRUE;
  IPCamLoadVideoParamFromIni(param, video, &wanted);
  return TRUE;
}

// Kept as code, not a table: the order carries the camera's own multicast and GOP values read back from it.
BOOL Etrovision2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  char reply[kVideoReplySize] = "";
  if (!CamHttpRead(target.cam, kInfoVideoPage, reply, sizeof(reply), CamTiming().longRecvMs)) return FALSE;
  const std::string gop = Value(reply, "goplength");
  const std::string multicast = Value(reply, "multicast");
  const std::string multicastAddr = Value(reply, "multicast_addr");
  const std::string multicastPort = Value(reply, "multicast_port");
  // At a line start, so that "multicast_port" is not taken for it.
  const std::string rtspPort = Value(reply, "\r\nport");
  const std::string bitrate = Value(reply, "bitrate");
  const std::string codec = Value(reply, "codec", kCodecSize);
  const std::string framerate = Value(reply, "framerate");
  const std::string resolution = Value(reply, "resolution");

  static const char* const kCodecs[] = {"MJPEG", "MPEG4", "H264"};
  const int format = video->VideoFormatValue;
  QvString codecPart;
  bool codecChanges = false;
  if (format >= COMPRESS_MJPEG && format <= COMPRESS_H264) {
    codecPart.Format("&codec=%s", kCodecs[format]);
    codecChanges = codec != kCodecs[format];
  }
  QvString qualityPart;
  if (format == COMPRESS_MJPEG) {
    const int level = atoi(video->QualityValue.c_str());
    qualityPart.Format("&quality=%d", level >= 1 && level <= 5 ? level : 3);
  }
  // A codec change keeps the camera's size and rates: they may not suit the
  // new codec's lists.
  const std::string size = codecChanges ? resolution : video->ResolutionValue.c_str();
  const std::string rate =
      codecChanges ? bitrate : (format != COMPRESS_MJPEG ? std::string(video->QualityValue.c_str()) : bitrate);
  const std::string fps = codecChanges ? framerate : video->FramerateValue.c_str();
  QvString order;
  order.Format(
      "/config/video.cgi?profileid=%d&resolution=%s&bitrate=%s%s&framerate=%s&goplength=%s&format=%s"
      "&multicast=%s&multicast_addr=%s&multicast_port=%s&port=%s%s",
      1, Encoded(size).c_str(), Encoded(rate).c_str(), codecPart.c_str(), Encoded(fps).c_str(), Encoded(gop).c_str(),
      "RTP", Encoded(multicast).c_str(), Encoded(multicastAddr).c_str(), Encoded(multicastPort).c_str(),
      Encoded(rtspPort).c_str(), qualityPart.c_str());
  if (order.size() > kOrderLimit) return FALSE;
  CamHttpSend(target.cam, order.c_str(), CamTiming().longRecvMs);
  CAMERA_PARAM_INI wanted{};
  wanted.EnableAudioInIni = TRUE;
  IPCamSaveVideoParamInIni(param, video, &wanted);
  return TRUE;
}

BOOL Etrovision2SavePTZParamInIni(const LITE_CONNECT_PARAM* param, const ETROVISION2_PTZ_PARAM* ptz,
                                  const ETROVISION2_PTZ_PARAM_INI* flags) {
  if (param == nullptr || ptz == nullptr || flags == nullptr) return FALSE;
  std::unique_ptr<CIniFile> ini = CamOpenSettingsForWrite(kPtzFile);
  if (!ini) return FALSE;
  const std::string section = Section(param);
  bool written = true;
  if (flags->PTZTypeInIni) written = ini->SetValue("PTZType", ptz->PTZTypeIndex, section) && written;
  if (flags->BaudRateInIni) written = ini->SetValue("BaudRateEnum", ptz->BaudRateIndex, section) && written;
  if (flags->AddressIni) written = ini->SetValue("Address", static_cast<int>(ptz->Address), section) && written;
  for (int n = 0; n < kPresets; ++n) {
    if (!flags->PresetNameIni[n]) continue;
    char key[32];
    snprintf(key, sizeof(key), "PresetNum%d", n);
    written = ini->SetValue(key, CamPresetNameValue(ptz->PresetName[n]), section) && written;
  }
  return written && ini->FlushToFile() ? TRUE : FALSE;
}

BOOL Etrovision2LoadPTZParamFromIni(const LITE_CONNECT_PARAM* param, ETROVISION2_PTZ_PARAM* ptz,
                                    const ETROVISION2_PTZ_PARAM_INI* flags) {
  if (param == nullptr || ptz == nullptr || flags == nullptr) return FALSE;
  char* path = GetIniLocation(kPtzFile, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const std::string section = Section(param);
  const struct {
    BOOL wanted;
    const char* key;
    int* out;
  } numbers[] = {{flags->PTZTypeInIni, "PTZType", &ptz->PTZTypeIndex},
                 {flags->BaudRateInIni, "BaudRateEnum", &ptz->BaudRateIndex}};
  for (const auto& n : numbers) {
    if (!n.wanted) continue;
    const int value = ini.GetIntValue(n.key, section, -1);
    if (value == -1) return FALSE;
    *n.out = value;
  }
  if (flags->AddressIni) {
    const int value = ini.GetIntValue("Address", section, -1);
    if (value == -1) return FALSE;
    ptz->Address = static_cast<BYTE>(value & 0xFF);
  }
  for (int n = 0; n < kPresets; ++n) {
    char key[32];
    snprintf(key, sizeof(key), "PresetNum%d", n);
    const std::string name = ini.GetValue(key, section);
    if (!name.empty()) snprintf(ptz->PresetName[n], sizeof(ptz->PresetName[n]), "%.63s", name.c_str());
  }
  return TRUE;
}
