#include "IPCamNAS/UDP/UDPIPCamInfo.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t di, int32_t dout, int32_t w, int32_t h, DWORD ptz) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, di, dout, "MJPEG MPEG4 H264", "ADPCM", qvACodecG711, FALSE, w, h, TRUE,
                                     ptz, qvVideoCodecH264);
  row.Brand = LITE_BRAND_UDP;
  return row;
}

const char* const kRates15 = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15";
const char* const kRates25 = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25";
const char* const kRates30 = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30";

// The camera's slow answers: 20 s for a settings list, 30 s for an update
// and 50 s for one that changes the resolution, by default.
DWORD ListWaitMs() { return 2 * CamTiming().longRecvMs; }
DWORD UpdateWaitMs(bool slow) { return (slow ? 5 : 3) * CamTiming().longRecvMs; }

bool Megapixel(const char* model) { return strcmp(model, "IPE3500") == 0 || strcmp(model, "IPE3500M") == 0; }
bool PtzGroup(const char* model) {
  return strcmp(model, "IPE4100") == 0 || strcmp(model, "NVC4000") == 0 || strcmp(model, "NVC1000") == 0;
}

bool Value(const char* text, const char* key, QvString& value) { return GetOptionAsString(text, key, value); }

// Resolution lists of the megapixel models by input resolution; MPEG-4 has
// its own for the larger inputs.
struct InputLists {
  const char* input;
  const char* mpeg4;
  const char* other;
};
const InputLists kInputLists[] = {
    {"uxga", "D1;4CIF;VGA", "UXGA;SXGA;HD720;XGA;D1;4CIF;VGA"},
    {"sxga", "D1;4CIF;VGA;CIF;QVGA", "SXGA;HD720;XGA;D1;4CIF;VGA;CIF;QVGA"},
    {"hd720", "D1;4CIF;2CIF;VGA;CIF;QVGA", "HD720;XGA;D1;4CIF;2CIF;VGA;CIF;QVGA"},
    {"xga", "D1;4CIF;2CIF;VGA;CIF;QVGA", "XGA;D1;4CIF;2CIF;VGA;CIF;QVGA"},
    {"d1", "D1;4CIF;2CIF;VGA;CIF;QVGA;QCIF", "D1;4CIF;2CIF;VGA;CIF;QVGA;QCIF"},
};

QvString Lower(const char* text) {
  QvString out(text);
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

void AddRatePair(CAMERA_VIDEO_PARAM* v, const char* key, const char* rates) {
  v->FramerateNameListExt.emplace_back(key, rates);
  v->FramerateValueListExt.emplace_back(key, rates);
}

IPCamInfoItem MakeInfoRow() {
  IPCamInfoItem row{};
  row.enabled = TRUE;
  row.manufactor = LITE_MANUFACTORER_UDP;
  row.autoDetectFunc = UDPAutoDetectModule;
  row.getVideoParamFunc = UDPGetVideoParam;
  row.setVideoParamFunc = UDPSetVideoParam;
  row.checkManufacturerFunc = UDPCheckManufacturer;
  row.getIOInfoFunc = UDPGetIOInfo;
  row.isSupportMDFunc = UDPIsSupportMD;
  row.supportedProtocolsFunc = UDPSupportedProtocols;
  row.getDefaultProtocolFunc = UDPGetDefaultProtocol;
  row.isProtocolEnabledFunc = UDPIsProtocolEnabled;
  row.getWebInterfaceUrlFunc = UDPGetWebInterfaceUrl;
  row.getCamNumInfoFunc = UDPGetCamNumInfo;
  row.isSupportDualStreaming = UDPIsSupportDualStreaming;
  row.getSubStreamParamFunc = UDPGetSubStreamParam;
  return row;
}

}  // namespace

