/*
 * Answers the registry's questions from a fixed model table and translates between the camera's
 * "key:value" pages and CAMERA_VIDEO_PARAM. Samsung5AutoDetectModule writes a row's name into the
 * record, and the later lookups and strcmp branches rest on that exact text. Requests pass through
 * Get, which checks the account texts, to Samsung5HttpGet; Samsung5GetOptionsAsString then picks
 * single values out of the page. Reading and writing a profile both choose the quality key from
 * the camera's rate control, so the two must change together. The camera holds the profile, while
 * the chosen stream format is kept in the ini.
 */
#include "IPCamNAS/Samsung5/Samsung5IPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamCall.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"

namespace {

// Fills in what the rows share: the codec text, H.264 and the Samsung brand, which is set
// afterwards because CamModelRow is not given one. The audio codec arrives as a plain number and
// is cast to its enum here.
constexpr LITE_MODEL_PARAM Row(const char* name, int32_t di, int32_t dout, const char* audioDesc, DWORD audio,
                               int32_t w, int32_t h, BOOL mega, DWORD ptz) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, di, dout, "MJPEG MPEG4 H264", audioDesc,
                                     static_cast<IPCamAudioCodec>(audio), FALSE, w, h, mega, ptz, qvVideoCodecH264);
  row.Brand = LITE_BRAND_SAMSUNG;
  return row;
}

constexpr DWORD kG711 = 0x1000;
// Size of the buffers that hold one value of a page: 31 characters and the terminator. Need
// assumes this size without being told, so a buffer handed to it must be this long.
constexpr int kValueSize = 32;

// Each pair holds the names, then the camera's values, matched by position. The values need not
// rise: here the third name, 1024x768, goes with 5 and the fourth, 800x600, with 2.
const char* const kR6[2] = {"1280x1024;1280x720;1024x768;800x600;640x480;320x240", "0;1;5;2;3;4"};
const char* const kR2[2] = {"640x480;320x240", "0;1"};
const char* const kRP[2] = {"704x576;640x480;352x288;320x240", "0;1;2;3"};
const char* const kRN[2] = {"704x480;640x480;352x240;320x240", "0;1;2;3"};
const char* const kF30 = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30";
const char* const kF25 = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25";
const char* const kF22 = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22";
const char* const kF5 = "1;2;3;4;5";
const char* const kQH[2] = {"1024 Kbps;2048 Kbps;4096 Kbps;8192 Kbps;10240 Kbps", "1024;2048;4096;8192;10240"};
const char* const kQH2[2] = {"1024 Kbps;2048 Kbps;4096 Kbps;8192 Kbps;10240 Kbps", "1024;2048;4096;8190;10240"};
const char* const kQM[2] = {"512 Kbps;1024 Kbps;2048 Kbps;4096 Kbps;5120 Kbps", "512;1024;2048;4096;5120"};
const char* const kQL[2] = {"64 Kbps;256 Kbps;512 Kbps;1024 Kbps;2048 Kbps", "64;256;512;1024;2048"};
// Compression levels, not bit rates: Best goes with 1 and Worst with 20, so a smaller number means
// a better picture.
const char* const kQC[2] = {"Best;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;Worst",
                            "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;"};

// The capability page supplies ModelName and Video.Format; the video page supplies the profile
// keys and the rate control.
const char* const kCapabilityPage = "/cgi-bin/about.cgi?msubmenu=capability&action=view";
const char* const kVideoPage = "/cgi-bin/basic.cgi?msubmenu=video&action=view2";

// The three models whose bit-rate keys are spelt out.
bool OldBitrateKeys(const char* model) {
  // The comparison is exact and case-sensitive, so model must be spelt as in its row. Both the
  // reading and the writing of a profile ask here, which keeps them on the same key.
  return strcmp(model, "SNB-1000") == 0 || strcmp(model, "SND-1010") == 0 || strcmp(model, "SNP-3430H") == 0;
}

void SetLists(QvString& names, QvString& values, const char* const (&list)[2]) {
  names = list[0];
  values = list[1];
}

void SetRates(CAMERA_VIDEO_PARAM* v, const char* rates) {
  v->FramerateNameList = rates;
  v->FramerateValueList = rates;
}

