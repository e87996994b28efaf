// The DynaColor family's encoder settings: the camera's parameter list read
// into the web pages' record by stream layout, and a changed record turned
// into one update request. The codec lives in the recorder's settings file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/DynaColor/DynaColorIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kListReplySize = 4352;
constexpr int kUpdateReplySize = 512;
const char kVideoSettingsList[] =
    "/cgi-bin/admin/param.cgi?action=list&group=Image.I0.Appearance&group=AudioSource"
    "&group=Properties.Image.Rotation&group=Audio&group=ImageSource.I0.Video&group=Image.I0.RateControl";

enum Layout { kNoLayout = 0, kTwo = 2, kThree = 3, kFour = 4 };

Layout LayoutOf(DynacolorModleTypeEnum type) {
  switch (type) {
    case Dynacolor_nZH06X:
    case Dynacolor_nZH21X: return kTwo;
    case Dynacolor_nNV062:
    case Dynacolor_nNV102:
    case Dynacolor_Vseries:
    case Dynacolor_IPPTZ: return kThree;
    case Dynacolor_NH221:
    case Dynacolor_NH061:
    case Dynacolor_HWWDR: return kFour;
    default: return kNoLayout;
  }
}

CAMERA_PARAM_INI FormatOnly() { return CAMERA_PARAM_INI{TRUE, FALSE, FALSE, FALSE, FALSE}; }

bool Named(const char* model, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcmp(model, n) == 0) return true;
  }
  return false;
}

void Pair(CAMERA_VIDEO_PARAM* v, const char* key, const QvString& names, const QvString& values) {
  v->FramerateNameListExt.emplace_back(key, names);
  v->FramerateValueListExt.emplace_back(key, values);
}

// A codec's quality lists and the key of its current value.
struct QualityRow {
  const char* names;
  const char* values;
  const char* key;
};
const QualityRow kMjpegQuality{"high;middle;low", "0;1;2", "Image.I0.Appearance.MjpegCompression"};
const QualityRow kTwoMpeg4Quality{"128kbps;256kbps;512kbps;1024kbps", "0;1;2;3",
                                  "Image.I0.Appearance.Mpeg4Compression"};
const QualityRow kPtzH264Quality{"1024kbps;2048kbps;4096kbps", "0;1;2", "Image.I0.Appearance.H264Compression"};
const QualityRow kThreeH264Quality{"1024kbps;2048kbps;4096kbps;6144kbps;8192kbps", "0;1;2;3;4",
                                   "Image.I0.Appearance.H264Compression"};
const QualityRow kFourMpeg4Quality{"512kbps;1024kbps;2048kbps;4096kbps;6144kbps;8192kbps", "0;1;2;3;4;5",
                                   "Image.I0.Appearance.Mpeg4Compression"};
const QualityRow kFourH264Quality{"512kbps;1024kbps;2048kbps;4096kbps;6144kbps;8192kbps", "0;1;2;3;4;5",
                                  "Image.I0.Appearance.H264Compression"};

// The quality lists and the current value of the codec's key; false when
// the key is missing.
bool Quality(CAMERA_VIDEO_PARAM* v, const char* reply, const QualityRow& row) {
  v->QualityNameList = row.names;
  v->QualityValueList = row.values;
  char value[64] = "";
  if (!DynaColorGetOptionsAsString(reply, row.key, value, sizeof(value))) return false;
  v->QualityValue = value;
  return true;
}

// The camera's stream list, one entry a stream; empty past its end.
struct Streams {
  QvStrings e;
  QvString operator()(size_t i) const { return i < e.size() ? e[i] : QvString(); }
};

// Two streams: MJPEG in the first, MPEG-4 in the second.
bool TwoStreams(CAMERA_VIDEO_PARAM* video, const char* text, const Streams& entry) {
  const int codec = video->VideoFormatValue;
  video->VideoFormatList = (1u << COMPRESS_MJPEG) | (1u << COMPRESS_MPEG4);
  if (codec == COMPRESS_MJPEG) {
    video->ResolutionNameList = "1280x960;640x480";
    video->ResolutionValueList = "quadvga;vga";
    video->ResolutionValue = entry(0) == "vga15" ? QvString("vga") : entry(0);
    if (!Quality(video, text, kMjpegQuality)) return false;
    Pair(video, "xdefx", "15fps", "15fps");
    Pair(video, "vga", "30fps;15fps", "30fps;15fps");
    video->FramerateValue = entry(0) == "vga" ? "30fps" : "15fps";
  } else if (codec == COMPRESS_MPEG4) {
    video->ResolutionNameList = "VGA;QVGA;CIF;QCIF";
    video->ResolutionValueList = "vga;qvga;cif;qcif";
    video->ResolutionValue = entry(1) == "vga15" ? QvString("vga") : entry(1);
    if (!Quality(video, text, kTwoMpeg4Quality)) return false;
    Pair(video, "xdefx", "30fps;15fps", "30fps;15fps");
    for (const char* k : {"qvga", "cif", "qcif"}) Pair(video, k, "15fps", "15fps");
    video->FramerateValue = entry(0) == "vga" && entry(1) == "vga" ? "30fps" : "15fps";
  } else {
    return false;
  }
  video->bFramerateExt = TRUE;
  return true;
}

