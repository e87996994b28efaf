// IQeye encoder settings over the OID CGI, in the dialect of the model's
// series. Dual-codec models keep the format and resolution the user chose
// last in the per-camera settings file.
#include <cstdlib>
#include <cstring>
#include <string>
#include <iterator>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/IQeye/IQeyeIPCamInfo.h"
#include "base/HttpHelper.h"
#include "core/IPCamInfo.h"

namespace {

constexpr int kParamReplySize = 4096;
// Array types, passed by reference, so that sizeof in the helpers gives the full 4096 or 32 bytes
// and not the size of a pointer.
typedef char Reply[kParamReplySize];
typedef char Value[32];

// Names and values pair up by position, so both lists must keep the same length and order.
const char kQualityNames[] = "medium;high;fine;superfine";
const char kQualityValues[] = "0;1;2;3";
const char kH264Rates[] = "30;15;10;7.5;5";
// Must stay in descending order: IQeyeFindNearBitRate takes the first entry that does not exceed
// the camera's rate.
const char kBitRates[] = "12000;10000;8000;6000;5000;4000;3000;2500;2000;1500;1000;750;666;500;333;256";

// One OID exchange. Any status line counts: the camera answers its errors
// in the body, which then holds none of the asked values.
BOOL OidRequest(const LITE_CONNECT_PARAM& param, const char* path, Reply& reply) {
  CHttpHelper http;
  http.SetAddressPort(param.HostIP, static_cast<DWORD>(param.Port));
  http.SetUserPassword(param.UserName, param.Password);
  const DWORD wait = CamTiming().recvMs;
  http.SetRecvTimeout(wait);
  http.SetResponseTimeout(CamExchangeBoundMs(wait));
  int status = 0;
  return http.HttpOperationRead(path, reply, sizeof(reply), static_cast<int>(CamTiming().connectMs), status);
}

// Callers look at value only after true, since some of them pass an uninitialised buffer.
bool Oid(const char* reply, const char* key, Value& value) {
  return IQeyeGetOptionsAsString(reply, key, value, sizeof(value)) != FALSE;
}

// Compares as long before narrowing, so a huge number ends at the bound and is not cut to a wrong
// int: 45 within 1 to 30 gives 30, and 0 gives 1.
int Clamp(long n, int low, int high) { return n < low ? low : n > high ? high : static_cast<int>(n); }

// Both ends are included and the direction follows the arguments: Numbers(30, 1) gives
// "30;29;...;1". The exit test comes after the append, so equal ends give a single entry.
QvString Numbers(int from, int to) {
  QvString list;
  const int step = from <= to ? 1 : -1;
  for (int i = from;; i += step) {
    list += QvString().Format(i == from ? "%d" : ";%d", i);
    if (i == to) break;
  }
  return list;
}

// The inverse of WordOfQuality, with a case-sensitive match. XLOW and any word not listed both
// give "3".
const char* QualityOfWord(const char* word) {
  if (strcmp(word, "HIGH") == 0) return "0";
  if (strcmp(word, "MEDIUM") == 0) return "1";
  if (strcmp(word, "LOW") == 0) return "2";
  return "3";
}

// An empty or unknown quality value asks for the cameras' middle setting.
const char* WordOfQuality(const QvString& quality) {
  // The index is the quality value, so "2" gives LOW. A number outside 0 to 3, such as 7, falls
  // back to MEDIUM below.
  static const char* const kWords[] = {"HIGH", "MEDIUM", "LOW", "XLOW"};
  if (quality.empty()) return "MEDIUM";
  const long n = strtol(quality.c_str(), nullptr, 10);
  return n >= 0 && n <= 3 ? kWords[n] : "MEDIUM";
}

void QualityLists(CAMERA_VIDEO_PARAM* video) {
  video->QualityNameList = kQualityNames;
  video->QualityValueList = kQualityValues;
}

// Quality word and MJPEG frame rate, each only when the reply holds it.
void MjpegValues(const char* reply, CAMERA_VIDEO_PARAM* video) {
  Value value;
  if (Oid(reply, "1.2.10=", value)) video->QualityValue = QualityOfWord(value);
  if (Oid(reply, "1.2.31=", value)) {
    // strtol stops at the decimal point, so "15.00" gives 15; the result is then held within the 1
    // to 30 of the offered list.
    video->FramerateValue = QvString().Format("%d", Clamp(strtol(value, nullptr, 10), 1, 30));
  }
}

// The first flag selects the format and the second the resolution; IQeyeSetVideoParam sets only
// the first when it looks up the stored format.
CAMERA_PARAM_INI FormatAndResolution() { return CAMERA_PARAM_INI{TRUE, TRUE, FALSE, FALSE, FALSE}; }

// Fills in an old-series camera's settings from one reply. It succeeds even when the reply holds
// none of the values: the resolution, rate and quality then keep what the caller passed in.
bool GetOld(const LITE_CONNECT_PARAM& param, const char* reply, CAMERA_VIDEO_PARAM* video) {
  Value value;
  video->ResolutionNameList = "FULL;HALF;QUARTER";
  video->ResolutionValueList = "0;1;2";
  if (Oid(reply, "1.2.2=", value)) {
    const long n = strtol(value, nullptr, 10);
    // The camera reports a reduction factor and the list holds its exponent: 1, 2 and 4 become
    // "0", "1" and "2", matching the 1 << resolution that IQeyeSetVideoParam sends. Any other
    // number also reads as "2".
    video->ResolutionValue = n == 1 ? "0" : n == 2 ? "1" : "2";
  }
  video->FramerateNameList = Numbers(1, 30);
  video->FramerateValueList = video->FramerateNameList;
  QualityLists(video);
  MjpegValues(reply, video);
  video->VideoFormatValue = COMPRESS_MJPEG;
  // The one old model that is offered both codecs. Format list 5 is used where both can be chosen,
  // 1 for MJPEG alone and 4 for H.264 alone.
  if (strcmp(param.ModelName, "IQA25S") == 0) {
    video->VideoFormatList = 5;
    if (Oid(reply, "1.17.7.1=", value) && strcmp(value, "Enabled") == 0) {
      video->VideoFormatValue = COMPRESS_H264;
      // Replaces the MJPEG rate that MjpegValues stored above; without this value in the reply,
      // that rate stays.
      if (Oid(reply, "1.17.2.4=", value)) {
        video->FramerateValue = QvString().Format("%d", Clamp(strtol(value, nullptr, 10), 1, 30));
      }
    }
  } else {
    video->VideoFormatList = 1;
  }
  video->bHasAudio = FALSE;
  video->bEnableAudio = FALSE;
  return true;
}

// The resolution of a newer-series camera in MJPEG; false for a mode word
// the tables do not know.
bool MjpegResolution(const LITE_CONNECT_PARAM& param, const IQeye_MODEL_PARAM& row, const char* reply,
                     CAMERA_VIDEO_PARAM* video) {
  const bool dual = IQeyeIsDualCodec(row);
  Value mode;
  const bool hasMode = Oid(reply, "1.17.2.6=", mode);
  // A mode the MJPEG stream cannot use is switched once; the camera needs
  // the settle time before it answers for the new mode.
  auto switchTo = [&param](const char* path) {
    // Because of this, reading the settings can change the camera's mode, and the read then blocks
    // for the whole settle time.
    Reply ignored = "";
    OidRequest(param, path, ignored);
    CamSleepMs(CamTiming().encoderSettleMs);
  };
  switch (row.Series) {
    case Series_IQeye_Basic_HD480:
      video->ResolutionNameList = dual ? "720x480;352x240" : "720x480";
      video->ResolutionValueList = dual ? "1;0" : "0";
      // The lists are already filled, so a single-codec model or a reply without a mode word still
      // succeeds, with ResolutionValue left as it was.
      if (!dual || !hasMode) return true;
      // These values must match what IQeyeSetVideoParam sends in MJPEG: "1" (720x480) is mode9 and
      // "0" (352x240) is mode11. For mode10 the camera is moved to mode9, and "1" is reported.
      if (strcmp(mode, "mode9") == 0) {
        video->ResolutionValue = "1";
      } else if (strcmp(mode, "mode10") == 0) {
        switchTo("/set.oid?OidSB1.17.2.6=mode9");
        video->ResolutionValue = "1";
      } else if (strcmp(mode, "mode11") == 0) {
        video->ResolutionValue = "0";
      } else {
        return false;
      }
      return true;
    case Series_IQeye_Basic_HD720:
      video->ResolutionNameList = dual ? "1280x720;720x480" : "1280x720";
      video->ResolutionValueList = dual ? "1;0" : "0";
      if (!dual || !hasMode) return true;
      // The same scheme as for HD480: "1" (1280x720) is mode2 and "0" (720x480) is mode6, while
      // mode3 is moved to mode6.
      if (strcmp(mode, "mode2") == 0) {
        video->ResolutionValue = "1";
      } else if (strcmp(mode, "mode3") == 0) {
        switchTo("/set.oid?OidSB1.17.2.6=mode6");
        video->ResolutionValue = "0";
      } else if (strcmp(mode, "mode6") == 0) {
        video->ResolutionValue = "0";
      } else {
        return false;
      }
      return true;
    // This series and the next offer one fixed size, so the mode word is not consulted and
    // ResolutionValue is not set.
    case Series_IQeye_Basic_1p3MP:
      video->ResolutionNameList = "1280x1024";
      video->ResolutionValueList = "0";
      return true;
    case Series_IQeye_Basic_2MP:
      video->ResolutionNameList = "1600x1200";
      video->ResolutionValueList = "0";
      return true;
    case Series_IQeye_Pro_HD1080: return true;
    default: return false;
  }
}

// The resolution of a newer-series camera in H.264; false for a series or
// mode word the tables do not know.
bool H264Resolution(const IQeye_MODEL_PARAM& row, const char* reply, const QvString& saved, CAMERA_VIDEO_PARAM* video) {
  // For the modes with a null table value, the stored choice decides what is shown. An HD480
  // camera in mode10 reports "0" if "0" was saved, and "1" for any other saved text, an empty one
  // included.
  const char* keepLow = saved == "0" ? "0" : "1";
  struct Mode {
    const char* word;
    const char* value;  // null: keepLow
  };
  static const Mode kHd480[] = {{"mode9", "1"}, {"mode10", nullptr}, {"mode11", "1"}};
  static const Mode kHd720[] = {{"mode2", "1"}, {"mode3", nullptr}, {"mode6", "1"}};
  static const Mode kHd1080[] = {{"mode1", "2"}, {"mode2", "1"}, {"mode4", "1"}, {"mode6", "1"}, {"mode3", nullptr}};
  const Mode* first = nullptr;
  const Mode* last = nullptr;
  // Picks the lists and the mode table together; first and last must be set in every case that
  // goes on, as the search below walks between them.
  switch (row.Series) {
    case Series_IQeye_Basic_HD480:
      video->ResolutionNameList = "720x480;352x240";
      video->ResolutionValueList = "1;0";
      first = std::begin(kHd480);
      last = std::end(kHd480);
      break;
    case Series_IQeye_Basic_HD720:
      video->ResolutionNameList = "1280x720;720x480";
      video->ResolutionValueList = "1;0";
      first = std::begin(kHd720);
      last = std::end(kHd720);
      break;
    case Series_IQeye_Pro_HD1080:
      video->ResolutionNameList = "1920x1080;1280x720;720x480";
      video->ResolutionValueList = "2;1;0";
      first = std::begin(kHd1080);
      last = std::end(kHd1080);
      break;
    default: return false;
  }
  Value mode;
  // Without a mode word the lists stand and ResolutionValue is left alone. Only a word that is
  // present but not in the table is a failure.
  if (!Oid(reply, "1.17.2.6=", mode)) return true;
  for (const Mode* m = first; m != last; ++m) {
    if (strcmp(mode, m->word) == 0) {
      video->ResolutionValue = m->value != nullptr ? m->value : keepLow;
      return true;
    }
  }
  return false;
}

}  // namespace

