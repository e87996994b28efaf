#include "IPCamNAS/Honeywell/HoneywellIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/SocketHelper_linux.h"
#include "base/utils_text.h"

namespace {

constexpr int kSettingsXml = 4096;
constexpr int kDetectXml = 60000;
constexpr int kSpanLimit = 59999;
const char kDeclaration[] = "<?xml version=\"1.0\"?>";

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t dout, BOOL server, int32_t width, int32_t height, BOOL mega,
                               DWORD ptz, BOOL motion) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, 0, dout, "MPEG4", "G.711", qvACodecG711, server, width, height, mega, ptz,
                                     qvVideoCodecMPEG4, motion);
  row.Brand = LITE_BRAND_HONEYWELL;
  return row;
}

const char* const kQualityWords[] = {"Minimum", "Low", "Medium", "High", "Maximum"};
const char* const kRatioWords[] = {"MINIMUM", "LOW", "MEDIUM", "HIGH", "MAXIMUM"};
const char kQualityList[] = "Minimum;Low;Medium;High;Maximum";
const char kMdipRates[] = "250;500;1000;2000;4000;6000";
const char kOtherRates[] = "400;800;1600;3200;5000";

// The page word's index (factor 4 - index); -1 when it is none of them.
int QualityIndex(const QvString& value) {
  for (int i = 0; i < 5; ++i) {
    if (value == kQualityWords[i]) return i;
  }
  return -1;
}

// The list entry of a bit rate in kbit/s; null outside the bands.
const char* Band(long kbps, bool mdip) {
  struct B {
    long low, high;
    const char* value;
  };
  static const B kMdip[] = {{250, 374, "250"},    {375, 749, "500"},    {750, 1499, "1000"},
                            {1500, 2999, "2000"}, {3000, 4999, "4000"}, {5000, 6000, "6000"}};
  static const B kOther[] = {
      {400, 599, "400"}, {600, 1199, "800"}, {1200, 2399, "1600"}, {2400, 4099, "3200"}, {4100, 5000, "5000"}};
  const B* bands = mdip ? kMdip : kOther;
  const int count = mdip ? 6 : 5;
  for (int i = 0; i < count; ++i) {
    if (kbps >= bands[i].low && kbps <= bands[i].high) return bands[i].value;
  }
  return nullptr;
}

QvString FrameRates() {
  QvString list = "1";
  for (int r = 2; r <= 30; ++r) list += QvString().Format(";%d", r);
  return list;
}

bool Usable(const LITE_CONNECT_PARAM* param) {
  return param != nullptr && IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) &&
         IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) &&
         IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr) &&
         IsSafeString(param->ModelName, sizeof(param->ModelName), nullptr);
}

// Width and height of "<w>x<h>"; 0 for a part that is missing.
void SplitSize(const QvString& value, int& width, int& height) {
  width = atoi(value.c_str());
  const size_t x = value.find('x');
  height = x == std::string::npos ? 0 : atoi(value.c_str() + x + 1);
}

// The model whose name occurs in the device name; -1 when none.
int ModelInName(const std::string& devname) {
  for (int i = 0; i < sm_HoneywellModelCount; ++i) {
    if (devname.find(sm_HoneywellModelParam[i].Name) != std::string::npos) return i;
  }
  return -1;
}

}  // namespace

const LITE_MODEL_PARAM sm_HoneywellModelParam[sm_HoneywellModelCount] = {
    Row("ACUIX", 0, FALSE, 704, 576, FALSE,
        qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset, FALSE),
    Row("HCD554IP", 1, FALSE, 704, 576, FALSE, qvPTZNone, FALSE),
    Row("HNVE1", 0, TRUE, 704, 576, FALSE, qvPTZNone, FALSE),
    Row("HD3MDIP", 0, FALSE, 1280, 720, TRUE, qvPTZNone, TRUE),
    Row("HD4MDIP", 0, FALSE, 1280, 720, TRUE, qvPTZNone, TRUE),
};