void ThreeStreamResolutions(CAMERA_VIDEO_PARAM* video, DynacolorModleTypeEnum type, const char* model, bool h264) {
  const bool wide = Named(model, {"ICS-20F", "ID-20"}) || type == Dynacolor_Vseries;
  if (wide) {
    video->ResolutionValueList = "1080p;sxga;720p;d1;vga;cif;qvga";
    video->ResolutionNameList = h264 ? "1080p (no 2nd stream);SXGA (no 2nd stream);720p;D1 (no 2nd stream);"
                                       "VGA (no 2nd stream);CIF (no 2nd stream);QVGA (no 2nd stream)"
                                     : "1080p;SXGA;720p;D1;VGA;CIF;QVGA";
  } else if (type == Dynacolor_IPPTZ) {
    video->ResolutionValueList = "d1;cif";
    video->ResolutionNameList = h264 ? "D1;CIF (no 2nd stream)" : "D1;CIF";
  } else {
    video->ResolutionValueList = "1080p;720p;D1;CIF";
    video->ResolutionNameList =
        h264 ? "1080p (no 2nd stream);720p;D1 (no 2nd stream);CIF (no 2nd stream)" : "1080p;720p;D1;CIF";
  }
}

void ThreeStreamRates(CAMERA_VIDEO_PARAM* video, const char* model, const char* standard) {
  const bool pal = strcmp(standard, "pal") == 0;
  const char* high = Named(model, {"ICS-20F", "ID-20"}) && pal ? "25fps" : "30fps";
  const char* low = Named(model, {"ICS-20F", "ID-20"}) && pal ? "12fps" : "15fps";
  if (!Named(model, {"ICS-20F", "V1-A", "ID-20"})) {
    video->bFramerateExt = FALSE;
    video->FramerateNameList = "25fps";
    video->FramerateValueList = "25fps";
    video->FramerateValue = "25fps";
    return;
  }
  video->bFramerateExt = TRUE;
  Pair(video, "xdefx", low, low);
  for (const char* k : {"720p", "d1", "cif"}) Pair(video, k, high, high);
  if (Named(model, {"ICS-20F", "ID-20"})) {
    for (const char* k : {"sxga", "vga", "qvga"}) Pair(video, k, high, high);
  }
  video->FramerateValue = video->ResolutionValue == "1080p" ? low : high;
}

// Three streams: MJPEG in the first, H.264 in the second or third.
bool ThreeStreams(CAMERA_VIDEO_PARAM* video, const char* text, const Streams& entry, DynacolorModleTypeEnum type,
                  const char* model, const char* standard) {
  const int codec = video->VideoFormatValue;
  video->VideoFormatList = (1u << COMPRESS_MJPEG) | (1u << COMPRESS_H264);
  const bool h264 = codec == COMPRESS_H264;
  ThreeStreamResolutions(video, type, model, h264);
  if (codec == COMPRESS_MJPEG) {
    video->ResolutionValue = entry(0);
    if (!Quality(video, text, kMjpegQuality)) return false;
  } else if (h264) {
    const bool third = (entry(0) == "disable" && entry(1) == "720p") ||
                       (type == Dynacolor_IPPTZ && entry(0) == "disable" && entry(1) == "d1");
    video->ResolutionValue = third ? entry(2) : entry(1);
    if (!Quality(video, text, type == Dynacolor_IPPTZ ? kPtzH264Quality : kThreeH264Quality)) return false;
  } else {
    return false;
  }
  ThreeStreamRates(video, model, standard);
  return true;
}

