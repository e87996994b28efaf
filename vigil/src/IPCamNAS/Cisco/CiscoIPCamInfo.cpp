/*
 * Answers questions about the listed models from a constant table, and talks to a camera to detect
 * its model or to read and write its streaming settings. Calls that reach the camera check their
 * input, log in for a session id and put that id in the requests that follow. Reading pulls comma
 * lists out of the XML answer, one value per settings block, gathers them in a local struct and
 * turns the chosen channel's values into option lists. Writing stores the codec choice first and
 * then posts an XML document for that channel. The stored choice links the two, because the next
 * read picks its channel from it.
 */
#include "IPCamNAS/Cisco/CiscoIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Cisco/CiscoXml.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

// Size of the reply buffers for the device and streaming documents, in bytes.
constexpr int kInfoReplySize = 20480;
// Room for one comma list with its closing zero. A list that outgrows it makes the parser fail,
// and ReadList then reports no values.
constexpr int kInfoListCapacity = 256;
// The camera's own numbers for videoCodecType. They are not the COMPRESS_ values that the stored
// choice and CAMERA_VIDEO_PARAM use, so convert between the two sets.
constexpr int kCodecH264 = 4;
constexpr int kCodecMjpeg = 2;

// Both models share one set of capabilities and differ only in name. The PTZ flags list no zoom,
// which agrees with the driver's empty zoom methods.
constexpr LITE_MODEL_PARAM Row(const char* name) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, 2, 2, "H.264", "G.711 AAC", qvACodecG711, FALSE, 1920, 1080, TRUE,
                                     qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZFocus | qvPTZPreset,
                                     static_cast<IPCamVideoCodec>(2), TRUE);
  row.Brand = LITE_BRAND_CISCO;
  return row;
}

// Decimal text of a number, for the string members of CAMERA_VIDEO_PARAM.
QvString Number(long n) { return QvString().Format("%ld", n); }

// The values of element in the blocks as numbers; the count.
int ReadList(const char* reply, const char* element, const char* block, int values[kCiscoListMax]) {
  // A missing element or block, or a list too long for the buffer, counts as an empty list.
  // Entries of values past the returned count keep what an earlier call left there, so callers
  // must test the count first.
  char list[kInfoListCapacity] = "";
  if (!CCiscoParseXMLElementAsString(reply, static_cast<int>(strlen(reply)), element, list, sizeof(list), block)) {
    return 0;
  }
  return CiscoParseStringAsInt(list, values);
}

// The first row of the resolution table with the size (the HD sizes are
// the same rows for both standards, so full HD never offers 60 fps); row 0
// when none has it.
int ResolutionRow(int width, int height) {
  // Size 1280x720 gives row 1 and 720x576 gives row 7. The search stops at the first match, so the
  // repeated HD sizes in rows 5 and 6 are not returned.
  for (int i = 0; i < 10; ++i) {
    if (sm_H264_ResolutionList[i].width == width && sm_H264_ResolutionList[i].height == height) return i;
  }
  return 0;
}

// Rounds the camera's percentage to one of the four values the quality list offers, so that the
// current setting can be found in that list: 25 gives "20", 26 gives "40", 60 gives "65" and 80
// gives "90". A number outside 0 to 100 gives an empty string, which the caller treats as unknown.
QvString FixedQuality(long quality) {
  if (quality < 0 || quality > 100) return QvString();
  return quality <= 25 ? "20" : quality <= 50 ? "40" : quality <= 75 ? "65" : "90";
}

}  // namespace

// The position of a row is the model index that the driver hands to kCiscoModels.At, and
// sm_CiscoModelCount must grow with the table.
const LITE_MODEL_PARAM sm_CiscoModelParam[sm_CiscoModelCount] = {Row("CIVS-IPC-4300"), Row("CIVS-IPC-4500")};