// Chooses the first entry that is not above the target, which is the nearest lower rate only if
// the list descends. From kBitRates, 1800 gives "1500" and 20000 gives "12000". A null or
// non-numeric target counts as 0.
void IQeyeFindNearBitRate(QvString& value, const QvString& list, const char* target) {
  const long wanted = strtol(target != nullptr ? target : "", nullptr, 10);
  std::string entry;
  for (char c : std::string(list.c_str())) {
    if (c != ';') {
      entry += c;
      continue;
    }
    if (wanted >= strtol(entry.c_str(), nullptr, 10)) {
      value = entry.c_str();
      return;
    }
    entry.clear();
  }
  // The last entry has no ';' after it and is never compared; it is the fallback for a target
  // below all the others, so 100 gives "256". An empty list gives an empty value.
  value = entry.c_str();
}

// Kept as code, not a table: the pages and values follow the series and, on dual-codec models, the stored format.
BOOL IQeyeGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  const IQeye_MODEL_PARAM* row = kIQeyeModels.At(IQeyeGetCamIndex(param->ModelName));
  if (row == nullptr) return FALSE;
  const bool dual = IQeyeIsDualCodec(*row);
  CAMERA_VIDEO_PARAM saved;
  if (dual) {
    CAMERA_PARAM_INI flags = FormatAndResolution();
    if (!IPCamLoadVideoParamFromIni(param, &saved, &flags)) {
      // With nothing stored yet, the protocol decides which codec a dual-codec model starts with.
      saved.VideoFormatValue = param->Protocol == LITE_PROTOCOL_HTTP ? COMPRESS_MJPEG : COMPRESS_H264;
      saved.ResolutionValue = "0";
    }
    video->VideoFormatValue = saved.VideoFormatValue;
  }

  const bool old = row->Series == Series_IQeye_Old;
  Reply reply = "";
  if (!OidRequest(*param,
                  old ? "/get.oid?1.2.2&1.2.10&1.2.31&1.17.7.1&1.17.1.1&1.17.2.4"
                      : "/get.oid?1.2.2&1.2.10&1.2.31&1.9.5&1.17.2.2&1.17.2.4&1.17.2.6",
                  reply)) {
    // Only a failed exchange ends here. A reply without the asked values goes on, and the fields
    // they would fill keep their contents.
    return FALSE;
  }
  // Old models leave before the save at the end, so this function stores nothing for them.
  if (old) return GetOld(*param, reply, video) ? TRUE : FALSE;

  // Over HTTP a dual-codec model follows the stored format and the others use MJPEG. Any other
  // protocol means H.264, whatever is stored.
  if (param->Protocol == LITE_PROTOCOL_HTTP) {
    video->VideoFormatList = dual ? 5 : 1;
    video->VideoFormatValue = dual ? saved.VideoFormatValue : COMPRESS_MJPEG;
  } else {
    video->VideoFormatList = 4;
    video->VideoFormatValue = COMPRESS_H264;
  }
  Value value;
  if (video->VideoFormatValue == COMPRESS_MJPEG) {
    video->FramerateNameList = Numbers(30, 1);
    video->FramerateValueList = video->FramerateNameList;
    QualityLists(video);
    if (!MjpegResolution(*param, *row, reply, video)) return FALSE;
    MjpegValues(reply, video);
  } else if (video->VideoFormatValue == COMPRESS_H264) {
    if (!H264Resolution(*row, reply, saved.ResolutionValue, video)) return FALSE;
    video->FramerateNameList = kH264Rates;
    video->FramerateValueList = kH264Rates;
    // Taken over as the camera's text, neither clamped nor matched to the list, unlike the MJPEG
    // rate.
    if (Oid(reply, "1.17.2.4=", value)) video->FramerateValue = value;
    video->QualityNameList = kBitRates;
    video->QualityValueList = kBitRates;
    // In H.264 the quality fields carry a bit rate and not the 0 to 3 of MJPEG; IQeyeSetVideoParam
    // sends that text back under the same number.
    if (Oid(reply, "1.17.2.2=", value)) IQeyeFindNearBitRate(video->QualityValue, video->QualityValueList, value);
    // Any word except "disabled" counts as audio on; IQeyeSetVideoParam has to keep that word when
    // it writes.
    if (Oid(reply, "1.9.5=", value)) video->bEnableAudio = strcmp(value, "disabled") != 0;
    video->bHasAudio = TRUE;
  } else {
    return FALSE;
  }
  // Stores what was just read, for single-codec models as well; a failed save makes the whole read
  // fail.
  CAMERA_PARAM_INI flags = FormatAndResolution();
  return IPCamSaveVideoParamInIni(param, video, &flags);
}