// Four streams, one a codec in the codec's order.
bool FourStreams(CAMERA_VIDEO_PARAM* video, const char* text, const Streams& entry, DynacolorModleTypeEnum type,
                 const char* model, const char* standard) {
  const int codec = video->VideoFormatValue;
  video->VideoFormatList = (1u << COMPRESS_MJPEG) | (1u << COMPRESS_MPEG4) | (1u << COMPRESS_H264);
  if (codec >= COMPRESS_MJPEG && codec <= COMPRESS_H264) {
    video->ResolutionValueList = "quadvga;720p;d1;vga;qvga;cif;qcif";
    video->ResolutionNameList = type == Dynacolor_HWWDR
                                    ? "1280 x 960;1280 x 720;720 x 480;640 x 480;320 x 240;352 x 240;176 x 144"
                                    : "1280 x 960;1280 x 720;720 x 576;640 x 480;320 x 240;352 x 288;176 x 144";
    video->ResolutionValue = entry(static_cast<size_t>(codec));
    const QualityRow& row = codec == COMPRESS_MJPEG   ? kMjpegQuality
                            : codec == COMPRESS_MPEG4 ? kFourMpeg4Quality
                                                      : kFourH264Quality;
    if (!Quality(video, text, row)) return false;
  }
  const bool ntsc = strcmp(standard, "ntsc") == 0 && Named(model, {"ICS-13", "GCI-H0503B"});
  const char* high = ntsc ? "30fps" : "25fps";
  const char* low = ntsc ? "15fps" : "12.5fps";
  QvString x(high), y(high);
  if (codec == COMPRESS_H264) {
    x.Format("%s;%s (no 2nd stream)", high, low);
    y.Format("%s;%s", high, low);
  }
  video->bFramerateExt = TRUE;
  Pair(video, "xdefx", low, low);
  Pair(video, "720p", x, y);
  for (const char* k : {"d1", "vga", "qvga", "cif", "qcif"}) Pair(video, k, high, high);
  const bool lowRate =
      video->ResolutionValue == "quadvga" || (video->ResolutionValue == "720p" && entry(3) != "disable");
  video->FramerateValue = lowRate ? low : high;
  return true;
}

void ReadAudio(const char* text, CAMERA_VIDEO_PARAM* video) {
  char duplex[32] = "";
  const bool present = DynaColorGetOptionsAsString(text, "Audio.DuplexMode", duplex, sizeof(duplex));
  if (!present) {
    video->bHasAudio = FALSE;
    video->bEnableAudio = FALSE;
  } else if (duplex[0] == '\0') {
    video->bHasAudio = FALSE;
  } else {
    video->bHasAudio = TRUE;
    video->bEnableAudio = strcmp(duplex, "disable") != 0 ? TRUE : FALSE;
  }
}

