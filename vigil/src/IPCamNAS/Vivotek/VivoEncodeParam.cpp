// The current resolution, quality and frame rate of a camera, in the CGI
// dialect of its series.
#include <cstring>
#include <memory>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoEncoderQuery.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "base/QvString_linux.h"
#include "base/utils_text.h"

namespace {

int Map2000Size(int s) {
  static const int kMap[] = {5, 3, 1, 4, 2};
  return s >= 0 && s <= 4 ? kMap[s] : 3;
}

int Map2403Size(int s) {
  static const int kMap[] = {1, 3, 5, 2, 4};
  return s >= 1 && s <= 5 ? kMap[s - 1] : 3;
}

int Map7000Resolution(const char* text) {
  if (strcmp(text, "176x144") == 0) return 2;
  if (strcmp(text, "320x240") == 0) return 3;
  if (strcmp(text, "640x480") == 0) return 4;
  return 1;  // "160x120" and anything else
}

// The 1-based entry whose first 8 characters equal the text's; the last
// match wins; start when none does.
int MatchResolution(const char* text, int count, VivoResolution* list, int start) {
  int resolution = start;
  for (int i = 0; i < count; ++i) {
    if (strncmp(list[i], text, 8) == 0) resolution = i + 1;
  }
  return resolution;
}

}  // namespace

