#include "IPCamNAS/Basler/BaslerIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kDetectSize = 30000;

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t width, int32_t height) {
  LITE_MODEL_PARAM row{};
  row.Brand = LITE_BRAND_BASLER;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.CamNum = 1;
  row.DINum = 1;
  row.DONum = 1;
  const char video[] = "MPEG4,MJPEG,H264";
  for (int i = 0; video[i] != '\0'; ++i) row.VideoCodecDesc[i] = video[i];
  row.VideoCodec = qvVideoCodecMPEG4;
  row.AudioCodecDesc[0] = 'N';
  row.AudioCodecDesc[1] = '/';
  row.AudioCodecDesc[2] = 'A';
  row.AudioCodec = qvACodecNone;
  row.IsVideoServer = FALSE;
  row.MaxWidth = width;
  row.MaxHeight = height;
  row.IsMegaPixel = TRUE;
  row.PTZCaps = qvPTZNone;
  row.SupportMotionDetect = TRUE;
  return row;
}

const char* const kFrameRates[] = {"Fps_2_5", "Fps_5",  "Fps_6_25", "Fps_10", "Fps_12_5",
                                   "Fps_15",  "Fps_20", "Fps_25",   "Fps_30"};
const char kDefaultFrameRate[] = "Fps_10";

// The grammar of a reply: '=' opens a value, "Return_" the next result.
const char kBeginFilter[] = "=";
const char kEndFilter[] = "Return_";

const char kModelRequest[] = "/cgi-bin/param_if.cgi?NumActions=1&Action_0=SysInfo.ModelName.GetValue";
const char kConfigure[] =
    "/cgi-bin/param_if.cgi?NumActions=1&Action_0=Global.OperationMode.SetValue&Parameter_0_0=Configure";
const char kNormal[] = "/cgi-bin/param_if.cgi?NumActions=1&Action_0=Global.OperationMode.SetValue&Parameter_0_0=Normal";
const char kSetPrefix[] = "/cgi-bin/param_if.cgi?NumActions=1&Action_0=";

const char kMjpegSizes[] = "1:1;1:2;1:4;1:8";
const char kMjpegSizeValues[] = "Scale_1_1;Scale_1_2;Scale_1_4;Scale_1_8";
const char kSizes[] = "1:1;1:2;1:4";
const char kSizeValues[] = "Scale_1_1;Scale_1_2;Scale_1_4";
const char kQualities[] = "1;5;10;15;20;25;30;35;40;45;50;55;60;65;70;75;80;85;90;95;100";
const char kMjpegRates[] = "100;200;400;800;1600;3200;6400;12800;25600;40000";
const char kRates[] = "32;64;128;256;512;1024;2048;4000";

const int kMjpegRateSteps[] = {100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 40000};
const int kRateSteps[] = {32, 64, 128, 256, 512, 1024, 2048, 4000};
const int kQualitySteps[] = {1, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};

struct RateList {
  const char* names;
  const char* values;
};
const RateList kFiveRates{"2.5;5;6.25;10;12.5", "Fps_2_5;Fps_5;Fps_6_25;Fps_10;Fps_12_5"};
const RateList kEightRates{"2.5;5;6.25;10;12.5;15;20;25",
                           "Fps_2_5;Fps_5;Fps_6_25;Fps_10;Fps_12_5;Fps_15;Fps_20;Fps_25"};
const RateList kNineRates{"2.5;5;6.25;10;12.5;15;20;25;30",
                          "Fps_2_5;Fps_5;Fps_6_25;Fps_10;Fps_12_5;Fps_15;Fps_20;Fps_25;Fps_30"};

bool IsBitRateList(const QvString& list) {
  return list.find("40000") != std::string::npos || list.find("2048") != std::string::npos;
}

// One setting order: "<parameter>.SetValue&Parameter_0_0=<value>". The value
// comes from the web pages; it is encoded so that it stays one argument.
QvString SetOrder(const char* parameter, const char* value) {
  QvString path = kSetPrefix;
  path += parameter;
  path += ".SetValue&Parameter_0_0=";
  path += CamPercentEncode(value, "-._~");
  return path;
}

