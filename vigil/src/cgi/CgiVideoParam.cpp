// "videoparam" (a camera's encoder choices and values, read from the camera
// through its family) and "videoparam_update" (new values written to the
// camera, then the daemon's connection renewed).
#include "cgi/CgiVideoParam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/utils_text.h"
#include "cgi/CgiCameraRecord.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/IPCamFamilyLookup.h"
#include "core/IPCamInfo.h"

namespace {

// Encoder values of the update longer than this are refused: no family
// keeps a longer one.
constexpr size_t kValueMax = 31;
constexpr size_t kReplySize = 16;

bool Has(const char* text, const char* part) { return strstr(text, part) != nullptr; }

bool HasAny(const char* text, std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    if (Has(text, part)) return true;
  }
  return false;
}

bool IsAny(const char* text, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (strcmp(text, name) == 0) return true;
  }
  return false;
}

// A camera-supplied text made safe for the reply, never cut.
std::string Xml(const QvString& text) {
  std::vector<char> buf(text.size() * 6 + 1, '\0');
  memcpy(buf.data(), text.c_str(), text.size());
  escapeXML(buf.data(), static_cast<int>(buf.size()));
  return buf.data();
}

CgiModelCodes Codes(int macode, int exccode) {
  CgiModelCodes c;
  c.macode = macode;
  c.exccode = exccode;
  return c;
}

const CgiModelCodes kNoMatch;

// A family's answer to a question only some families answer; "no" when the
// family does not answer it.
template <typename Question, typename... Args>
bool FamilySays(const LITE_CONNECT_PARAM& p, Question IPCamFamilyExtras::*question, Args... args) {
  const IPCamFamilyExtras* family = IPCamFindFamily(p.Manufacturer);
  return family != nullptr && family->*question != nullptr && (family->*question)(&p, args...);
}

CgiModelCodes PtzCodes(const LITE_CONNECT_PARAM& p) {
  CgiModelCodes c = Codes(p.Manufacturer, 0);
  c.hasExccode = false;
  if (!FamilySays(p, &IPCamFamilyExtras::ptzCapability)) return c;
  CAM_PTZ_LINE line = {0, 0, 0};
  FamilySays(p, &IPCamFamilyExtras::loadPtzLine, &line);  // what it could not load stays 0
  c.hasExtra = true;
  c.extra[0] = line.typeIndex;
  c.extra[1] = line.baudRateIndex;
  c.extra[2] = line.address;
  return c;
}

void PrintPairs(const char* tag, const QvStringPairs& pairs) {
  for (const auto& pair : pairs) {
    printf("            <%s key=\"%s\">%s</%s>\n", tag, Xml(pair.first).c_str(), Xml(pair.second).c_str(), tag);
  }
}

// The families that drop their connection before a write and rebuild it
// after; the others reconnect once the write is done, and the command waits.
bool Reconnects(const LITE_CONNECT_PARAM& p) {
  switch (p.Manufacturer) {
    case LITE_MANUFACTORER_APPRO: return !IsAny(p.ModelName, {"GLC-1701/IR", "GLS-2301H", "GLS-2104", "GLC-1610H"});
    case LITE_MANUFACTORER_SONY:
    case LITE_MANUFACTORER_VIVOTEK:
    case LITE_MANUFACTORER_ACTi:
    case LITE_MANUFACTORER_ORVEL2:
    case LITE_MANUFACTORER_HIKVISION:
    case LITE_MANUFACTORER_APRO:
    case LITE_MANUFACTORER_SANYO:
    case LITE_MANUFACTORER_BASLER:
    case LITE_MANUFACTORER_PELCO:
    case LITE_MANUFACTORER_DAHUA: return true;
    default: return false;
  }
}

// An encoder value: absent is fine (not changed); a control character, an
// escaped NUL or a text over its field refuses the request.
bool EncoderValue(const char* name, QvString& value, BOOL& changed) {
  const char* text = getval(name);
  if (text == nullptr) return true;
  if (getvalhasnul(name) || strlen(text) > kValueMax) return false;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; ++c) {
    if (*c < 0x20 || *c == 0x7F) return false;
  }
  value = text;
  changed = TRUE;
  return true;
}