// CiscoGetVideoParam compares row numbers of this table to choose frame rates and bit rates, so
// moving a row means changing those tests too.
const RESOLUTION_CONFIG_MAPPING sm_H264_ResolutionList[10] = {
    {"1920 x 1080", 1920, 1080}, {"1280 x 720", 1280, 720},   {"720 x 480", 720, 480},   {"704 x 480", 704, 480},
    {"352 x 240", 352, 240},     {"1920 x 1080", 1920, 1080}, {"1280 x 720", 1280, 720}, {"720 x 576", 720, 576},
    {"704 x 576", 704, 576},     {"352 x 288", 352, 288},
};

// Label shown and value in kbit/s. CiscoGetVideoParam offers ranges of this table by index, so a
// row inserted in the middle shifts the limits of each picture size.
const UI_CONFIG_MAPPING sm_ConstBitRateList[12] = {
    {"64kbps", "64"},   {"128kbps", "128"},  {"256kbps", "256"},  {"384kbps", "384"},
    {"768kbps", "768"}, {"2Mbps", "2000"},   {"4Mbps", "4000"},   {"6Mbps", "6000"},
    {"8Mbps", "8000"},  {"10Mbps", "10000"}, {"12Mbps", "12000"}, {"15Mbps", "15000"},
};

// The members are filled by position, so each nullptr has to stay in its place for the functions
// after it to land in the right slot.
const IPCamInfoItem kCiscoInfoRow = {
    TRUE,
    LITE_MANUFACTORER_CISCO,
    CiscoAutoDetectModule,
    CiscoGetVideoParam,
    CiscoSetVideoParam,
    CiscoCheckManufacturer,
    nullptr,
    CiscoGetIOInfo,
    CiscoIsSupportMD,
    CiscoSupportedProtocols,
    CiscoGetDefaultProtocol,
    CiscoIsProtocolEnabled,
    CiscoGetWebInterfaceUrl,
    CiscoGetCamNumInfo,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int CiscoGetCamNumInfo(const char* modelName) { return kCiscoModels.CamNum(modelName); }
// An unlisted model gets LITE_PROTOCOL_NONE, while CiscoSupportedProtocols answers -1 for the same
// case.
LITE_PROTOCOL CiscoGetDefaultProtocol(const char* modelName) {
  return kCiscoModels.PrefixRow(modelName) ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_NONE;
}
BOOL CiscoIsProtocolEnabled(LITE_PROTOCOL, const char* modelName) {
  return kCiscoModels.PrefixRow(modelName) ? TRUE : FALSE;
}
int CiscoSupportedProtocols(const char* modelName) {
  // The cameras report the UDP protocol's value, not a bit set.
  return kCiscoModels.PrefixRow(modelName) ? static_cast<int>(LITE_PROTOCOL_UDP) : -1;
}
BOOL CiscoIsSupportMD(const char* modelName) { return kCiscoModels.SupportMD(modelName); }
BOOL CiscoGetIOInfo(const char* modelName, int& diCount, int& doCount) {
  return kCiscoModels.IOInfo(modelName, diCount, doCount);
}
// The brand must match before the table is searched. This lookup uses Exact, unlike the protocol
// and URL functions, which use PrefixRow.
LITE_MANUFACTURER CiscoCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_CISCO) return LITE_MANUFACTORER_NONE;
  return kCiscoModels.Exact(modelName) >= 0 ? LITE_MANUFACTORER_CISCO : LITE_MANUFACTORER_NONE;
}
// Another brand or an unlisted model is refused before url is touched.
BOOL CiscoGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_CISCO) return FALSE;
  if (!kCiscoModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url, "http://%s", "http://%s:%ld");
}

CISCO_CUSTOM_PARAM& CiscoSetCustomParamToDefault(CISCO_CUSTOM_PARAM& custom) {
  custom.m_eVideoCompressType = COMPRESS_H264;
  return custom;
}