BOOL vivoGetVideoEncodeParam(int modelIndex, VIVO_SERIES modelSeries, int& resolution, const char* sRateControlMode,
                             unsigned long& quality, int& framerate, eCompressType compressType, int iResolutionCount,
                             VivoResolution* Resolution7000V2, const VivoCameraAddress& a, long Channel) {
  if (!IsSafeString(a.HostIP, a.sizeHostIP, nullptr) || !IsSafeString(a.UserName, a.sizeUserName, nullptr) ||
      !IsSafeString(a.Password, a.sizePassword, nullptr) || !vivoIsValidSeries(modelSeries)) {
    return FALSE;
  }
  CVivoHttpHelper http;
  http.SetAddressPort(a.HostIP, static_cast<DWORD>(a.Port));
  http.SetUserPassword(a.UserName, a.Password);
  const int kReplySize = 8192;
  std::unique_ptr<char[]> reply(new char[kReplySize]());
  const int connectMs = static_cast<int>(CamTiming().connectMs);
  const long c = Channel - 1;
  const bool cbr = sRateControlMode != nullptr && strcmp(sRateControlMode, "cbr") == 0;
  QvString cmd;
  int size = 0;

  switch (modelSeries) {
    case Series_2000:
    case Series_3000:
      if (!http.HttpOperation("/cgi-bin/admin/configfile.cgi", reply.get(), kReplySize, FALSE, connectMs)) return FALSE;
      if (vivoGetOptionAsInt(reply.get(), modelSeries == Series_2000 ? "<default size>" : "<video size>", size)) {
        resolution = modelSeries == Series_2000 ? Map2000Size(size) : size;
      }
      vivoGetOptionAsDWORD(reply.get(), "<video quality>", quality);
      vivoGetOptionAsInt(reply.get(), "<frame rate>", framerate);
      break;
    case Series_6000:
      if (!http.HttpOperation("/cgi-bin/admin/getparam.cgi?Video_size&Video_quant&Video_bitrate&Video_maxframe",
                              reply.get(), kReplySize, FALSE, connectMs)) {
        return FALSE;
      }
      vivoGetOptionAsInt(reply.get(), "Video_size", resolution);
      vivoGetOptionAsDWORD(reply.get(), cbr ? "Video_bitrate" : "Video_quant", quality);
      vivoGetOptionAsInt(reply.get(), "Video_maxframe", framerate);
      break;
    case Series_7000: {
      if (!http.HttpOperation("/cgi-bin/admin/getparam.cgi?Video_resolution&Video_quant&Video_maxframe", reply.get(),
                              kReplySize, FALSE, connectMs)) {
        return FALSE;
      }
      vivoGetOptionAsDWORD(reply.get(), "Video_quant", quality);
      vivoGetOptionAsInt(reply.get(), "Video_maxframe", framerate);
      char text[16] = "";
      vivoGetOptionAsString(reply.get(), "Video_resolution", text, sizeof(text), TRUE);
      resolution = Map7000Resolution(text);
      break;
    }
    case Series_2403: {
      cmd.Format("/cgi-bin/admin/getparam.cgi?Video_size_%ld&Video_quality_%ld&Video_maxframe_%ld", c, c, c);
      if (!http.HttpOperation(cmd, reply.get(), kReplySize, FALSE, connectMs)) return FALSE;
      QvString name;
      if (vivoGetOptionAsInt(reply.get(), name.Format("Video_size_%ld", c), size)) resolution = Map2403Size(size);
      vivoGetOptionAsDWORD(reply.get(), name.Format("Video_quality_%ld", c), quality);
      vivoGetOptionAsInt(reply.get(), name.Format("Video_maxframe_%ld", c), framerate);
      break;
    }
    default: {
      const char* codec = vivoCodecText(compressType);
      if (codec == nullptr) codec = "mjpeg";
      const int s = vivoModelContains(modelIndex, "IP8133") || vivoModelContains(modelIndex, "IP8352") ? 2 : 0;
      const char* value = cbr ? "bitrate" : "quant";
      cmd.Format(
          "/cgi-bin/admin/getparam.cgi?videoin_c%ld_s%d_resolution&videoin_c%ld_s%d_%s_%s"
          "&videoin_c%ld_s%d_%s_maxframe",
          c, s, c, s, codec, value, c, s, codec);
      if (!http.HttpOperation(cmd, reply.get(), kReplySize, FALSE, connectMs)) return FALSE;
      QvString name;
      vivoGetOptionAsDWORD(reply.get(), name.Format("videoin_c%ld_s%d_%s_%s", c, s, codec, value), quality);
      vivoGetOptionAsInt(reply.get(), name.Format("videoin_c%ld_s%d_%s_maxframe", c, s, codec), framerate);
      QvString resName;
      resName.Format("videoin_c%ld_s%d_resolution", c, s);
      char text[16] = "";
      vivoGetOptionAsString(reply.get(), resName, text, sizeof(text), TRUE);
      bool widescreen = vivoModelIsOneOf(modelIndex, {"FD8134", "IP8332", "IP8133"});
      resolution = MatchResolution(text, iResolutionCount, Resolution7000V2, widescreen ? -1 : 1);
      if (resolution != -1) break;
      // These cameras may run a resolution missing from their list; they are
      // set to one that is there, then read again once they have settled.
      if (vivoModelIsOneOf(modelIndex, {"FD8134", "IP8332", "FD8133"})) {
        cmd = "/cgi-bin/admin/setparam.cgi?&videoin_c0_s0_resolution=640x400&roi_c0_s0_size=1280x800";
      } else {
        cmd.Format("/cgi-bin/admin/setparam.cgi?&videoin_c0_s%d_resolution=640x400&roi_c0_s%d_size=1280x800", 2, 2);
      }
      http.HttpOperation(cmd, nullptr, 0, FALSE, static_cast<int>(CamTiming().longOrderMs));
      CamSleepMs(CamTiming().resolutionSettleMs);
      cmd.Format("/cgi-bin/admin/getparam.cgi?videoin_c%ld_s%d_resolution", c, s);
      if (http.HttpOperation(cmd, reply.get(), kReplySize, FALSE, connectMs)) {
        text[0] = '\0';
        vivoGetOptionAsString(reply.get(), resName, text, sizeof(text), TRUE);
        resolution = MatchResolution(text, iResolutionCount, Resolution7000V2, -1);
      }
      break;
    }
  }
  http.Close();
  return TRUE;
}