// The request's settings; false when a value is refused.
bool ReadSettings(CAMERA_VIDEO_PARAM& v) {
  v.VideoFormatValue = COMPRESS_MPEG4;
  if (const char* format = getval("VideoFormat")) {
    // Only a format the page offers: anything else would reconfigure the
    // camera to MPEG-4.
    if (strlen(format) != 1 || format[0] < '0' || format[0] > '3') return false;
    v.VideoFormatValue = static_cast<eCompressType>(format[0] - '0');
    v.bFormatChanged = TRUE;
  }
  if (!EncoderValue("Resolution", v.ResolutionValue, v.bResolutionChanged) ||
      !EncoderValue("Framerate", v.FramerateValue, v.bFramerateChanged) ||
      !EncoderValue("Quality", v.QualityValue, v.bQualityChanged)) {
    return false;
  }
  if (const char* audio = getval("EnableAudio")) {
    v.bHasAudio = TRUE;
    v.bEnableAudio = strcmp(audio, "1") == 0;
    v.bAudioChanged = TRUE;
  }
  return true;
}

void Word(const char* word) {
  CgiHeaderLines("text/plain");
  printf("%s\n", word);
}

}  // namespace

std::string CgiQualityLabel(const LITE_CONNECT_PARAM& p, const CAMERA_VIDEO_PARAM& v) {
  const char* names = v.QualityNameList.c_str();
  auto either = [&](const char* part, const char* with, const char* without) {
    return std::string(Has(names, part) ? with : without);
  };
  switch (p.Manufacturer) {
    case LITE_MANUFACTORER_AXIS:
      return p.Brand == LITE_BRAND_VIDEOSEC ? either("bps", "Bitrate", "Quality") : "Compression";
    case LITE_MANUFACTORER_SONY: return either("1024", "BandWidth", "Quality");
    case LITE_MANUFACTORER_PANASONIC: return either("bps", "Bitrate", "Quality");
    case LITE_MANUFACTORER_VIVOTEK: return either("bps", "CBR", "VBR");
    case LITE_MANUFACTORER_ORVEL2: return either("512", "Bitrate", "Quality");
    case LITE_MANUFACTORER_IQEYE: return either("12000", "Bitrate", "Quality");
    case LITE_MANUFACTORER_HUNT: return either("Low", "Quality", "Bitrate");
    case LITE_MANUFACTORER_SAMSUNG2: return Has(p.ModelName, "SNB-5000") ? "Compression" : "Quality";
    case LITE_MANUFACTORER_HIKVISION: return either("Low", "Quality", "Bitrate");
    case LITE_MANUFACTORER_APRO: return either("4000", "Bitrate", "Quality");
    case LITE_MANUFACTORER_SANYO: return either("BASIC", "Quality", "Bitrate");
    case LITE_MANUFACTORER_GEMTEK: return either("bps", "Bitrate", "Quality");
    case LITE_MANUFACTORER_BASLER: return HasAny(names, {"40000", "2048"}) ? "BitRate" : "Quality";
    case LITE_MANUFACTORER_DYNACOLOR: return "Compression";
    case LITE_MANUFACTORER_HITRON2:
      return p.Brand == LITE_BRAND_ENEO ? either("bps", "Bitrate", "Quality") : "Compression";
    case LITE_MANUFACTORER_PIXORD: return either("best", "Quality", "Bitrate");
    case LITE_MANUFACTORER_HONEYWELL: return either("Low", "Compression Ratio", "Bitrate");
    case LITE_MANUFACTORER_TRUEN: return either("32", "Bitrate", "Quality");
    case LITE_MANUFACTORER_PELCO: return "Bitrate";
    case LITE_MANUFACTORER_SAMSUNG5: return either("bps", "Bitrate", "Compression");
    case LITE_MANUFACTORER_UDP: return either("Kbps", "Bitrate", "Quality");
    case LITE_MANUFACTORER_DAHUA: return either("High", "Quality", "Bitrate");
    default: return "Quality";
  }
}