void CiscoGetCustomParam(const LITE_CONNECT_PARAM* param, CISCO_CUSTOM_PARAM& custom) {
  // The default goes in first, so each early return and each unknown stored format leaves H.264 in
  // place.
  custom.m_eVideoCompressType = COMPRESS_H264;
  CAMERA_VIDEO_PARAM saved;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
  if (param == nullptr || !IPCamLoadVideoParamFromIni(param, &saved, &flags)) {
    QV_ASSERT_FAILF("Cisco camera: no stored codec choice");
    return;
  }
  if (saved.VideoFormatValue == COMPRESS_H264 || saved.VideoFormatValue == COMPRESS_MJPEG) {
    custom.m_eVideoCompressType = saved.VideoFormatValue;
  } else {
    QV_ASSERT_FAILF("Cisco camera: stored codec choice %d", saved.VideoFormatValue);
  }
}

BOOL CiscoAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed) {
  // The host, user and password are checked against their field sizes before any of them goes into
  // a request.
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[128];
  // An empty string makes CiscoLogin leave out the Authorization header, so the login still goes
  // ahead with the name and password in its query.
  if (!Build64Auth(param->UserName, param->Password, auth, sizeof(auth))) auth[0] = '\0';
  const CamHttpTarget cam{param->HostIP, param->Port, auth};
  // Stays 0 when the login answer carries no id. The next request then sends sessionID=0, and
  // CiscoLogout returns at once for 0.
  DWORD session = 0;
  bool found = false;
  if (!CiscoLogin(cam, param->UserName, param->Password, &session, &found)) return FALSE;
  if (!found) QV_ASSERT_FAILF("Cisco login without a session id");
  // Filled with zeros at full size, so it can serve as a raw receive buffer.
  std::string reply(kInfoReplySize, '\0');
  BOOL noConnect = FALSE;
  const QvString path =
      QvString().Format("/DeviceBasicInfo.xml?version=1.0&sessionID=%d&action=get", static_cast<int>(session));
  if (!CamHttpRead(cam, path.c_str(), &reply[0], kInfoReplySize, CamTiming().detectMs, &noConnect)) {
    socketFailed = noConnect;
    return FALSE;
  }
  // Holds 31 characters. A longer device name is not cut but makes the parse fail, and with it the
  // detection.
  char name[32] = "";
  if (!CCiscoParseXMLElementAsString(reply.c_str(), kInfoReplySize, "deviceName", name, sizeof(name))) return FALSE;
  // Matched as a part of the name, so "CIVS-IPC-4500 Lobby" still gives the bare table name, which
  // the exact lookup in CiscoCheckManufacturer needs.
  if (strstr(name, "CIVS-IPC-4300") != nullptr) {
    snprintf(param->ModelName, sizeof(param->ModelName), "%s", "CIVS-IPC-4300");
  } else if (strstr(name, "CIVS-IPC-4500") != nullptr) {
    snprintf(param->ModelName, sizeof(param->ModelName), "%s", "CIVS-IPC-4500");
  }
  param->Brand = LITE_BRAND_CISCO;
  param->Manufacturer = LITE_MANUFACTORER_CISCO;
  param->Protocol = LITE_PROTOCOL_UDP;
  CiscoLogout(param->HostIP, param->Port, session);
  return TRUE;
}