const IPCamInfoItem kHoneywellInfoRow = {
    TRUE,
    LITE_MANUFACTORER_HONEYWELL,
    HoneywellAutoDetectModule,
    HoneywellGetVideoParam,
    HoneywellSetVideoParam,
    HoneywellCheckManufacturer,
    nullptr,
    HoneywellGetIOInfo,
    HoneywellIsSupportMD,
    HoneywellSupportedProtocols,
    HoneywellGetDefaultProtocol,
    HoneywellIsProtocolEnabled,
    HoneywellGetWebInterfaceUrl,
    HoneywellGetCamNumInfo,
    nullptr,
    HoneywellIsSupportDualStreaming,
    HoneywellGetSubStreamParam,
    nullptr,
};

BOOL HoneywellIsMDIP(const char* modelName) {
  return modelName != nullptr && strstr(modelName, "MDIP") != nullptr ? TRUE : FALSE;
}

int HoneywellGetCamNumInfo(const char* modelName) { return kHoneywellModels.CamNum(modelName); }
BOOL HoneywellIsSupportMD(const char* modelName) { return kHoneywellModels.SupportMD(modelName); }
BOOL HoneywellGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kHoneywellModels.IOInfo(modelName, diCount, doCount);
}

LITE_PROTOCOL HoneywellGetDefaultProtocol(const char* modelName) {
  return kHoneywellModels.PrefixRow(modelName) ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_NONE;
}

BOOL HoneywellIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return protocol == LITE_PROTOCOL_UDP && kHoneywellModels.PrefixRow(modelName) ? TRUE : FALSE;
}

int HoneywellSupportedProtocols(const char* modelName) {
  return kHoneywellModels.Protocols(modelName, HoneywellIsProtocolEnabled);
}

BOOL HoneywellGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !kHoneywellModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, false);
}

LITE_MANUFACTURER HoneywellCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  return kHoneywellModels.HasModel(brand, modelName) ? LITE_MANUFACTORER_HONEYWELL : LITE_MANUFACTORER_NONE;
}

BOOL HoneywellGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  if (param == nullptr || sub == nullptr || !HoneywellIsMDIP(param->ModelName)) return FALSE;
  strcpy(sub->sFormatLow, "MJPEG");
  strcpy(sub->sFrameRateRangeLow, "15");
  strcpy(sub->sResolutionRangeLow, "640X368");
  strcpy(sub->sFormatMin, "MJPEG");
  strcpy(sub->sFrameRateRangeMin, "5");
  strcpy(sub->sResolutionRangeMin, "640X368");
  return TRUE;
}

DUAL_STREAM_SUPPORT HoneywellIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  return param != nullptr && HoneywellIsMDIP(param->ModelName) ? kDUAL_STREAM_SUPPORT_CAMERA
                                                               : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL HoneywellGetOptionsAsString3(const char* header, const char* opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || ret == nullptr || retSize < 1) return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  int n = 0;
  while (p[n] != '\0' && p[n] != '\r' && p[n] != '\n' && n < retSize - 1) {
    ret[n] = p[n];
    ++n;
  }
  ret[n] = '\0';
  return TRUE;
}

BOOL TransferToXML(const char* pSrc, int srcSize, char* pDst, int dstSize) {
  if (pSrc == nullptr || pDst == nullptr || dstSize < 1) return FALSE;
  const std::string src(pSrc);
  const size_t open = src.find('<');
  if (open == std::string::npos) return FALSE;
  size_t end = src.find("\r\n", open);
  if (end == std::string::npos || end - open > static_cast<size_t>(kSpanLimit)) {
    end = srcSize > 0 ? std::min(static_cast<size_t>(srcSize), src.size()) : open;
  }
  std::string out = kDeclaration;
  for (size_t i = open; i < end; ++i) {
    if (src[i] != '\n' && src[i] != ' ') out += src[i];
  }
  if (out.size() + 1 > static_cast<size_t>(dstSize)) return FALSE;
  memcpy(pDst, out.c_str(), out.size() + 1);
  return TRUE;
}