struct Camera {
  CamRecordTarget target;
  BOOL Send(const char* path) const { return CamHttpSend(target.cam, path, CamTiming().recvMs); }
  BOOL Send(const QvString& path) const { return Send(path.c_str()); }
  // The twelve values into reply (kBaslerQueryReplySize bytes).
  BOOL Query(std::vector<char>& reply) const {
    reply.assign(kBaslerQueryReplySize, '\0');
    return CamHttpRead(target.cam, kBaslerQuery, reply.data(), kBaslerQueryReplySize, CamTiming().recvMs);
  }
};

// The step below value on the ladder when value lies strictly between two
// steps; value itself when it is on a step or outside the ladder.
int SnapToLadder(int value, const int* steps, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    if (value > steps[i] && value < steps[i + 1]) return steps[i];
  }
  return value;
}

}  // namespace

const LITE_MODEL_PARAM sm_BaslerModelParam[sm_BaslerModelCount] = {
    Row("BIP-1000c", 1024, 768),     Row("BIP-1300c", 1280, 960),     Row("BIP-1600c", 1600, 1200),
    Row("BIP-640c", 640, 480),       Row("BIP-1600c-dn", 1600, 1200), Row("BIP-1300c-dn", 1280, 960),
    Row("BIP-640c-dn", 640, 480),    Row("BIP-1000c-dn", 1024, 768),  Row("BIP-D1300c-dn", 1280, 960),
    Row("BIP-D1000c-dn", 1024, 768),
};
const int g_iaModelSupportFrameRateNumber[sm_BaslerModelCount] = {9, 8, 5, 9, 5, 8, 9, 9, 8, 9};

const char kBaslerStreamSelect[] =
    "/cgi-bin/param_if.cgi?NumActions=1&Action_0=Stream.StreamSelector.SetValue&Parameter_0_0=0";
const char kBaslerQuery[] =
    "/cgi-bin/param_if.cgi?NumActions=12&Action_0=Stream.EncoderType.GetValue&Action_1=Stream.EncoderMode.GetValue"
    "&Action_2=Stream.Quality.GetValue&Action_3=Stream.Bitrate.GetValue&Action_4=ImageControls.ExposureOffset."
    "GetValue&Action_5=Sensor.FrameRateMode.GetValue&Action_6=Streaming.RTSPPort.GetValue&Action_7=Sensor."
    "ImageRotation.GetValue&Action_8=Stream.AOIWidth.GetValue&Action_9=Stream.AOIHeight.GetValue&Action_10="
    "Stream.OutputScaling.GetValue&Action_11=Streaming.Enabled.GetValue";

const IPCamInfoItem kBaslerInfoRow = {
    TRUE,
    LITE_MANUFACTORER_BASLER,
    BaslerAutoDetectModule,
    BaslerGetVideoParam,
    BaslerSetVideoParam,
    BaslerCheckManufacturer,
    nullptr,
    BaslerGetIOInfo,
    BaslerIsSupportMD,
    BaslerSupportedProtocols,
    BaslerGetDefaultProtocol,
    BaslerIsProtocolEnabled,
    BaslerGetWebInterfaceUrl,
    BaslerGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    BaslerGetMotionRestrictionValue,
};

BOOL BaslerIsMotionRestrictionModel(const char* sModelName) {
  if (!CamIsValidModelName(sModelName)) return FALSE;
  return strcmp(sModelName, "BIP-1300c-dn") == 0 || strcmp(sModelName, "BIP-D1300c-dn") == 0;
}

LITE_MANUFACTURER BaslerCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kBaslerModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_BASLER : LITE_MANUFACTORER_NONE;
}

BOOL BaslerGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kBaslerModels.IOInfo(modelName, diCount, doCount);
}