CgiModelCodes CgiCodesOf(const LITE_CONNECT_PARAM& p, const CAMERA_VIDEO_PARAM& v) {
  const char* m = p.ModelName;
  const int family = p.Manufacturer;
  switch (p.Manufacturer) {
    case LITE_MANUFACTORER_AXIS:
      if (Has(m, "207")) return strcmp(m, "207MW") == 0 ? kNoMatch : Codes(family, 1);
      return p.Brand == LITE_BRAND_VIDEOSEC ? Codes(family, 2) : kNoMatch;
    case LITE_MANUFACTORER_SONY:
      if (HasAny(m, {"SNC-CM120", "SNC-DM110", "SNC-DM160"})) return Codes(family, 2);
      if (HasAny(m, {"SNC-CS20", "SNC-DS10", "SNC-DS60"})) return Codes(family, 3);
      if (HasAny(m, {"SNC-CS10", "SNC-CS11", "SNC-P1", "SNC-P5", "SNC-DF40", "SNC-DF70", "SNC-RZ25"}))
        return Codes(family, 4);
      if (HasAny(m, {"SNC-DH140", "SNC-CH140", "SNC-DH180", "SNC-CH240", "SNC-DH240"})) return Codes(family, 5);
      if (HasAny(m, {"SNC-CH160", "SNC-DH120", "SNC-DH160", "SNC-CH210", "SNC-CH220", "SNC-CH120", "SNC-CH110",
                     "SNC-CH260", "SNC-DH260", "SNC-CH280", "SNC-DH280", "SNC-CH180", "SNC-DH110", "SNC-DH210"}))
        return Codes(family, 6);
      if (HasAny(m, {"SNC-CS3", "SNC-Z20N", "SNC-RZ30N"})) return kNoMatch;
      return Codes(family, 1);
    case LITE_MANUFACTORER_PANASONIC:
      if (Has(m, "BB-HCM515")) return Codes(family, 3);
      if (FamilySays(p, &IPCamFamilyExtras::hasBitRate))
        return Codes(family, FamilySays(p, &IPCamFamilyExtras::hasH264) ? 2 : 1);
      return Codes(family, 0);
    case LITE_MANUFACTORER_VIVOTEK: {
      if (HasAny(m, {"IP7138", "IP7139", "TC-112"})) return Codes(family, 1);
      if (HasAny(m, {"TC-136", "IP7131", "TC5633"})) return Codes(family, 3);
      if (Has(m, "MD7560")) return Codes(family, 4);
      return FamilySays(p, &IPCamFamilyExtras::isNewEncoderModel) ? Codes(family, 2) : kNoMatch;
    }
    case LITE_MANUFACTORER_QMIK: return Codes(family, 1);
    case LITE_MANUFACTORER_MOBOTIX: return Codes(family, 0);
    case LITE_MANUFACTORER_PANASONICPRO: {
      CgiModelCodes c = Codes(family, 0);
      c.hasExccode = false;
      return c;
    }
    case LITE_MANUFACTORER_ACTi: return PtzCodes(p);
    case LITE_MANUFACTORER_ORVEL2:
      if (HasAny(m, {"TC-108", "TC-105", "TC-129", "TC-130"})) return Codes(family, 2);
      if (Has(m, "TV-202-1")) return Codes(family, 3);
      if (Has(m, "TC-143")) return Codes(family, 4);
      if (HasAny(m, {"TC-151", "TC-148", "TC-149", "TC-150", "TC-145"})) return Codes(family, 5);
      if (Has(m, "TC-124")) return Codes(family, 7);
      return Codes(family, FamilySays(p, &IPCamFamilyExtras::isNewEncoderModel) ? 6 : 1);
    case LITE_MANUFACTORER_IQEYE:
      if (Has(m, "IQA25S")) return Codes(family, 0);
      return HasAny(m, {"IQD30S", "IQD31S", "IQ732S"}) ? Codes(family, 1) : kNoMatch;
    case LITE_MANUFACTORER_HUNT: return Has(m, "TC-161") ? Codes(family, 1) : kNoMatch;
    case LITE_MANUFACTORER_SAMSUNG2:
      if (Has(m, "SNC-M300")) return Codes(family, 0);
      return Has(m, "SNB-5000") ? Codes(family, 1) : kNoMatch;
    case LITE_MANUFACTORER_APPRO:
      if (Has(m, "GLC-1602H")) return Codes(family, 1);
      if (Has(m, "GLC-1701/IR")) return Codes(family, 2);
      if (HasAny(m, {"GLS-2301H", "GLC-1610H"})) return Codes(family, 3);
      return Codes(family, 0);
    case LITE_MANUFACTORER_HIKVISION: return Codes(family, 0);
    case LITE_MANUFACTORER_ETROVISION2: return Codes(family, 1);
    case LITE_MANUFACTORER_STARDOT: return Has(m, "SDH") ? Codes(family, 1) : kNoMatch;
    case LITE_MANUFACTORER_CNB: return HasAny(m, {"IGP1030", "IDP4030VR", "IVP4030VR"}) ? Codes(family, 2) : kNoMatch;
    case LITE_MANUFACTORER_APRO:
      return Codes(family, HasAny(m, {"SNC-3901MDN", "SNC-5211MIR", "SNC-6201M", "SNC-6221MIR", "SNC-6301M",
                                      "SNC-P3601M", "SVS-1100"})
                               ? 1
                               : 0);
    case LITE_MANUFACTORER_SANYO: return Codes(family, 0);
    case LITE_MANUFACTORER_GEMTEK: {
      const bool kbps = Has(v.QualityNameList.c_str(), "Kbps");
      if (p.Brand == LITE_BRAND_BRICKCOM) return Codes(family, kbps ? 1 : 2);
      if (p.Brand == LITE_BRAND_NETWORKCAMERA) return Codes(family, kbps ? 3 : 4);
      return kNoMatch;
    }
    case LITE_MANUFACTORER_ONVIF:
    case LITE_MANUFACTORER_BASLER: return Codes(family, 0);
    case LITE_MANUFACTORER_DYNACOLOR:
      if (IsAny(m, {"NH221-CCD", "NH061-CCD", "ICS-13"}) && v.VideoFormatValue == COMPRESS_H264)
        return Codes(family, CgiAtoi(v.QualityValue.c_str()));
      return Codes(family, -1);
    case LITE_MANUFACTORER_HITRON2:
      return Codes(family, HasAny(m, {"NXC-1301M", "NXC-1302M", "NXC-1401M", "NXC-1402M", "NXD-1301M", "NXD-1302M",
                                      "NXD-1401M", "NXD-1402M", "NLC-1401M", "NLD-1401M", "NLS-1401M"})
                               ? 1
                               : 0);
    case LITE_MANUFACTORER_PIXORD:
    case LITE_MANUFACTORER_TRUEN:
    case LITE_MANUFACTORER_PELCO:
    case LITE_MANUFACTORER_SAMSUNG5:
    case LITE_MANUFACTORER_EVERFOCUS:
    case LITE_MANUFACTORER_UDP:
    case LITE_MANUFACTORER_DAHUA: return Codes(family, 0);
    default: return kNoMatch;
  }
}