// The order is the model index and the lookups' order: keep it ("IPE3500"
// before "IPE3500M" decides what detection makes of the longer name).
const LITE_MODEL_PARAM sm_UDPModelParam[sm_UDPModelCount] = {
    Row("IPE3500", 1, 1, 1600, 1200, 0),  Row("IPE3500M", 1, 1, 1600, 1200, 0), Row("IPE4100", 4, 2, 720, 576, 0x7D),
    Row("IPE5500", 1, 1, 752, 582, 0),    Row("IPE6500", 1, 1, 752, 582, 0),    Row("IPE7500", 1, 1, 752, 582, 0),
    Row("IPE3100", 0, 0, 768, 576, 0),    Row("IPE1100", 1, 1, 752, 582, 0),    Row("NVC4000", 2, 1, 720, 576, 0x7D),
    Row("NVC1000", 2, 2, 720, 576, 0x7D),
};

const IPCamInfoItem kUDPInfoRow = MakeInfoRow();

LITE_MANUFACTURER UDPCheckManufacturer(LITE_BRAND brand, const char* model) {
  return kUDPModels.HasModel(brand, model) ? LITE_MANUFACTORER_UDP : LITE_MANUFACTORER_NONE;
}
int UDPGetCamNumInfo(const char* model) { return kUDPModels.CamNum(model); }
LITE_PROTOCOL UDPGetDefaultProtocol(const char* model) {
  return kUDPModels.PrefixRow(model) ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_NONE;
}
BOOL UDPIsProtocolEnabled(LITE_PROTOCOL protocol, const char* model) {
  return kUDPModels.PrefixRow(model) && (protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP) ? TRUE : FALSE;
}
int UDPSupportedProtocols(const char* model) { return kUDPModels.Protocols(model, UDPIsProtocolEnabled); }
BOOL UDPIsSupportMD(const char* model) { return kUDPModels.SupportMD(model); }
BOOL UDPGetIOInfo(const char* model, int& diNum, int& doNum) { return kUDPModels.IOInfo(model, diNum, doNum); }
BOOL UDPGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  return kUDPModels.WebInterfaceUrl(param, url);
}
DUAL_STREAM_SUPPORT UDPIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || kUDPModels.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return kDUAL_STREAM_SUPPORT_CAMERA;
}
BOOL UDPGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "0.1~10", "QVGA~VGA", "0.1~10", "QVGA~VGA");
}

const char* UDPSnapBitrate(int kbps) {
  if (kbps > 2048) return "4096";
  if (kbps > 1024) return "2048";
  if (kbps > 512) return "1024";
  if (kbps > 256) return "512";
  if (kbps > 128) return "256";
  return "128";
}

const char* UDPSnapQuantiser(int q) {
  static const char* const kSteps[] = {"1", "25", "50", "75", "100", "125", "150", "175", "200", "225"};
  for (int i = 0; i < 10; ++i) {
    if (q <= 24 + 25 * i) return kSteps[i];
  }
  return "255";
}

const char* UDPSnapJpegQuality(int q) {
  static const char* const kSteps[] = {"100", "90", "80", "70", "60", "50", "40", "30", "20"};
  for (int i = 0; i < 9; ++i) {
    if (q > 90 - 10 * i) return kSteps[i];
  }
  return "10";
}

BOOL UDPAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(param, &target)) return FALSE;
  char reply[2048] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(target.cam, "/nvc-cgi/admin/param.cgi?action=list&group=Brand", reply, sizeof(reply),
                   CamTiming().detectMs, &noConnect)) {
    bOpenSocketFail = noConnect;
    return FALSE;
  }
  QvString product;
  if (!Value(reply, "Brand.prodshortname=", product)) return FALSE;
  for (const LITE_MODEL_PARAM& row : sm_UDPModelParam) {
    if (strstr(product.c_str(), row.Name) != nullptr) {
      snprintf(param->ModelName, sizeof(param->ModelName), "%s", row.Name);
      break;
    }
  }
  param->Brand = LITE_BRAND_UDP;
  param->Manufacturer = LITE_MANUFACTORER_UDP;
  return TRUE;
}

namespace {

// Reads key of the codec reply; a missing one is an assertion line.
bool Need(const char* reply, const char* key, QvString& value) {
  if (Value(reply, key, value)) return true;
  QV_ASSERT_FAILF("UDP codec reply without %s", key);
  return false;
}

}  // namespace