// Kept as code, not a table: a login session and XML documents, not key/value pages.
BOOL CiscoGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  CISCO_CUSTOM_PARAM custom;
  // The stored choice decides which channel's values are shown below. The camera is not asked
  // which codec it prefers.
  CiscoGetCustomParam(param, CiscoSetCustomParamToDefault(custom));
  const bool h264 = custom.m_eVideoCompressType == COMPRESS_H264;
  CISCO_GENERAL_PARAM general;
  // Zero stands for "not reported" in the code below: a standard left at 0, for example, matches
  // neither 1 nor 2 and ends in the assertion.
  memset(&general, 0, sizeof(general));
  general.VIDEO_SETTING.videoCodecType = h264 ? kCodecH264 : kCodecMjpeg;
  if (h264) video->VideoFormatValue = COMPRESS_H264;

  // No Basic credentials are built here, so the login relies on the name and password in the
  // query.
  const CamHttpTarget cam{param->HostIP, param->Port, ""};
  DWORD session = 0;
  bool found = false;
  if (!CiscoLogin(cam, param->UserName, param->Password, &session, &found)) return FALSE;
  if (!found) QV_ASSERT_FAILF("Cisco login without a session id");
  std::string reply(kInfoReplySize, '\0');
  const QvString path = QvString().Format("/StreamingSetting.xml?version=1.0&sessionID=%u&action=get", session);
  if (!CamHttpRead(cam, path.c_str(), &reply[0], kInfoReplySize, CamTiming().recvMs)) {
    QV_ASSERT_FAILF("Cisco camera: streaming settings not read");
    return FALSE;
  }
  int values[kCiscoListMax] = {};
  if (ReadList(reply.c_str(), "enabled", "AudioSetting", values) > 0) {
    video->bEnableAudio = values[0];
    video->bHasAudio = TRUE;
    general.AUDIO.enabled = values[0];
  }
  // Pairs each element name with its place for channel 1 and for channel 2. The parser returns
  // values in document order, so the first VideoSetting block fills the first place and the second
  // block the other. An answer of "1920,704," for the width stores 1920 for channel 1 and 704 for
  // channel 2.
  struct Member {
    const char* element;
    int32_t* first;
    int32_t* second;
  } members[] = {
      {"videoStandardType", &general.VIDEO_SETTING.videoStandardType, &general.VIDEO_SETTING2.videoStandardType},
      {"videoQualityControlType", &general.VIDEO_SETTING.videoQualityControlType,
       &general.VIDEO_SETTING2.videoQualityControlType},
      {"videoResolutionWidth", &general.VIDEO_SETTING.videoResolutionWidth,
       &general.VIDEO_SETTING2.videoResolutionWidth},
      {"videoResolutionHeight", &general.VIDEO_SETTING.videoResolutionHeight,
       &general.VIDEO_SETTING2.videoResolutionHeight},
      {"constantBitRate", &general.VIDEO_SETTING.constantBitRate, &general.VIDEO_SETTING2.constantBitRate},
      {"fixedQuality", &general.VIDEO_SETTING.fixedQuality, &general.VIDEO_SETTING2.fixedQuality},
  };
  for (const Member& m : members) {
    const int count = ReadList(reply.c_str(), m.element, "VideoSetting", values);
    // A zero, negative or unreadable value is skipped, which leaves the zero from the memset.
    if (count > 0 && values[0] > 0) *m.first = values[0];
    if (count > 1 && values[1] > 0) *m.second = values[1];
  }
  if (ReadList(reply.c_str(), "maxFrameRate", "VideoSetting", values) > 0) {
    general.VIDEO_SETTING.maxFrameRate = values[0];
    video->FramerateValue = Number(values[0]);
  }
  CiscoLogout(param->HostIP, param->Port, session);

  video->VideoFormatList = 5;
  video->VideoFormatValue = custom.m_eVideoCompressType;
  // Cleared because an unknown video standard sets neither list below, and entries from an earlier
  // call must not remain.
  video->ResolutionNameList.clear();
  video->ResolutionValueList.clear();
  const int width = h264 ? general.VIDEO_SETTING.videoResolutionWidth : general.VIDEO_SETTING2.videoResolutionWidth;
  const int height = h264 ? general.VIDEO_SETTING.videoResolutionHeight : general.VIDEO_SETTING2.videoResolutionHeight;
  const int standard = h264 ? general.VIDEO_SETTING.videoStandardType : general.VIDEO_SETTING2.videoStandardType;
  video->ResolutionValue = QvString().Format("%dx%d", width, height);
  // A size that is not in the table also gives row 0, so it is handled like full HD from here on:
  // no 60 fps, and the highest range of bit rates.
  const int row = ResolutionRow(width, height);
  if (standard == 1) {
    video->ResolutionNameList = h264 ? "1920x1080;1280x720;720x480;704x480;352x240" : "720x480;704x480;352x240";
  } else if (standard == 2) {
    video->ResolutionNameList = h264 ? "1920x1080;1280x720;720x576;704x576;352x288" : "720x576;704x576;352x288";
  } else {
    QV_ASSERT_FAILF("Cisco camera: video standard %d", standard);
  }
  // The names are already in the "1280x720" form that CiscoSetVideoParam splits, so they serve as
  // values too.
  video->ResolutionValueList = video->ResolutionNameList;
  if (h264) {
    video->FramerateNameList = row == 0 ? "6;8;10;15;20;25;30" : "6;8;10;15;20;25;30;60";
  } else {
    // MJPEG offers the current rate as its one choice, since CiscoSetVideoParam posts no frame
    // rate for channel 2.
    video->FramerateNameList = video->FramerateValue;
  }
  video->FramerateValueList = video->FramerateNameList;

  const int control = general.VIDEO_SETTING.videoQualityControlType;
  if (h264 && control == 1) {
    // First and last index into sm_ConstBitRateList. The start values, 64kbps to 4Mbps, remain for
    // the smallest sizes (rows 4 and 9). Full HD gets 2Mbps to 15Mbps, 1280x720 gets 256kbps to
    // 15Mbps, and the sizes between get 128kbps to 4Mbps.
    int first = 0, last = 6;
    if (row == 0 || row == 5) {
      first = 5;
      last = 11;
    } else if (row == 1 || row == 6) {
      first = 2;
      last = 11;
    } else if (row == 2 || row == 3 || row == 7 || row == 8) {
      first = 1;
    }
    // The two strings are built in step, so entry n of the names belongs to entry n of the values.
    // For 704x480 they start "128kbps;256kbps" and "128;256".
    QvString names, rates;
    for (int i = first; i <= last; ++i) {
      names += QvString().Format(i == first ? "%s" : ";%s", sm_ConstBitRateList[i].name);
      rates += QvString().Format(i == first ? "%s" : ";%s", sm_ConstBitRateList[i].value);
    }
    video->QualityNameList = names;
    video->QualityValueList = rates;
    video->QualityValue = Number(general.VIDEO_SETTING.constantBitRate);
  } else if (!h264 || control == 2) {
    video->QualityNameList = "Very High;High;Normal;Low";
    // These must stay the same four values that FixedQuality returns, in the order of the names
    // above.
    video->QualityValueList = "90;65;40;20";
    const int quality = h264 ? general.VIDEO_SETTING.fixedQuality : general.VIDEO_SETTING2.fixedQuality;
    const QvString value = FixedQuality(quality);
    // With a number out of range, QualityValue keeps what the caller passed in.
    if (value.empty()) {
      QV_ASSERT_FAILF("Cisco camera: fixed quality %d", quality);
    } else {
      video->QualityValue = value;
    }
  } else {
    QV_ASSERT_FAILF("Cisco camera: quality control %d", control);
  }
  // Replaces the audio flags taken from the reply earlier. For H.264 only the value 1 counts as
  // enabled, and MJPEG is shown without audio.
  if (h264) {
    video->bHasAudio = TRUE;
    video->bEnableAudio = general.AUDIO.enabled == 1 ? TRUE : FALSE;
  } else {
    video->bHasAudio = FALSE;
    video->bEnableAudio = FALSE;
  }
  return TRUE;
}