BOOL Target(const LITE_CONNECT_PARAM* p, char* auth, int authSize) {
  if (p == nullptr || !IsSafeString(p->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(p->UserName, LITE_USER_SIZE, nullptr) || !IsSafeString(p->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  DynaColorGetBase64Auth(auth, authSize, p->UserName, p->Password);
  return TRUE;
}

}  // namespace

// Code, not a table: the stream layout decides which list entry is the current size of a codec.
BOOL DynaColorGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  char auth[256];
  if (video == nullptr || !Target(param, auth, sizeof(auth))) return FALSE;
  std::vector<char> reply(kListReplySize, '\0');
  BOOL noConnect = FALSE;
  const BOOL read =
      DynacolorHttpOperationRead(param->HostIP, static_cast<unsigned long>(param->Port), auth, kVideoSettingsList,
                                 reply.data(), kListReplySize, CamTiming().longRecvMs, noConnect);
  CAMERA_PARAM_INI flags = FormatOnly();
  if (!IPCamLoadVideoParamFromIni(param, video, &flags)) video->VideoFormatValue = COMPRESS_MJPEG;
  const DynacolorModleTypeEnum type = DynaColorGetModelType(param->ModelName);
  if (!read || type == DynaColor_ModelTypeError) return FALSE;
  const char* text = reply.data();
  char list[512] = "";
  if (!DynaColorGetOptionsAsString(text, "Image.I0.Appearance.Resolution", list, sizeof(list))) return FALSE;
  char standard[8] = "pal";
  if (!DynaColorGetOptionsAsString(text, "ImageSource.I0.Video.DetectedType", standard, sizeof(standard))) {
    strcpy(standard, "pal");
  }
  Streams entry;
  QvString(list).Token(entry.e, ",");
  for (const QvString& item : entry.e) {
    if (item.size() > 10) QV_ASSERT_FAILF("DynaColor stream entry %s", item.c_str());
  }
  const Layout layout = LayoutOf(type);
  if (static_cast<int>(entry.e.size()) != layout) return FALSE;
  const char* model = param->ModelName;
  const bool ok = layout == kTwo     ? TwoStreams(video, text, entry)
                  : layout == kThree ? ThreeStreams(video, text, entry, type, model, standard)
                                     : FourStreams(video, text, entry, type, model, standard);
  if (!ok) return FALSE;
  ReadAudio(text, video);
  return TRUE;
}

namespace {

// The stream list a camera keeps while the size is not changed, by layout
// (and for four streams, by codec).
QvString DefaultStreamList(Layout layout, DynacolorModleTypeEnum type, int codec) {
  if (layout == kTwo) return "quadvga,vga";
  if (layout == kThree) return type == Dynacolor_IPPTZ ? "d1,d1,disable" : "720p,720p,disable";
  if (layout != kFour) return QvString();
  if (codec == COMPRESS_MJPEG) return "quadvga,disable,disable,disable";
  if (codec == COMPRESS_MPEG4) return "quadvga,quadvga,disable,disable";
  if (codec == COMPRESS_H264) return "quadvga,disable,quadvga,disable";
  return QvString();
}

// Code, not a table: the size asked lands in the codec's stream, some sizes moving the other streams.
QvString ChangedStreamList(Layout layout, DynacolorModleTypeEnum type, int codec, const QvString& r,
                           const QvString& rate) {
  QvString list;
  if (layout == kTwo) {
    if (codec == COMPRESS_MJPEG) {
      list = r == "vga" && rate == "15fps" ? QvString("vga15,vga15") : QvString().Format("%s,vga", r.c_str());
    } else if (codec == COMPRESS_MPEG4) {
      list = rate == "30fps" ? QvString("vga,vga") : QvString().Format("quadvga,%s", r.c_str());
    }
  } else if (layout == kThree && type != Dynacolor_IPPTZ) {
    if (codec == COMPRESS_MJPEG) {
      list = r == "1080p"  ? QvString("1080p,disable,disable")
             : r == "sxga" ? QvString("sxga,disable,disable")
                           : QvString().Format("%s,720p,disable", r.c_str());
    } else if (codec == COMPRESS_H264) {
      list = r == "720p"    ? QvString("720p,720p,disable")
             : r == "1080p" ? QvString("disable,1080p,disable")
             : r == "sxga"  ? QvString("disable,sxga,disable")
                            : QvString().Format("disable,720p,%s", r.c_str());
    }
  } else if (layout == kThree) {
    if (codec == COMPRESS_MJPEG) list = r == "d1" ? "d1,d1,disable" : "cif,d1,disable";
    if (codec == COMPRESS_H264) list = r == "d1" ? "d1,d1,disable" : "disable,d1,cif";
  } else {
    if (codec == COMPRESS_MJPEG) list.Format("%s,disable,disable,disable", r.c_str());
    if (codec == COMPRESS_MPEG4) {
      list = r == "quadvga" ? QvString("quadvga,quadvga,disable,disable")
                            : QvString().Format("720p,%s,disable,disable", r.c_str());
    }
    if (codec == COMPRESS_H264) {
      list = r == "quadvga" ? QvString("quadvga,disable,quadvga,disable")
             : r == "720p" && (rate == "12.5fps" || rate == "15fps")
                 ? QvString("disable,disable,720p,720p")
                 : QvString().Format("720p,disable,%s,disable", r.c_str());
    }
  }
  return list;
}

}  // namespace

// Code, not a table: the stream list written is built from the size, codec and rate together.
BOOL DynaColorSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  char auth[256];
  if (video == nullptr || !Target(param, auth, sizeof(auth))) return FALSE;
  const DynacolorModleTypeEnum type = DynaColorGetModelType(param->ModelName);
  const Layout layout = LayoutOf(type);
  if (layout == kNoLayout) return FALSE;
  const int codec = video->VideoFormatValue;
  // Values from the web pages go into the request line: encoded.
  const QvString r = CamPercentEncode(video->ResolutionValue.c_str(), "-._~");
  const QvString list = video->bResolutionChanged ? ChangedStreamList(layout, type, codec, r, video->FramerateValue)
                                                  : DefaultStreamList(layout, type, codec);
  // The camera's list holds 63 characters.
  if (list.empty() || list.size() > 63) return FALSE;
  QvString command = QvString("/cgi-bin/admin/param.cgi?action=update&Image.I0.Appearance.Resolution=") + list.c_str();
  if (video->bQualityChanged) {
    const char* key = codec == COMPRESS_MJPEG   ? "MjpegCompression"
                      : codec == COMPRESS_MPEG4 ? "Mpeg4Compression"
                      : codec == COMPRESS_H264  ? "H264Compression"
                                                : nullptr;
    const QvString quality = CamPercentEncode(video->QualityValue.c_str(), "-._~");
    if (key == nullptr || quality.size() > 63) return FALSE;
    command += QvString().Format("&Image.I0.Appearance.%s=%s", key, quality.c_str());
  }
  if (video->bHasAudio) command += video->bEnableAudio ? "&Audio.DuplexMode=get" : "&Audio.DuplexMode=disable";
  char reply[kUpdateReplySize] = "";
  BOOL noConnect = FALSE;
  if (!DynacolorHttpOperationRead(param->HostIP, static_cast<unsigned long>(param->Port), auth, command.c_str(), reply,
                                  sizeof(reply), 2 * CamTiming().longRecvMs, noConnect)) {
    return FALSE;
  }
  CAMERA_PARAM_INI flags = FormatOnly();
  return IPCamSaveVideoParamInIni(param, video, &flags);
}