// Kept as code, not a table: the keys follow the camera's standard and codec.
BOOL UDPGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  char reply[4096] = "";
  QvString standard;
  if (!CamHttpRead(target.cam, "/nvc-cgi/admin/param.fcgi?action=list&group=system.status.videoin.ch0.standard", reply,
                   sizeof(reply), ListWaitMs()) ||
      !Value(reply, "System.Status.VideoIn.Ch0.standard=", standard))
    return FALSE;
  if (!CamHttpRead(target.cam, "/nvc-cgi/admin/param.fcgi?action=list&group=VideoCodec", reply, sizeof(reply),
                   ListWaitMs()))
    return FALSE;
  QvString codec;
  if (Value(reply, "VideoCodec.Ch0.St0.standard=", codec)) {
    if (codec == "h264") {
      video->VideoFormatValue = COMPRESS_H264;
    } else if (codec == "mpeg4") {
      video->VideoFormatValue = COMPRESS_MPEG4;
    } else if (codec == "mjpeg") {
      video->VideoFormatValue = COMPRESS_MJPEG;
    } else {
      return FALSE;
    }
  }
  QvString resolution, rate, control, quality;
  const eCompressType format = video->VideoFormatValue;
  if (format == COMPRESS_MPEG4 || format == COMPRESS_H264) {
    const char* word = format == COMPRESS_MPEG4 ? "mpeg4" : "h264";
    QvString key;
    if (!Need(reply, key.Format("VideoCodec.Ch0.St0.%s.resolution=", word).c_str(), resolution) ||
        !Need(reply, key.Format("VideoCodec.Ch0.St0.%s.maxfps=", word).c_str(), rate) ||
        !Need(reply, key.Format("VideoCodec.Ch0.St0.%s.bitratectrl=", word).c_str(), control))
      return FALSE;
    key.Format(control == "cbr" ? "VideoCodec.Ch0.St0.%s.bitrate=" : "VideoCodec.Ch0.St0.%s.qvalue=", word);
    if (!Need(reply, key.c_str(), quality)) return FALSE;
  } else if (format == COMPRESS_MJPEG) {
    if (!Need(reply, "VideoCodec.Ch0.St0.mjpeg.resolution=", resolution) ||
        !Need(reply, "VideoCodec.Ch0.St0.mjpeg.maxfps=", rate) ||
        !Need(reply, "VideoCodec.Ch0.St0.mjpeg.quality=", quality))
      return FALSE;
  } else {
    QV_ASSERT_FAILF("UDP stream format %d", static_cast<int>(format));
  }

  const char* model = param->ModelName;
  if (Megapixel(model)) {
    char input[2048] = "";
    QvString size;
    if (!CamHttpRead(target.cam, "/nvc-cgi/admin/param.cgi?action=list&group=VideoIn.Ch0.resolution", input,
                     sizeof(input), ListWaitMs()))
      return FALSE;
    if (!Value(input, "VideoIn.Ch0.resolution=", size)) {
      QV_ASSERT_FAILF("UDP camera without its input resolution");
      return FALSE;
    }
    for (const InputLists& lists : kInputLists) {
      if (size != lists.input) continue;
      const char* names = format == COMPRESS_MPEG4 ? lists.mpeg4 : lists.other;
      video->ResolutionNameList = names;
      video->ResolutionValueList = Lower(names);
    }
    if (format == COMPRESS_H264) {
      AddRatePair(video, "xdefx", kRates15);
      AddRatePair(video, "hd720", "1;2;3;4;5;6;7;8;9;10;11;12");
      AddRatePair(video, "sxga", "1;2;3;4;5;6;7;8");
      AddRatePair(video, "uxga", "1;2;3;4;5");
      video->bFramerateExt = TRUE;
    } else {
      video->FramerateNameList = kRates15;
      video->FramerateValueList = kRates15;
    }
  } else if (PtzGroup(model)) {
    video->ResolutionNameList = "QCIF;QVGA;CIF;VGA;2CIF;4CIF;D1";
    video->ResolutionValueList = "qcif;qvga;cif;vga;2cif;4cif;d1";
    const char* rates = standard == "NTSC" ? kRates30 : standard == "PAL" ? kRates25 : nullptr;
    if (rates != nullptr) {
      video->FramerateNameList = rates;
      video->FramerateValueList = rates;
    }
  }

  const int figure = quality.AsInt();
  if (control == "cbr") {
    video->QualityNameList = "128 Kbps;256 Kbps;512 Kbps;1024 Kbps;2048 Kbps;4096 Kbps";
    video->QualityValueList = "128;256;512;1024;2048;4096";
    video->QualityValue = UDPSnapBitrate(figure);
  } else if (format != COMPRESS_MJPEG) {
    video->QualityNameList = "1 (Best);25;50;75;100;125;150;175;200;225;255 (Worst)";
    video->QualityValueList = "1;25;50;75;100;125;150;175;200;225;255";
    video->QualityValue = UDPSnapQuantiser(figure);
  } else {
    video->QualityNameList = "100 (Best);90;80;70;60;50;40;30;20;10 (Worst)";
    video->QualityValueList = "100;90;80;70;60;50;40;30;20;10";
    video->QualityValue = UDPSnapJpegQuality(figure);
  }
  video->VideoFormatList = 7;
  video->ResolutionValue = resolution;
  video->FramerateValue = rate;
  video->bHasAudio = TRUE;

  reply[0] = '\0';
  const BOOL audio = CamHttpRead(target.cam, "/nvc-cgi/admin/param.fcgi?action=list&group=AudioIn", reply,
                                 sizeof(reply), ListWaitMs());
  QvString enable;
  if (Value(reply, "AudioIn.Ch0.enable=", enable)) video->bEnableAudio = enable == "yes" ? TRUE : FALSE;
  return audio;
}