// Kept as code, not a table: a login session and XML documents, not key/value pages.
BOOL CiscoSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
  // Stored before the login, so the new codec choice holds even when the camera does not answer
  // and the call returns FALSE.
  IPCamSaveVideoParamInIni(param, video, &flags);
  // An empty member is left out of the posted document instead of being sent as an empty element.
  const bool hasResolution = !video->ResolutionValue.empty();
  const bool hasRate = !video->FramerateValue.empty();
  const bool hasQuality = !video->QualityValue.empty();

  const CamHttpTarget cam{param->HostIP, param->Port, ""};
  DWORD session = 0;
  bool found = false;
  if (!CiscoLogin(cam, param->UserName, param->Password, &session, &found)) return FALSE;
  if (!found) QV_ASSERT_FAILF("Cisco login without a session id");

  const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><DeviceInfo><version>0.0.1</version>";
  if (video->VideoFormatValue == COMPRESS_H264) {
    // The answer is not checked, here or in the later posts, so a refused document does not stop
    // the next one or change the return value.
    CiscoSendParaXML(param->HostIP, param->Port, session, "/AudioSetting.xml", "action=set",
                     QvString().Format("%s<AudioSetting><enabled>%d</enabled><audioModeType>4</audioModeType>"
                                       "</AudioSetting></DeviceInfo>",
                                       kDeclaration, video->bEnableAudio ? 1 : 0));
  }
  // "1280x720": the first two pieces, each up to 31 characters.
  std::string width, height;
  {
    const std::string text = video->ResolutionValue.c_str();
    const size_t x = text.find('x');
    // Without an 'x' the whole text becomes the width and the height stays empty. With
    // "1280x720x30" the height is "720", and with no second 'x' substr simply runs to the end of
    // the text.
    width = text.substr(0, x).substr(0, 31);
    if (x != std::string::npos) height = text.substr(x + 1, text.find('x', x + 1) - x - 1).substr(0, 31);
  }
  const bool bitRate = strtol(video->QualityValue.c_str(), nullptr, 10) > 100;
  const QvString resolution = QvString().Format(
      "<videoResolutionWidth>%s</videoResolutionWidth><videoResolutionHeight>%s"
      "</videoResolutionHeight>",
      CiscoXmlText(width.c_str()).c_str(), CiscoXmlText(height.c_str()).c_str());
  // Opens the tags down to VideoSetting and leaves them open. Each branch below adds its elements
  // and must close the tags in reverse order.
  auto head = [&kDeclaration](int channel, const char* name, int codec) {
    return QvString().Format(
        "%s<StreamingSetting><StreamingChannelList><StreamingChannelEntry><channelID>%d</channelID><channelName>%s"
        "</channelName><enabled>1</enabled><VideoSetting><enabled>1</enabled><videoCodecType>%d</videoCodecType>",
        kDeclaration, channel, name, codec);
  };
  if (video->VideoFormatValue == COMPRESS_MJPEG) {
    // Channel 2 is sent fixed quality only, so a bit rate such as "4000" is replaced by 40
    // percent. This changes the caller's struct, after the settings were stored.
    if (bitRate) video->QualityValue = "40";
    QvString body = head(2, "Channel2", kCodecMjpeg);
    if (hasResolution) body += resolution;
    if (hasQuality) {
      body += QvString().Format("<videoQualityControlType>2</videoQualityControlType><fixedQuality>%s</fixedQuality>",
                                CiscoXmlText(video->QualityValue.c_str()).c_str());
    }
    body += "</VideoSetting></StreamingChannelEntry></StreamingChannelList></StreamingSetting></DeviceInfo>";
    CiscoSendParaXML(param->HostIP, param->Port, session, "/StreamingSetting.xml", "action=set", body);
  } else if (video->VideoFormatValue == COMPRESS_H264) {
    QvString body = head(1, "Channel1", kCodecH264);
    if (hasResolution) body += resolution;
    if (hasQuality) {
      // The control type and its value element go together: type 1 with constantBitRate, type 2
      // with fixedQuality.
      body += QvString().Format(
          bitRate ? "<videoQualityControlType>1</videoQualityControlType><constantBitRate>%s</constantBitRate>"
                  : "<videoQualityControlType>2</videoQualityControlType><fixedQuality>%s</fixedQuality>",
          CiscoXmlText(video->QualityValue.c_str()).c_str());
    }
    if (hasRate) {
      body += QvString().Format("<maxFrameRate>%s</maxFrameRate>", CiscoXmlText(video->FramerateValue.c_str()).c_str());
    }
    body += QvString().Format(
        "</VideoSetting><AudioSetting><enabled>%d</enabled></AudioSetting></StreamingChannelEntry>"
        "</StreamingChannelList></StreamingSetting></DeviceInfo>",
        video->bEnableAudio ? 1 : 0);
    CiscoSendParaXML(param->HostIP, param->Port, session, "/StreamingSetting.xml", "action=set", body);
  } else {
    QV_ASSERT_FAILF("Cisco camera: format %d", video->VideoFormatValue);
  }
  // The camera applies the settings after its answer.
  CamSleepMs(CamTiming().postSettleMs);
  return TRUE;
}