int cgi_ipcam_videoparam() {
  bool valid = false;
  const int ch = CgiChannelIndexParam("ChannelIndex", &valid);
  if (!valid) {
    CgiHeaderLines("application/xml; charset=utf-8");
    printf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<IPCamera>\n    <ChannelIndex>%d</ChannelIndex>\n"
        "    <VideoParam>Empty</VideoParam>\n</IPCamera>\n",
        ch);
    return 0;
  }
  std::unique_ptr<CIniFile> ini = CgiOpenCameraIni(false);
  if (!ini) return 0;
  LITE_CONNECT_PARAM p = CgiReadCameraRecord(*ini, ch, kCgiCameraDefaults);
  ini.reset();
  CAMERA_VIDEO_PARAM v;
  const bool read = IPCamGetVideoParam(&p, &v) != FALSE;
  // The camera's account never reaches the reply.
  memset(p.UserName, 0, sizeof(p.UserName));
  memset(p.Password, 0, sizeof(p.Password));
  CgiModelCodes codes;
  if (read) codes = CgiCodesOf(p, v);
  const QvString none;

  CgiHeaderLines("application/xml; charset=utf-8");
  printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<IPCamera>\n    <ChannelIndex>%d</ChannelIndex>\n"
      "    <VideoParam>\n",
      ch);
  printf("        <VideoFormatList>%u</VideoFormatList>\n", read ? static_cast<unsigned>(v.VideoFormatList) : 0u);
  printf("        <VideoFormatValue>%d</VideoFormatValue>\n", read ? static_cast<int>(v.VideoFormatValue) : -1);
  printf("        <FramerateNameList>%s</FramerateNameList>\n", Xml(read ? v.FramerateNameList : none).c_str());
  printf("        <FramerateValueList>%s</FramerateValueList>\n", Xml(read ? v.FramerateValueList : none).c_str());
  printf("        <FramerateValue>%s</FramerateValue>\n", Xml(read ? v.FramerateValue : none).c_str());
  printf("        <ResolutionNameList>%s</ResolutionNameList>\n", Xml(read ? v.ResolutionNameList : none).c_str());
  printf("        <ResolutionValueList>%s</ResolutionValueList>\n", Xml(read ? v.ResolutionValueList : none).c_str());
  printf("        <ResolutionValue>%s</ResolutionValue>\n", Xml(read ? v.ResolutionValue : none).c_str());
  printf("        <QualityTagName>%s</QualityTagName>\n", read ? CgiQualityLabel(p, v).c_str() : "Quality");
  printf("        <QualityNameList>%s</QualityNameList>\n", Xml(read ? v.QualityNameList : none).c_str());
  printf("        <QualityValueList>%s</QualityValueList>\n", Xml(read ? v.QualityValueList : none).c_str());
  printf("        <QualityValue>%s</QualityValue>\n", Xml(read ? v.QualityValue : none).c_str());
  printf("        <HasAudio>%d</HasAudio>\n", read ? (v.bHasAudio ? 1 : 0) : -1);
  printf("        <EnableAudio>%d</EnableAudio>\n", read ? (v.bEnableAudio ? 1 : 0) : -1);
  printf("        <MACODE>%d</MACODE>\n", codes.macode);
  if (codes.hasExccode) printf("        <EXCCODE>%d</EXCCODE>\n", codes.exccode);
  if (codes.hasExtra) {
    printf("        <EXTRADATA>%d;%d;%d</EXTRADATA>\n", codes.extra[0], codes.extra[1], codes.extra[2]);
  }
  if (read && v.bFramerateExt) {
    printf("        <VideoParamExt>\n");
    PrintPairs("FramerateNameListExt", v.FramerateNameListExt);
    PrintPairs("FramerateValueListExt", v.FramerateValueListExt);
    printf("        </VideoParamExt>\n");
  }
  if (read && v.bFramerateExtQuality) {
    printf("        <VideoParamExtQuality>\n");
    PrintPairs("FramerateNameListExtQuality", v.FramerateNameListExtQuality);
    PrintPairs("FramerateValueListExtQuality", v.FramerateValueListExtQuality);
    printf("        </VideoParamExtQuality>\n");
  }
  printf("    </VideoParam>\n</IPCamera>\n");
  return 0;
}