// Per-resolution pairs: "xdefx" for every resolution, then one of its own.
void AddRatePairs(CAMERA_VIDEO_PARAM* v, const char* resolution, const char* rates) {
  // The pairs are appended to what the lists already hold. With resolution "0" and kF25, "xdefx"
  // carries 30 rates and "0" carries 25; the flag tells that the Ext lists are filled.
  v->FramerateNameListExt.emplace_back("xdefx", kF30);
  v->FramerateValueListExt.emplace_back("xdefx", kF30);
  v->FramerateNameListExt.emplace_back(resolution, rates);
  v->FramerateValueListExt.emplace_back(resolution, rates);
  v->bFramerateExt = TRUE;
}

// Maps a resolution value to the bit-rate lists offered at it. Each entry points to a pair of
// names and values; null stands for a value that the model's resolution list lacks.
struct QualityByResolution {
  const char* const (*q[6])[2];  // resolution values 0..5
};

void SetQuality(CAMERA_VIDEO_PARAM* v, bool bitrateMode, int resolution, const QualityByResolution& table) {
  if (!bitrateMode) {
    SetLists(v->QualityNameList, v->QualityValueList, kQC);
    return;
  }
  // The number comes from the camera's page through atoi, so it is bounded before it indexes the
  // table. Outside 0 to 5, or at a null entry, both lists stay as they were.
  if (resolution < 0 || resolution > 5 || table.q[resolution] == nullptr) return;
  SetLists(v->QualityNameList, v->QualityValueList, *table.q[resolution]);
}

const IPCamInfoItem MakeInfoRow() {
  // Value-initialised first, so a handler this family does not set keeps its default instead of an
  // undefined value.
  IPCamInfoItem row{};
  row.enabled = TRUE;
  row.manufactor = LITE_MANUFACTORER_SAMSUNG5;
  row.autoDetectFunc = Samsung5AutoDetectModule;
  row.getVideoParamFunc = Samsung5GetVideoParam;
  row.setVideoParamFunc = Samsung5SetVideoParam;
  row.checkManufacturerFunc = Samsung5CheckManufacturer;
  row.getIOInfoFunc = Samsung5GetIOInfo;
  row.isSupportMDFunc = Samsung5IsSupportMD;
  row.supportedProtocolsFunc = Samsung5SupportedProtocols;
  row.getDefaultProtocolFunc = Samsung5GetDefaultProtocol;
  row.isProtocolEnabledFunc = Samsung5IsProtocolEnabled;
  row.getWebInterfaceUrlFunc = Samsung5GetWebInterfaceUrl;
  row.getCamNumInfoFunc = Samsung5GetCamNumInfo;
  row.isSupportDualStreaming = Samsung5IsSupportDualStreaming;
  row.getSubStreamParamFunc = Samsung5GetSubStreamParam;
  return row;
}

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_Samsung5ModelParam[sm_Samsung5ModelCount] = {
    Row("SNP-5200/H", 4, 2, "G.711", kG711, 1280, 1024, TRUE, 0x7D),
    Row("SNP-3430H", 8, 4, "G.711", kG711, 704, 576, FALSE, 0x7D),
    Row("SND-5080", 1, 1, "G.711", kG711, 1280, 1024, TRUE, 0),
    Row("SNB-1000", 1, 1, "N/A", 0, 640, 480, FALSE, 0),
    Row("SND-1010", 1, 1, "N/A", 0, 640, 480, FALSE, 0),
    Row("SNV-5080R", 1, 1, "G.711", kG711, 1280, 1024, TRUE, 0),
    Row("SNP-3120V", 2, 2, "G.711", kG711, 704, 576, FALSE, 0x7D),
    Row("SNB-5000", 1, 1, "G.711", kG711, 1280, 1024, TRUE, 0),
    Row("SNO-5080R", 1, 1, "N/A", kG711, 1280, 1024, TRUE, 0),
    Row("SPE-100", 1, 1, "G.711", kG711, 1280, 1024, TRUE, 0x7D),
};

// MakeInfoRow is not constexpr, so the row may be filled during dynamic initialisation. A static
// initialiser in another translation unit cannot rely on finding it filled.
const IPCamInfoItem kSamsung5InfoRow = MakeInfoRow();