BOOL BaslerIsSupportMD(const char* modelName) { return kBaslerModels.SupportMD(modelName); }

BOOL BaslerIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (kBaslerModels.PrefixRow(modelName) == nullptr) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP;
}

int BaslerSupportedProtocols(const char* modelName) {
  return kBaslerModels.Protocols(modelName, BaslerIsProtocolEnabled);
}

LITE_PROTOCOL BaslerGetDefaultProtocol(const char* modelName) {
  return kBaslerModels.PrefixRow(modelName) != nullptr ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL BaslerGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || kBaslerModels.PrefixRow(param->ModelName) == nullptr) return FALSE;
  return CamWebInterfaceUrl(*param, url, false);
}

int BaslerGetCamNumInfo(const char* modelName) { return kBaslerModels.CamNum(modelName); }

int BaslerGetMotionRestrictionValue(const char* modelName) {
  return kBaslerModels.PrefixRow(modelName) != nullptr && BaslerIsMotionRestrictionModel(modelName) ? 1 : 0;
}

BOOL BaslerAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL&) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  std::vector<char> reply(kDetectSize, '\0');
  if (!CamHttpRead(target.cam, kModelRequest, reply.data(), kDetectSize, CamTiming().detectMs)) return FALSE;
  if (strstr(reply.data(), "Return_0") == nullptr) return FALSE;
  QvString name;
  if (!GetOptionAsString(reply.data(), "Return_0=", name)) return FALSE;
  const int index = kBaslerModels.Exact(name.c_str());
  if (index < 0) return FALSE;
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", sm_BaslerModelParam[index].Name);
  param->Brand = LITE_BRAND_BASLER;
  param->Manufacturer = LITE_MANUFACTORER_BASLER;
  return TRUE;
}

BOOL ParseOneResult(const QvString& sSearch, QvString& sResult, size_t& beginPos, size_t& endPos) {
  const size_t open = sSearch.find_first_of(kBeginFilter, endPos);
  beginPos = open == std::string::npos ? 0 : open + 1;
  endPos = sSearch.find(kEndFilter, beginPos);
  const size_t stop = endPos == std::string::npos ? sSearch.size() : endPos;
  sResult = stop > beginPos ? sSearch.substr(beginPos, stop - beginPos - 1) : QvString();
  return TRUE;
}

QvString GetFrameRate(const QvString& sFrameRate) {
  for (const char* rate : kFrameRates) {
    if (sFrameRate == rate) return QvString(rate);
  }
  return QvString(kDefaultFrameRate);
}

BOOL ParseBasler_query_cgi(const char* buf1, CAMERA_VIDEO_PARAM* param) {
  if (buf1 == nullptr || param == nullptr) return FALSE;
  const QvString reply(buf1);
  QvString results[12];
  size_t begin = 0, end = 0;
  for (QvString& r : results) ParseOneResult(reply, r, begin, end);

  param->VideoFormatList = 7;
  if (results[0] == "JPEG") {
    param->VideoFormatValue = COMPRESS_MJPEG;
    param->ResolutionNameList = kMjpegSizes;
    param->ResolutionValueList = kMjpegSizeValues;
  } else {
    param->VideoFormatValue = results[0] == "MPEG4" ? COMPRESS_MPEG4 : COMPRESS_H264;
    param->ResolutionNameList = kSizes;
    param->ResolutionValueList = kSizeValues;
  }
  if (results[1] == "VBR") {
    param->QualityNameList = kQualities;
    param->QualityValueList = kQualities;
  } else if (results[1] == "CBR") {
    const char* rates = param->VideoFormatValue == COMPRESS_MJPEG ? kMjpegRates : kRates;
    param->QualityNameList = rates;
    param->QualityValueList = rates;
  } else {
    QV_ASSERT_FAILF("Basler encoder mode %s", results[1].c_str());
  }
  param->QualityValue = IsBitRateList(param->QualityValueList) ? results[3] : results[2];
  param->FramerateValue = GetFrameRate(results[5]);
  param->ResolutionValue = results[10];
  return TRUE;
}