// Kept as code, not a table: the quality key follows the codec's rate control, read from the camera.
BOOL UDPSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  CamRecordTarget target;
  if (video == nullptr || !CamTargetOfRecord(param, &target)) return FALSE;
  const char* word = "";
  QvString qualityName;
  switch (video->VideoFormatValue) {
    case COMPRESS_MJPEG:
      word = "mjpeg";
      qualityName = "quality";
      break;
    case COMPRESS_MPEG4:
    case COMPRESS_H264: {
      word = video->VideoFormatValue == COMPRESS_MPEG4 ? "mpeg4" : "h264";
      char reply[2048] = "";
      QvString path, key, control;
      path.Format("/nvc-cgi/admin/param.fcgi?action=list&group=VideoCodec.Ch0.St0.%s.bitratectrl", word);
      key.Format("VideoCodec.Ch0.St0.%s.bitratectrl=", word);
      if (CamHttpRead(target.cam, path.c_str(), reply, sizeof(reply), ListWaitMs()) &&
          Value(reply, key.c_str(), control)) {
        if (control == "cbr") qualityName = "bitrate";
        if (control == "vbr") qualityName = "qvalue";
      }
      break;
    }
    default: QV_ASSERT_FAILF("UDP stream format %d", static_cast<int>(video->VideoFormatValue)); break;
  }
  QvString request;
  if (video->bResolutionChanged || video->bFramerateChanged || video->bQualityChanged) {
    // Without the bit-rate control the quality part is left out: "&=" names
    // no parameter.
    request.Format("/nvc-cgi/admin/param.cgi?action=update&group=videocodec.ch0.st0.%s&resolution=%s&maxfps=%s", word,
                   video->ResolutionValue.c_str(), video->FramerateValue.c_str());
    if (!qualityName.empty()) request += QvString().Format("&%s=%s", qualityName.c_str(), video->QualityValue.c_str());
  } else {
    request.Format("/nvc-cgi/admin/param.cgi?action=update&group=videocodec.ch0.st0&standard=%s", word);
  }
  if (request.size() >= 300) return FALSE;
  const bool slow = strcmp(param->ModelName, "NVC1000") == 0 || video->bResolutionChanged;
  return CamHttpSend(target.cam, request.c_str(), UpdateWaitMs(slow));
}