LITE_MANUFACTURER Samsung5CheckManufacturer(LITE_BRAND brand, const char* model) {
  return kSamsung5Models.HasModel(brand, model) ? LITE_MANUFACTORER_SAMSUNG5 : LITE_MANUFACTORER_NONE;
}
int Samsung5GetCamNumInfo(const char* model) { return kSamsung5Models.CamNum(model); }
LITE_PROTOCOL Samsung5GetDefaultProtocol(const char* model) {
  // PrefixRow decides both here and in Samsung5IsProtocolEnabled, so a model that gets TCP as its
  // default also reports TCP as enabled.
  return kSamsung5Models.PrefixRow(model) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}
BOOL Samsung5IsProtocolEnabled(LITE_PROTOCOL protocol, const char* model) {
  return kSamsung5Models.PrefixRow(model) && protocol == LITE_PROTOCOL_TCP ? TRUE : FALSE;
}
int Samsung5SupportedProtocols(const char* model) {
  // The check above is handed in as a callback, so the rule for protocols stands in one place.
  return kSamsung5Models.Protocols(model, Samsung5IsProtocolEnabled);
}
BOOL Samsung5IsSupportMD(const char* model) { return kSamsung5Models.SupportMD(model); }
BOOL Samsung5GetIOInfo(const char* model, int& diNum, int& doNum) {
  return kSamsung5Models.IOInfo(model, diNum, doNum);
}
BOOL Samsung5GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  return kSamsung5Models.WebInterfaceUrl(param, url);
}
DUAL_STREAM_SUPPORT Samsung5IsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  // Null is tested first because the name is read from the record. A negative index from Exact
  // means that no row was found.
  if (param == nullptr || kSamsung5Models.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return kDUAL_STREAM_SUPPORT_CAMERA;
}
BOOL Samsung5GetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "0.1~10", "CIF~SXGA", "0.1~10", "CIF~SXGA");
}

BOOL Samsung5GetOptionsAsString(const char* text, const char* key, char* value, int valueSize) {
  // An empty key is refused because strstr would find it at the very start of the text.
  if (text == nullptr || key == nullptr || value == nullptr || valueSize <= 0 || key[0] == '\0') return FALSE;
  // Only the first occurrence counts, even inside a longer word: when no ':' follows it, the
  // search does not go on to a later one.
  const char* at = strstr(text, key);
  if (at == nullptr) return FALSE;
  at += strlen(key);
  at += strspn(at, " \r\n");
  if (*at != ':') return FALSE;
  ++at;
  // Blanks after the ':' stay in the value. With valueSize 32, "ModelName:SNP-5200" before a CR
  // has length 8 and gives "SNP-5200"; a text of 40 characters keeps 31, which leaves room for the
  // terminator.
  const size_t length = strcspn(at, "\r\n");
  const size_t kept = length < static_cast<size_t>(valueSize - 1) ? length : static_cast<size_t>(valueSize - 1);
  memcpy(value, at, kept);
  value[kept] = '\0';
  return TRUE;
}

BOOL Samsung5HttpGet(const char* host, long port, const char* user, const char* password, const char* path, char* body,
                     int bodySize, BOOL* socketFailed, DWORD recvMs) {
  // Cleared before the first return, so refused settings do not read as a failed connection.
  if (socketFailed != nullptr) *socketFailed = FALSE;
  CCamHttpClient client;
  if (!client.SetCamera(host, port, user, password)) return FALSE;
  // The reply goes to a scratch buffer and is copied only after status 200, so body keeps its
  // content on every failure. The copy takes all bodySize bytes, so a non-null body must be at
  // least that long.
  std::vector<char> scratch(static_cast<size_t>(bodySize), '\0');
  CSocketHelper sock;
  CamHttpCall call;
  call.path = path;
  const CamExchangeResult result =
      client.Call(sock, call, scratch.data(), bodySize, recvMs != 0 ? recvMs : CamTiming().detectMs);
  // Set for CAM_EX_NO_CONNECT alone: a status such as 401, or a failure after connecting, returns
  // FALSE with this flag FALSE too.
  if (socketFailed != nullptr) *socketFailed = result.error == CAM_EX_NO_CONNECT ? TRUE : FALSE;
  if (result.error != CAM_EX_OK || result.status != 200) return FALSE;
  if (body != nullptr) memcpy(body, scratch.data(), static_cast<size_t>(bodySize));
  return TRUE;
}