CHoneywellSession::CHoneywellSession(const char* host, long port, const char* user, const char* password, bool mdip)
    : m_mdip(mdip),
      m_user(user != nullptr ? user : ""),
      m_password(password != nullptr ? password : ""),
      m_reply(kReplySize, '\0'),
      m_scratch(kReplySize, '\0') {
  m_ok = m_client.SetCamera(host, port, user, password) != FALSE;
}

bool CHoneywellSession::Login() {
  // Form-encoded, so an account holding '&' or '=' stays one value.
  const QvString body = QvString("lstUser=") + CamPercentEncode(m_user.c_str(), "-._~").c_str() +
                        "&txtPassword=" + CamPercentEncode(m_password.c_str(), "-._~").c_str();
  CamHttpCall call;
  call.method = "POST";
  call.path = Path();
  call.contentType = "application/x-www-form-urlencoded";
  call.body = body.c_str();
  call.bodyLength = static_cast<int>(body.size());
  if (!m_ok) return false;
  CSocketHelper sock;
  const CamExchangeResult result = m_client.Call(sock, call, m_scratch.data(), kReplySize, CamTiming().recvMs);
  if (!m_mdip) m_client.ForgetCookies();
  if (result.error != CAM_EX_OK || result.status != 200) return false;
  m_reply.swap(m_scratch);
  return true;
}

bool CHoneywellSession::Post(const char* body) {
  if (!m_ok || body == nullptr) return false;
  CamHttpCall call;
  call.method = "POST";
  call.path = Path();
  call.contentType = "text/xml";
  call.body = body;
  call.bodyLength = static_cast<int>(strlen(body));
  CSocketHelper sock;
  const CamExchangeResult result = m_client.Call(sock, call, m_scratch.data(), kReplySize, CamTiming().recvMs);
  if (!m_mdip) m_client.ForgetCookies();
  if (result.error != CAM_EX_OK || result.status != 200) return false;
  m_reply.swap(m_scratch);
  return true;
}

bool CHoneywellSession::Read(const char* body, const char* title, CXmlParser& xml, int dstSize) {
  return Post(body) && HoneywellParse(Reply(), title, xml, dstSize);
}

bool HoneywellParse(const char* reply, const char* title, CXmlParser& xml, int dstSize) {
  std::vector<char> text(static_cast<size_t>(dstSize), '\0');
  if (!TransferToXML(reply, static_cast<int>(strlen(reply)), text.data(), dstSize)) return false;
  return xml.Parse(text.data(), static_cast<int>(strlen(text.data())), title);
}

std::string HoneywellValue(CXmlParser& xml, const char* name) { return xml.Find(name, "", nullptr, true); }