// Kept as code, not a table: the orders follow the series and, on dual-codec models, the stored format.
BOOL IQeyeSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr) return FALSE;
  const IQeye_MODEL_PARAM* row = kIQeyeModels.At(IQeyeGetCamIndex(param->ModelName));
  if (row == nullptr) return FALSE;
  const bool dual = IQeyeIsDualCodec(*row);
  // Stays COMPRESS_NONE when nothing is stored. That differs from both codecs, so the first write
  // to a dual-codec model takes the codec-change branch below.
  eCompressType savedFormat = COMPRESS_NONE;
  if (dual) {
    CAMERA_VIDEO_PARAM saved;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    if (IPCamLoadVideoParamFromIni(param, &saved, &flags)) savedFormat = saved.VideoFormatValue;
  }
  // Empty text parses as 0, a valid choice, so the branches below also test for an empty
  // ResolutionValue before they trust this number.
  const long resolution = strtol(video->ResolutionValue.c_str(), nullptr, 10);
  const bool hasRate = !video->FramerateValue.empty();
  const int rate = hasRate ? static_cast<int>(strtol(video->FramerateValue.c_str(), nullptr, 10)) : 15;
  const char* word = WordOfQuality(video->QualityValue);
  Reply reply = "";
  QvString path;

  // The old series takes a reduction factor, so "0", "1" and "2" are sent as 1, 2 and 4.
  if (row->Series == Series_IQeye_Old) {
    // Only the listed resolutions shift; anything else asks for no downsampling change.
    const int downsampling =
        !video->ResolutionValue.empty() && resolution >= 0 && resolution <= 2 ? 1 << resolution : 0;
    // A given frame rate selects the short request, which leaves the codec alone. The two longer
    // ones switch the codec of an IQA25S and are reached only without a rate, so they send 15.
    if (hasRate || strcmp(param->ModelName, "IQA25S") != 0) {
      path.Format("/set.oid?OidTR1.2.2=%d&OidSB1.2.10=%s&OidTB1.2.31=%d.00", downsampling, word, rate);
    } else if (video->VideoFormatValue == COMPRESS_H264) {
      path.Format("/set.oid?OidTR1.2.2=%d&OidSB1.2.10=%s&OidTB1.17.2.4=%d.00&OidTB1.17.1.1=%s&OidTB1.17.7.1=%s",
                  downsampling, word, rate, video->bEnableAudio ? "Enabled" : "Disabled", "Enabled");
    } else {
      path.Format("/set.oid?OidTR1.2.2=%d&OidSB1.2.10=%s&OidTB1.2.31=%d.00&OidTB1.17.1.1=%s&OidTB1.17.7.1=%s",
                  downsampling, word, rate, "", "Disabled");
    }
    return OidRequest(*param, path.c_str(), reply);
  }
  // Relies on the order of the series enum: a series placed outside this span is refused.
  if (row->Series < Series_IQeye_Basic_HD480 || row->Series > Series_IQeye_Pro_HD1080) return FALSE;

  // On a change of codec only a fixed starting set is sent, and the caller's rate, quality and
  // resolution are not. They take effect on a later write, once the stored format matches.
  if (dual && video->VideoFormatValue != savedFormat) {
    if (video->VideoFormatValue == COMPRESS_H264) {
      // Saved below, so that the next read in H.264 shows "0" for the modes where H264Resolution
      // goes by the stored value.
      video->ResolutionValue = "0";
      path = "/set.oid?OidSB1.17.2.4=15&OidTB1.17.2.2=2000&OidSB1.17.2.15=1";
    } else if (video->VideoFormatValue == COMPRESS_MJPEG) {
      // Starts in a mode that MjpegResolution accepts as it is, so the next read need not switch
      // the camera again.
      if (row->Series == Series_IQeye_Basic_HD720) {
        path = "/set.oid?OidSB1.17.2.6=mode6&OidSB1.2.10=MEDIUM&OidTB1.2.31=15";
      } else if (row->Series == Series_IQeye_Basic_HD480) {
        path = "/set.oid?OidSB1.17.2.6=mode9&OidSB1.2.10=MEDIUM&OidTB1.2.31=15";
      } else {
        path = "/set.oid?OidSB1.2.10=MEDIUM&OidTB1.2.31=15";
      }
    } else {
      return FALSE;
    }
  } else if (video->VideoFormatValue == COMPRESS_H264) {
    // The camera's present audio word is fetched first so that it can be sent back unchanged
    // below. If it cannot be read it counts as "disabled".
    Reply audio = "";
    Value cameraWord = "disabled";
    if (!OidRequest(*param, "/get.oid?1.9.5", audio) || !Oid(audio, "1.9.5=", cameraWord)) {
      strcpy(cameraWord, "disabled");
    }
    const char* mode = nullptr;
    const bool known = !video->ResolutionValue.empty() && (resolution == 0 || resolution == 1 || resolution == 2);
    if (known && row->Series == Series_IQeye_Basic_HD720 && resolution < 2) {
      mode = resolution == 0 ? "mode3" : "mode2";
    } else if (known && row->Series == Series_IQeye_Basic_HD480 && resolution < 2) {
      mode = resolution == 0 ? "mode10" : "mode9";
    } else if (known && row->Series == Series_IQeye_Pro_HD1080) {
      mode = resolution == 0 ? "mode3" : "mode1";
    }
    // No set request goes out for a resolution or series without a mode; the fixed-size series
    // therefore cannot be written in H.264.
    if (mode == nullptr) return FALSE;
    QvString audioWord;
    if (row->Series == Series_IQeye_Pro_HD1080) {
      audioWord = video->bEnableAudio ? "enabled" : "disabled";
    } else if (!video->bEnableAudio) {
      audioWord = "disabled";
    } else {
      // Turning audio on keeps the word the camera already uses, and picks "internal" only if
      // audio was off. Sending "internal" every time would override another source.
      audioWord = strcmp(cameraWord, "disabled") == 0 ? "internal" : cameraWord;
    }
    // Rate and bit rate go out as the caller's text, since "7.5" would lose its fraction as an
    // int. They are percent-encoded because a raw '&' would start another parameter.
    path.Format("/set.oid?OidSB1.17.2.6=%s&OidSB1.17.2.4=%s&OidTB1.17.2.2=%s&OidSB1.9.5=%s&OidSB1.17.2.15=1", mode,
                CamPercentEncode(video->FramerateValue.c_str(), "._-").c_str(),
                CamPercentEncode(video->QualityValue.c_str(), "._-").c_str(),
                CamPercentEncode(audioWord.c_str(), "._-").c_str());
  } else if (video->VideoFormatValue == COMPRESS_MJPEG) {
    if (dual) {
      const char* mode = nullptr;
      const bool known = !video->ResolutionValue.empty() && (resolution == 0 || resolution == 1);
      // The counterpart of MjpegResolution: a pair changed here must be changed there too, or a
      // read will show another size than the one written.
      if (known && row->Series == Series_IQeye_Basic_HD480) mode = resolution == 0 ? "mode11" : "mode9";
      if (known && row->Series == Series_IQeye_Basic_HD720) mode = resolution == 0 ? "mode6" : "mode2";
      // No mode for another resolution: nothing is sent.
      if (mode == nullptr) return FALSE;
      path.Format("/set.oid?OidSB1.17.2.6=%s&OidSB1.2.10=%s&OidTB1.2.31=%d&OidSB1.17.2.4=30", mode, word, rate);
    } else {
      // A single-codec model has no resolution to choose in MJPEG, so only quality and rate are
      // sent.
      path.Format("/set.oid?OidSB1.2.10=%s&OidTB1.2.31=%d", word, rate);
    }
  } else {
    return FALSE;
  }
  const BOOL sent = OidRequest(*param, path.c_str(), reply);
  if (!dual) return sent;
  // The next read takes its codec branch from this stored format, and the next write compares
  // against it.
  CAMERA_PARAM_INI flags = FormatAndResolution();
  return IPCamSaveVideoParamInIni(param, video, &flags);
}