int cgi_ipcam_videoparam_update() {
  bool valid = false;
  const int ch = CgiChannelIndexParam("ChannelIndex", &valid);
  if (!valid) {
    Word("FAIL");
    return 0;
  }
  std::unique_ptr<CIniFile> ini = CgiOpenCameraIni(false);
  if (!ini) return 0;
  LITE_CONNECT_PARAM p = CgiReadCameraRecord(*ini, ch, kCgiCameraDefaults);
  ini.reset();
  CAMERA_VIDEO_PARAM v;
  if (p.HostIP[0] == '\0' || !ReadSettings(v)) {
    Word("FAIL");
    return 0;
  }
  const long type = ch + 1;
  const bool reconnects = Reconnects(p);
  if (reconnects) CgiSendCommand(type, "DISCONN");
  const bool ok = IPCamSetVideoParam(&p, &v) != FALSE;
  if (reconnects) {
    CgiSendCommand(type, "RECONN");
  } else if (ok && CgiSendCommand(type, "RECONN1")) {
    // The daemon answers once the camera is connected again; past the
    // bound the answer counts as given.
    char reply[kReplySize];
    CgiWaitReply(reply, sizeof(reply), CgiReconnectWaitMs());
  }
  Word(ok ? "OK" : "FAIL");
  return 0;
}