// Kept as code, not a table: XML posts in a login session.
BOOL HoneywellGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (video == nullptr || !Usable(param)) return FALSE;
  const bool mdip = HoneywellIsMDIP(param->ModelName);
  CHoneywellSession session(param->HostIP, param->Port, param->UserName, param->Password, mdip);
  const bool read = session.Login() && session.Post(mdip ? "<CodecParams/>" : "<CompressionSettings/>");
  video->FramerateNameList = FrameRates();
  video->FramerateValueList = video->FramerateNameList;
  video->VideoFormatValue = COMPRESS_MPEG4;
  video->VideoFormatList = 1u << COMPRESS_MPEG4;
  if (read) {
    video->bFramerateExt = FALSE;
    const bool megapixel = strcmp(param->ModelName, "HD3MDIP") == 0 || strcmp(param->ModelName, "HD4MDIP") == 0;
    if (mdip) {
      video->ResolutionNameList =
          megapixel ? "320x180;640x360;800x450;1280x720(no substream)" : "320x180;640x360;800x450;1280x720";
      video->ResolutionValueList = "320x192;640x368;800x448;1280x720";
    } else {
      video->ResolutionNameList = "CIF;2CIF;4CIF";
      video->ResolutionValueList = "352x240;704x240;704x480";
    }
    CXmlParser xml;
    if (HoneywellParse(session.Reply(), mdip ? "CodecParams" : "CompressionSettings", xml, kSettingsXml)) {
      video->ResolutionValue = (HoneywellValue(xml, "width") + "x" + HoneywellValue(xml, "height")).c_str();
      video->FramerateValue.Format("%d", atoi(HoneywellValue(xml, "FPS").c_str()));
      if (mdip) {
        const std::string mode = HoneywellValue(xml, "BitRateMode");
        if (mode.empty()) return FALSE;
        if (mode == "VBR") {
          video->QualityNameList = kQualityList;
          video->QualityValueList = kQualityList;
          const std::string ratio = HoneywellValue(xml, "CompressionRatio");
          video->QualityValue = "Maximum";
          for (int i = 0; i < 4; ++i) {
            if (ratio == kRatioWords[i]) video->QualityValue = kQualityWords[i];
          }
        } else {
          video->QualityNameList = kMdipRates;
          video->QualityValueList = kMdipRates;
          const std::string rate = HoneywellValue(xml, "VideoBitRate");
          if (rate.empty()) return FALSE;
          const char* band = Band(atol(rate.c_str()) / 1000, true);
          if (band == nullptr) return FALSE;
          video->QualityValue = band;
        }
      } else {
        const std::string factor = HoneywellValue(xml, "CompressionFactor");
        if (!factor.empty()) {
          const int f = atoi(factor.c_str());
          if (f < 0 || f > 4) return FALSE;
          video->QualityNameList = kQualityList;
          video->QualityValueList = kQualityList;
          video->QualityValue = kQualityWords[4 - f];
        }
        const std::string rate = HoneywellValue(xml, "VideoBitRate");
        if (!rate.empty()) {
          video->QualityNameList = kOtherRates;
          video->QualityValueList = kOtherRates;
          const char* band = Band(atol(rate.c_str()) / 1000, false);
          if (band == nullptr) return FALSE;
          video->QualityValue = band;
        }
      }
    }
  }
  video->bEnableAudio = FALSE;
  video->bHasAudio = strcmp(param->ModelName, "ACUIX") != 0 ? TRUE : FALSE;
  if (video->bHasAudio) {
    CXmlParser xml;
    if (mdip) {
      if (session.Read("<AudioConfiguration/>", "AudioConfiguration", xml)) {
        video->bEnableAudio = HoneywellValue(xml, "AudioUpStream") == "Enable" ? TRUE : FALSE;
      }
    } else if (session.Read("<AudioSettings/>", "AudioSettings", xml)) {
      video->bEnableAudio = atoi(HoneywellValue(xml, "AudioUpStream").c_str()) == 1 ? TRUE : FALSE;
    }
  }
  return TRUE;
}