// Kept as code, not a table: the family's order channel; the quality is snapped to the camera's steps and written back.
BOOL BaslerGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  Camera camera;
  if (video == nullptr || !CamTargetOfRecord(param, &camera.target)) return FALSE;
  const int model = kBaslerModels.Exact(param->ModelName);
  if (!camera.Send(kBaslerStreamSelect)) return FALSE;
  camera.Send(kConfigure);
  std::vector<char> reply;
  if (!camera.Query(reply) || !ParseBasler_query_cgi(reply.data(), video)) return FALSE;

  const int rateCount = model >= 0 ? g_iaModelSupportFrameRateNumber[model] : 0;
  const RateList& rates = rateCount == 5 ? kFiveRates : rateCount == 8 ? kEightRates : kNineRates;
  video->FramerateNameList = rates.names;
  video->FramerateValueList = rates.values;

  const QvString& list = video->QualityValueList;
  const int value = atoi(video->QualityValue.c_str());
  int snapped = value;
  if (list.find("40000") != std::string::npos) {
    snapped = SnapToLadder(value, kMjpegRateSteps, 10);
  } else if (list.find("2048") != std::string::npos) {
    snapped = SnapToLadder(value, kRateSteps, 8);
  } else {
    snapped = SnapToLadder(value, kQualitySteps, 21);
  }
  if (snapped != value) {
    camera.Send(kBaslerStreamSelect);
    camera.Send(kConfigure);
    video->QualityValue.Format("%d", snapped);
    camera.Send(SetOrder(IsBitRateList(list) ? "Stream.Bitrate" : "Stream.Quality", video->QualityValue.c_str()));
  }
  return TRUE;
}

// Kept as code, not a table: the family's order channel; the quality key follows the camera's rate mode.
BOOL BaslerSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  Camera camera;
  if (video == nullptr || !CamTargetOfRecord(param, &camera.target)) return FALSE;
  camera.Send(kBaslerStreamSelect);
  camera.Send(kConfigure);
  if (video->bFormatChanged) {
    const char* encoder = video->VideoFormatValue == COMPRESS_MJPEG   ? "JPEG"
                          : video->VideoFormatValue == COMPRESS_MPEG4 ? "MPEG4"
                          : video->VideoFormatValue == COMPRESS_H264  ? "H_264"
                                                                      : nullptr;
    if (encoder == nullptr || !camera.Send(SetOrder("Stream.EncoderType", encoder))) {
      QV_ASSERT_FAILF("Basler encoder %d not set", static_cast<int>(video->VideoFormatValue));
    }
  }
  std::vector<char> reply;
  if (!camera.Query(reply)) return FALSE;
  const QvString text(reply.data());
  QvString encoder, mode;
  size_t begin = 0, end = 0;
  ParseOneResult(text, encoder, begin, end);
  ParseOneResult(text, mode, begin, end);
  const char* quality = mode == "CBR" ? "Stream.Bitrate" : mode == "VBR" ? "Stream.Quality" : nullptr;
  if (quality != nullptr && !camera.Send(SetOrder(quality, video->QualityValue.c_str()))) {
    QV_ASSERT_FAILF("Basler quality %s not set", video->QualityValue.c_str());
  }
  if (!camera.Send(SetOrder("Sensor.FrameRateMode", video->FramerateValue.c_str()))) {
    QV_ASSERT_FAILF("Basler frame rate %s not set", video->FramerateValue.c_str());
  }
  if (!camera.Send(SetOrder("Stream.OutputScaling", video->ResolutionValue.c_str()))) {
    QV_ASSERT_FAILF("Basler resolution %s not set", video->ResolutionValue.c_str());
  }
  if (!camera.Send(kNormal)) QV_ASSERT_FAILF("Basler normal mode not set");
  CamSleepMs(CamTiming().paramApplyMs);
  return TRUE;
}