namespace {

// Checks the three texts before any request is made. When one is refused, *socketFailed is not
// written, so callers must initialise it themselves.
BOOL Get(const LITE_CONNECT_PARAM& p, const char* path, char* body, int size, BOOL* socketFailed = nullptr) {
  if (!IsSafeString(p.HostIP, LITE_HOST_SIZE, nullptr) || !IsSafeString(p.UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(p.Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  return Samsung5HttpGet(p.HostIP, p.Port, p.UserName, p.Password, path, body, size, socketFailed);
}

}  // namespace

BOOL Samsung5AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail) {
  if (param == nullptr) return FALSE;
  char reply[2048] = "";
  BOOL noConnect = FALSE;
  if (!Get(*param, kCapabilityPage, reply, sizeof(reply), &noConnect)) {
    // Written only on this path; once a reply has come, the caller's value stays as it was.
    bOpenSocketFail = noConnect;
    return FALSE;
  }
  char model[kValueSize] = "";
  if (!Samsung5GetOptionsAsString(reply, "ModelName", model, sizeof(model))) return FALSE;
  // The loop looks for the row's name inside the camera's, and "SNP-5200" does not contain
  // "SNP-5200/H". Without this step that camera would match no row.
  if (strcmp(model, "SNP-5200") == 0) snprintf(model, sizeof(model), "SNP-5200/H");
  for (const LITE_MODEL_PARAM& row : sm_Samsung5ModelParam) {
    // The first row contained in the name wins, so a name with a suffix, say "SND-5080X", becomes
    // "SND-5080". Without a match ModelName keeps its old text.
    if (strstr(model, row.Name) != nullptr) {
      snprintf(param->ModelName, sizeof(param->ModelName), "%s", row.Name);
      break;
    }
  }
  param->Brand = LITE_BRAND_SAMSUNG;
  param->Manufacturer = LITE_MANUFACTORER_SAMSUNG5;
  param->Protocol = LITE_PROTOCOL_TCP;
  return TRUE;
}

namespace {

// Reads key into value; a missing key fails with an assertion line.
bool Need(const char* page, const char* key, char* value, int line) {
  // The line argument only goes into the assertion text, where it tells the calls apart; nothing
  // depends on its value.
  if (Samsung5GetOptionsAsString(page, key, value, kValueSize)) return true;
  QV_ASSERT_FAILF("Samsung5 video page without %s (%d)", key, line);
  return false;
}

}  // namespace

// Kept as code, not a table: the keys follow the camera's standard and the stored format.
BOOL Samsung5GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  char page[4096] = "";
  char standard[kValueSize] = "";
  const BOOL capability = Get(*param, kCapabilityPage, page, sizeof(page));
  if (capability) Samsung5GetOptionsAsString(page, "Video.Format", standard, sizeof(standard));
  // The buffer is reused. Emptying it keeps the capability text from being searched for profile
  // keys when the video page cannot be read; Need then fails on the first key it is asked for.
  page[0] = '\0';
  const BOOL videoPage = Get(*param, kVideoPage, page, sizeof(page));

  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  if (!IPCamLoadVideoParamFromIni(param, video, &wanted)) {
    // The format has to be settled before the switch, as it decides whether the mp_, m4_ or h4_
    // keys are read.
    video->VideoFormatValue = COMPRESS_MPEG4;
    video->bEnableAudio = FALSE;
  }
  const char* model = param->ModelName;
  char resolution[kValueSize] = "", rate[kValueSize] = "", quality[kValueSize] = "", control[kValueSize] = "";
  bool haveControl = false;
  switch (video->VideoFormatValue) {
    case COMPRESS_MJPEG:
      if (!Need(page, "mp_resolution", resolution, 186) || !Need(page, "mp_frate", rate, 187) ||
          !Need(page, "mp_compression", quality, 188))
        return FALSE;
      break;
    case COMPRESS_MPEG4:
      if (!Need(page, "m4_resolution", resolution, 163) || !Need(page, "m4_frate", rate, 164) ||
          !Need(page, "m4_bit_control", control, 165))
        return FALSE;
      haveControl = true;
      // The rate control tells what the quality value is: under "1" a compression level is read,
      // otherwise a bit rate, whose key depends on the model. Samsung5SetVideoParam makes the same
      // choice when it writes.
      if (strcmp(control, "1") == 0) {
        if (!Need(page, "m4_compression", quality, 168)) return FALSE;
      } else if (OldBitrateKeys(model)) {
        if (!Need(page, "mpeg4_bitrate", quality, 176)) return FALSE;
      } else if (!Need(page, "m4_bitrate", quality, 180)) {
        return FALSE;
      }
      break;
    case COMPRESS_H264:
      if (!Need(page, "h4_resolution", resolution, 192) || !Need(page, "h4_frate", rate, 193) ||
          !Need(page, "h4_bit_control", control, 194))
        return FALSE;
      haveControl = true;
      if (strcmp(control, "1") == 0) {
        if (!Need(page, "h4_compression", quality, 197)) return FALSE;
      } else if (OldBitrateKeys(model)) {
        if (!Need(page, "h264_bitrate", quality, 205)) return FALSE;
      } else if (!Need(page, "h4_bitrate", quality, 209)) {
        return FALSE;
      }
      break;
    default: QV_ASSERT_FAILF("Samsung5 stream format %d (213)", static_cast<int>(video->VideoFormatValue)); break;
  }
  // Tested this late, it mainly catches a lost capability page: without a video page the known
  // formats have already failed in Need.
  if (!capability || !videoPage) return FALSE;

  // MJPEG reads no rate control. Its control text stays empty, which atoi turns into 0, so
  // haveControl is needed to keep MJPEG out of bit-rate mode.
  const bool bitrateMode = haveControl && atoi(control) == 0;
  const int current = atoi(resolution);
  const eCompressType format = video->VideoFormatValue;
  // Indexed by resolution value, not by list position. Value 5 is 1024x768 in kR6, so the last
  // entry is the high list again, while value 4, 320x240, takes the low one.
  static const QualityByResolution kSnd5080{{&kQH, &kQH, &kQM, &kQM, &kQL, &kQH}};
  static const QualityByResolution kMega{{&kQH2, &kQH2, &kQH2, &kQM, &kQM, &kQL}};
  static const QualityByResolution kVga{{&kQM, &kQL, nullptr, nullptr, nullptr, nullptr}};
  static const QualityByResolution kD1{{&kQM, &kQM, &kQL, &kQL, nullptr, nullptr}};
  // The branches compare whole names. A model that matches none keeps the option lists it came
  // with, while the current values below are still filled in.
  if (strcmp(model, "SND-5080") == 0) {
    SetLists(video->ResolutionNameList, video->ResolutionValueList, kR6);
    // MPEG-4 offers up to 25 fps at resolution value 0 (1280x1024) and up to 30 elsewhere, which
    // needs the per-resolution lists. The other formats have one list for all resolutions, ending
    // at 5 for MJPEG.
    if (format == COMPRESS_MPEG4) {
      AddRatePairs(video, "0", kF25);
    } else {
      SetRates(video, format == COMPRESS_MJPEG ? kF5 : kF30);
    }
    SetQuality(video, bitrateMode, current, kSnd5080);
  } else if (strcmp(model, "SNB-5000") == 0 || strcmp(model, "SNV-5080R") == 0 || strcmp(model, "SNO-5080R") == 0) {
    SetLists(video->ResolutionNameList, video->ResolutionValueList, kR6);
    AddRatePairs(video, "0", kF22);
    SetQuality(video, bitrateMode, current, kMega);
  } else if (strcmp(model, "SNB-1000") == 0 || strcmp(model, "SND-1010") == 0) {
    SetLists(video->ResolutionNameList, video->ResolutionValueList, kR2);
    SetRates(video, kF30);
    SetQuality(video, bitrateMode, current, kVga);
  } else if (strcmp(model, "SNP-3430H") == 0 || strcmp(model, "SNP-3120V") == 0 || strcmp(model, "SPE-100") == 0) {
    // Only SPE-100 follows the camera's standard: "PAL" gives it 704x576 and rates up to 25.
    // Another text, or a missing Video.Format, gives 704x480 and 30.
    const bool pal = strcmp(model, "SPE-100") == 0 && strcmp(standard, "PAL") == 0;
    SetLists(video->ResolutionNameList, video->ResolutionValueList, pal ? kRP : kRN);
    SetRates(video, pal ? kF25 : kF30);
    SetQuality(video, bitrateMode, current, kD1);
  } else if (strcmp(model, "SNP-5200/H") == 0) {
    SetLists(video->ResolutionNameList, video->ResolutionValueList, kR6);
    SetRates(video, kF30);
    SetQuality(video, bitrateMode, current, kMega);
  }
  video->VideoFormatList = 7;
  video->ResolutionValue = resolution;
  video->FramerateValue = rate;
  video->QualityValue = quality;
  // The key's presence on the page is enough; its value is not read.
  video->bHasAudio = strstr(page, "audio_input_gain") != nullptr ? TRUE : FALSE;
  return TRUE;
}

// Kept as code, not a table: the profile keys follow the camera's rate control, read first.
BOOL Samsung5SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  // Stays TRUE when none of the three flags is set, so a change of format alone needs no request
  // and depends only on the save.
  BOOL camera = TRUE;
  if (video->bResolutionChanged || video->bFramerateChanged || video->bQualityChanged) {
    camera = FALSE;
    QvString path;
    const char* model = param->ModelName;
    // All three values are sent whichever flag is set, so the caller must fill in the unchanged
    // ones too. The pointers refer to video's own strings, which must not change before the path
    // is built.
    const char* res = video->ResolutionValue.c_str();
    const char* rate = video->FramerateValue.c_str();
    const char* quality = video->QualityValue.c_str();
    // Builds the path for a format with rate control, after asking the camera which mode it is in.
    // For H.264 on SNB-1000 with control "0" and values 0, 30 and 2048, the path ends in
    // profile_no=2&h4_resolution=0&h4_frate=30&h264_bitrate=2048; with control "1" the last key
    // would be h4_compression. The path stays empty when the page or the control key is missing.
    auto profile = [&](const char* controlKey, int number, const char* prefix, const char* oldKey) -> bool {
      char page[4096] = "";
      char control[kValueSize] = "";
      if (!Get(*param, kVideoPage, page, sizeof(page)) ||
          !Samsung5GetOptionsAsString(page, controlKey, control, sizeof(control)))
        return false;
      const char* qualityKey = nullptr;
      QvString key;
      if (strcmp(control, "1") == 0) {
        key.Format("%scompression", prefix);
      } else if (OldBitrateKeys(model)) {
        key = oldKey;
      } else {
        key.Format("%sbitrate", prefix);
      }
      qualityKey = key.c_str();
      path.Format("/cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=%d&%sresolution=%s&%sfrate=%s&%s=%s",
                  number, prefix, res, prefix, rate, qualityKey, quality);
      return true;
    };
    bool ready = false;
    switch (video->VideoFormatValue) {
      case COMPRESS_MJPEG:
        // MJPEG knows only compression, so the path is built without first reading the camera's
        // rate control.
        path.Format(
            "/cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=1&mp_resolution=%s&mp_frate=%s"
            "&mp_compression=%s",
            res, rate, quality);
        ready = true;
        break;
      case COMPRESS_MPEG4: ready = profile("m4_bit_control", 3, "m4_", "mpeg4_bitrate"); break;
      case COMPRESS_H264: ready = profile("h4_bit_control", 2, "h4_", "h264_bitrate"); break;
      default: QV_ASSERT_FAILF("Samsung5 stream format %d (581)", static_cast<int>(video->VideoFormatValue)); break;
    }
    if (ready) {
      char reply[4096] = "";
      // Status 200 counts as success; the text of the reply is not examined.
      camera = Get(*param, path.c_str(), reply, sizeof(reply));
    }
  }
  CAMERA_PARAM_INI wanted{};
  wanted.VideoFormatInIni = TRUE;
  // The save runs whatever became of the request, and TRUE needs both to succeed.
  const BOOL saved = IPCamSaveVideoParamInIni(param, video, &wanted);
  return saved && camera ? TRUE : FALSE;
}