// Kept as code, not a table: XML posts in a login session.
BOOL HoneywellSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (video == nullptr || !Usable(param)) return TRUE;
  const bool mdip = HoneywellIsMDIP(param->ModelName);
  CHoneywellSession session(param->HostIP, param->Port, param->UserName, param->Password, mdip);
  const int fps = atoi(video->FramerateValue.c_str());
  const int quality = QualityIndex(video->QualityValue);
  int width = 0, height = 0;
  SplitSize(video->ResolutionValue, width, height);
  QvString body;
  if (mdip) {
    if (session.Login()) {
      const char kHead[] =
          "<CodecParams><PresentationList><Presentations><PresentationName>MPEG4</PresentationName><VideoStream>"
          "<StreamID>0</StreamID>";
      const char kTail[] = "</VideoStream></Presentations></PresentationList></CodecParams>";
      session.Post(body.Format("%s<FPS>%d</FPS>%s", kHead, fps, kTail).c_str());
      if (quality >= 0) {
        body.Format("%s<bitRate><BitRateMode>VBR</BitRateMode></bitRate><CompressionRatio>%s</CompressionRatio>%s",
                    kHead, kRatioWords[quality], kTail);
      } else {
        body.Format("%s<bitRate><BitRateMode>CBR</BitRateMode><VideoBitRate>%ld</VideoBitRate></bitRate>%s", kHead,
                    atol(video->QualityValue.c_str()) * 1000, kTail);
      }
      session.Post(body.c_str());
      session.Post(
          body.Format("%s<Resolution><width>%d</width><height>%d</height></Resolution>%s", kHead, width, height, kTail)
              .c_str());
    }
  } else {
    session.Post(body.Format("<CompressionSettings><FPS>%d</FPS></CompressionSettings>", fps).c_str());
    if (quality >= 0) {
      body.Format(
          "<CompressionSettings><bitRate><BitRateMode>%d</BitRateMode><CompressionFactor>%d"
          "</CompressionFactor></bitRate></CompressionSettings>",
          0, 4 - quality);
    } else {
      body.Format(
          "<CompressionSettings><bitRate><BitRateMode>%d</BitRateMode><VideoBitRate>%ld</VideoBitRate>"
          "</bitRate></CompressionSettings>",
          1, atol(video->QualityValue.c_str()) * 1000);
    }
    session.Post(body.c_str());
    session.Post(body.Format("<CompressionSettings><Resolution><width>%d</width><height>%d</height></Resolution>"
                             "</CompressionSettings>",
                             width, height)
                     .c_str());
  }
  const int audio = video->bEnableAudio ? 1 : 0;
  if (mdip) {
    session.Post(body.Format("<AudioConfiguration><AudioSetting><StreamID>0</StreamID><AudioUpStream>%s"
                             "</AudioUpStream></AudioSetting></AudioConfiguration>",
                             audio ? "Enable" : "Disable")
                     .c_str());
  } else if (strcmp(param->ModelName, "ACUIX") == 0) {
    // The PTZ model has no audio.
  } else if (strcmp(param->ModelName, "HNVE1") == 0) {
    session.Post(body.Format("<AudioSettings><AudioUpStream>1</AudioUpStream><AudioLINEIUpStream>%d"
                             "</AudioLINEIUpStream></AudioSettings>",
                             audio)
                     .c_str());
  } else {
    session.Post(body.Format("<AudioSettings><AudioUpStream>%d</AudioUpStream></AudioSettings>", audio).c_str());
  }
  return TRUE;
}

BOOL HoneywellAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL&) {
  if (!Usable(param)) return FALSE;
  int found = -1;
  CHoneywellSession plain(param->HostIP, param->Port, param->UserName, param->Password, false);
  if (plain.Login()) {
    if (!plain.Post("<DeviceSettings/>")) plain.Post("LOGOUT");
    CXmlParser xml;
    if (HoneywellParse(plain.Reply(), "DeviceSettings", xml, kDetectXml)) {
      const std::string devname = HoneywellValue(xml, "Devname");
      if (!devname.empty()) {
        found = ModelInName(devname);
        if (devname == "HCD-000A1310BBC6") found = 1;
      }
    }
    plain.Post("LOGOUT");
  } else {
    CHoneywellSession mdip(param->HostIP, param->Port, param->UserName, param->Password, true);
    if (mdip.Login()) {
      if (!mdip.Post("<DeviceSettings/>")) mdip.Post("LOGOUT");
      CXmlParser xml;
      if (HoneywellParse(mdip.Reply(), "DeviceSettings", xml, kDetectXml)) {
        const std::string devname = HoneywellValue(xml, "Devname");
        if (!devname.empty()) found = ModelInName(devname);
      }
      mdip.Post("LOGOUT");
    }
  }
  if (found < 0) return FALSE;
  snprintf(param->ModelName, sizeof(param->ModelName), "%s", sm_HoneywellModelParam[found].Name);
  param->Brand = LITE_BRAND_HONEYWELL;
  param->Manufacturer = LITE_MANUFACTORER_HONEYWELL;
  return TRUE;
}
