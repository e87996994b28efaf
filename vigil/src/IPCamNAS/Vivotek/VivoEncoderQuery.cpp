#include "IPCamNAS/Vivotek/VivoEncoderQuery.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "base/QvAssert.h"
#include "base/QvString_linux.h"
#include "base/utils_text.h"

namespace {

// One call's connection to the camera: the address checked once, every
// request a GET on a new connection into the caller's buffer.
class CVivoQuery {
 public:
  explicit CVivoQuery(const VivoCameraAddress& a)
      : m_valid(IsSafeString(a.HostIP, a.sizeHostIP, nullptr) && IsSafeString(a.UserName, a.sizeUserName, nullptr) &&
                IsSafeString(a.Password, a.sizePassword, nullptr)) {
    if (!m_valid) return;
    m_http.SetAddressPort(a.HostIP, static_cast<DWORD>(a.Port));
    m_http.SetUserPassword(a.UserName, a.Password);
  }
  ~CVivoQuery() { m_http.Close(); }
  bool Valid() const { return m_valid; }
  void SlowReceives() { m_http.SetRecvTimeout(CamTiming().longRecvMs); }
  BOOL Get(const char* command, char* buf, int size, DWORD connectMs = CamTiming().connectMs) {
    return m_http.HttpOperation(command, buf, size, FALSE, static_cast<int>(connectMs));
  }

 private:
  bool m_valid;
  CVivoHttpHelper m_http;
};

// A zeroed reply buffer of the given size.
struct Reply {
  explicit Reply(int n) : size(n), data(new char[static_cast<size_t>(n)]()) {}
  int size;
  std::unique_ptr<char[]> data;
  char* get() { return data.get(); }
};

void Lower(char* text) {
  for (; *text != '\0'; ++text) *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

// The codec of a codec text; the assertion path of the readers otherwise.
BOOL CodecFromText(const char* reply, const char* name, eCompressType& compressType) {
  char codec[16];
  if (!vivoGetOptionAsString(reply, name, codec, sizeof(codec), TRUE)) return FALSE;
  if (strcmp(codec, "mjpeg") == 0) {
    compressType = COMPRESS_MJPEG;
  } else if (strcmp(codec, "mpeg4") == 0) {
    compressType = COMPRESS_MPEG4;
  } else if (strcmp(codec, "h264") == 0) {
    compressType = COMPRESS_H264;
  } else {
    QV_ASSERT_FAILF("VivoIPCamInfo: codec %s", codec);
    compressType = COMPRESS_MPEG4;
    return FALSE;
  }
  return TRUE;
}

// modulation from a standard text: 1 when it equals fiftyHz.
bool ReadStandard(const char* reply, const char* name, const char* fiftyHz, int& modulation) {
  char value[32];
  if (!vivoGetOptionAsString(reply, name, value, sizeof(value), TRUE)) return false;
  modulation = strcmp(value, fiftyHz) == 0 ? 1 : 0;
  return true;
}

}  // namespace

VivoCameraAddress vivoAddressOf(const LITE_CONNECT_PARAM* p) {
  return {p->HostIP, LITE_HOST_SIZE, p->Port, p->UserName, LITE_USER_SIZE, p->Password, LITE_PASSWORD_SIZE};
}

const char* vivoCodecText(eCompressType codec) {
  switch (codec) {
    case COMPRESS_MJPEG: return "mjpeg";
    case COMPRESS_MPEG4: return "mpeg4";
    case COMPRESS_H264: return "h264";
    default: return nullptr;
  }
}

BOOL vivoGet3000FlipMirrorValue(char* Flip, int sizeFlip, char* Mirror, int sizeMirror, const VivoCameraAddress& a) {
  CVivoQuery q(a);
  if (!q.Valid() || sizeFlip < 1 || sizeMirror < 1) return FALSE;
  Flip[0] = Mirror[0] = '\0';
  Reply reply(8192);
  q.Get("/cgi-bin/admin/configfile.cgi", reply.get(), reply.size);
  if (!vivoGetOptionAsString(reply.get(), "<flip>", Flip, sizeFlip, TRUE) ||
      !vivoGetOptionAsString(reply.get(), "<mirror>", Mirror, sizeMirror, TRUE)) {
    return FALSE;
  }
  Lower(Flip);
  Lower(Mirror);
  return TRUE;
}

BOOL vivoGet2000FlipValue(char* Flip, int sizeFlip, const VivoCameraAddress& a) {
  CVivoQuery q(a);
  if (!q.Valid() || sizeFlip < 1) return FALSE;
  Flip[0] = '\0';
  Reply reply(8192);
  q.Get("/cgi-bin/admin/configfile.cgi", reply.get(), reply.size);
  if (!vivoGetOptionAsString(reply.get(), "<vertical flip>", Flip, sizeFlip, TRUE)) return FALSE;
  Lower(Flip);
  return TRUE;
}

BOOL vivoGetAudioCapability(int modelIndex, VIVO_SERIES modelSeries, BOOL& bHasAudio, BOOL& bEnableAudio,
                            const VivoCameraAddress& a, long Channel, LITE_PROTOCOL Protocol) {
  CVivoQuery q(a);
  if (!q.Valid() || !vivoIsValidSeries(modelSeries)) return FALSE;
  Reply reply(8192);
  int mode = 0;
  switch (modelSeries) {
    case Series_2000:
    case Series_2403:
      bHasAudio = FALSE;
      bEnableAudio = FALSE;
      return TRUE;
    case Series_3000: {
      // This series carries its audio only over its own TCP and UDP streams.
      bHasAudio = FALSE;
      bEnableAudio = Protocol == LITE_PROTOCOL_TCP || Protocol == LITE_PROTOCOL_UDP;
      if (!bEnableAudio || !q.Get("/cgi-bin/admin/configfile.cgi", reply.get(), reply.size)) return TRUE;
      char section[128], mute[128];
      bEnableAudio = FALSE;
      if (vivoGetOptionAsString(reply.get(), "[AUDIO]", section, sizeof(section), TRUE) &&
          vivoGetOptionAsString(reply.get(), "<mute>", mute, sizeof(mute), TRUE)) {
        bEnableAudio = strcmp(mute, "YES") != 0;
      }
      return TRUE;
    }
    case Series_6000:
    case Series_7000:
      bHasAudio = TRUE;
      if (!q.Get("/cgi-bin/admin/getparam.cgi?Audio_transfermode", reply.get(), reply.size)) return FALSE;
      vivoGetOptionAsInt(reply.get(), "Audio_transfermode", mode);
      bEnableAudio = modelSeries == Series_6000 ? (mode == 0 || mode == 3) : mode == 3;
      return TRUE;
    default: {
      if (modelIndex < 0 || modelIndex >= kVivoModelCount || sm_VivoModelParam[modelIndex].AudioCodec == 0) {
        bHasAudio = FALSE;
        bEnableAudio = FALSE;
        return TRUE;
      }
      bHasAudio = TRUE;
      long c = Channel - 1;
      QvString cmd, name;
      cmd.Format("/cgi-bin/admin/getparam.cgi?audioin_c%ld_mute", c);
      if (!q.Get(cmd, reply.get(), reply.size)) return FALSE;
      name.Format("audioin_c%ld_mute", c);
      int muted = 1;
      vivoGetOptionAsInt(reply.get(), name, muted);
      bEnableAudio = muted == 0;
      return TRUE;
    }
  }
}

namespace {

// One ask of a codec query: the standard's name, its 50-Hz text, and
// whether the codec name is asked for stream 0 instead of the caller's.
struct StandardAsk {
  const char* key;
  const char* fiftyHz;
  bool streamZero;
};

// Asks for the codec with each standard name in turn until one answers;
// the codec is read from the last answer.
BOOL CodecWithFallbacks(eCompressType& compressType, int& modulation, const VivoCameraAddress& a, long Channel,
                        int StreamNum, std::initializer_list<StandardAsk> asks) {
  CVivoQuery q(a);
  long c = Channel - 1;
  if (!q.Valid() || c < 0) return FALSE;
  q.SlowReceives();
  Reply reply(1024);
  QvString cmd, name;
  modulation = 0;
  for (const StandardAsk& ask : asks) {
    cmd.Format("/cgi-bin/admin/getparam.cgi?videoin_c%ld_s%d_codectype&%s", c, ask.streamZero ? 0 : StreamNum, ask.key);
    q.Get(cmd, reply.get(), reply.size);
    if (ReadStandard(reply.get(), ask.key, ask.fiftyHz, modulation)) break;
  }
  name.Format("videoin_c%ld_s%d_codectype", c, StreamNum);
  return CodecFromText(reply.get(), name, compressType);
}

}  // namespace

BOOL vivoGetCodecType8000(eCompressType& compressType, int& modulation, const VivoCameraAddress& a, long Channel,
                          int StreamNum) {
  return CodecWithFallbacks(compressType, modulation, a, Channel, StreamNum,
                            {{"videoin_c0_cmosfreq", "50", false}, {"videoin_cmosfreq", "50", false}});
}

BOOL vivoGetCodecType7000V2(eCompressType& compressType, int& modulation, const VivoCameraAddress& a, long Channel,
                            int StreamNum) {
  return CodecWithFallbacks(compressType, modulation, a, Channel, StreamNum,
                            {{"status_videomode_c0", "pal", false},
                             {"videoin_c0_cmosfreq", "50", false},
                             {"videoin_cmosfreq", "50", StreamNum >= 1}});
}

BOOL vivoGetCodecType6000(eCompressType& compressType, int& modulation, const VivoCameraAddress& a) {
  CVivoQuery q(a);
  if (!q.Valid()) return FALSE;
  Reply reply(1024);
  q.Get("/cgi-bin/admin/getparam.cgi?video_codectype&video_actualmodulation&video_modulation", reply.get(), reply.size);
  int board = 0, sensor = 0, codec = 0;
  vivoGetOptionAsInt(reply.get(), "video_modulation", board);
  vivoGetOptionAsInt(reply.get(), "video_actualmodulation", sensor);
  modulation = board == 1 || sensor == 1 ? 1 : 0;
  if (!vivoGetOptionAsInt(reply.get(), "video_codectype", codec)) return FALSE;
  if (codec == 0) {
    compressType = COMPRESS_MPEG4;
  } else if (codec == 1) {
    compressType = COMPRESS_MJPEG;
  } else {
    QV_ASSERT_FAILF("VivoIPCamInfo: video_codectype %d", codec);
    compressType = COMPRESS_MPEG4;
    return FALSE;
  }
  return TRUE;
}

BOOL vivoGetRateControlMode6000(char* sRateControlMode, const VivoCameraAddress& a) {
  CVivoQuery q(a);
  if (!q.Valid()) return FALSE;
  Reply reply(1024);
  q.Get("/cgi-bin/admin/getparam.cgi?Video_quality", reply.get(), reply.size);
  int quality = 0;
  if (!vivoGetOptionAsInt(reply.get(), "Video_quality", quality)) {
    strcpy(sRateControlMode, "vbr");
    QV_ASSERT_FAILF("VivoIPCamInfo: no Video_quality");
    return FALSE;
  }
  if (quality == 0) {
    strcpy(sRateControlMode, "cbr");
  } else if (quality == 1) {
    strcpy(sRateControlMode, "vbr");
  } else {
    QV_ASSERT_FAILF("VivoIPCamInfo: Video_quality %d", quality);
  }
  return TRUE;
}

BOOL vivoGetRateControlMode7000V2(char* sRateControlMode, int cam, eCompressType codecType, const VivoCameraAddress& a,
                                  int StreamNum) {
  const char* codec = vivoCodecText(codecType);
  if (codec == nullptr) {
    QV_ASSERT_FAILF("VivoIPCamInfo: codec %d", static_cast<int>(codecType));
    return FALSE;
  }
  CVivoQuery q(a);
  if (!q.Valid()) return FALSE;
  q.SlowReceives();
  Reply reply(1024);
  QvString cmd, name;
  cmd.Format("/cgi-bin/admin/getparam.cgi?videoin_c%d_s%d_%s_ratecontrolmode", cam, StreamNum, codec);
  q.Get(cmd, reply.get(), reply.size);
  name.Format("videoin_c%d_s%d_%s_ratecontrolmode", cam, StreamNum, codec);
  if (!vivoGetOptionAsString(reply.get(), name, sRateControlMode, 4, TRUE)) {
    QV_ASSERT_FAILF("VivoIPCamInfo: rate control mode");
    return FALSE;
  }
  return TRUE;
}

BOOL vivoSetRateControlMode7000V2(const char* sRateControlMode, int cam, eCompressType codecType,
                                  const VivoCameraAddress& a, int StreamNum) {
  const char* codec = codecType == COMPRESS_MPEG4 ? "mpeg4" : codecType == COMPRESS_H264 ? "h264" : nullptr;
  if (codec == nullptr) {
    QV_ASSERT_FAILF("VivoIPCamInfo: codec %d", static_cast<int>(codecType));
    return FALSE;
  }
  CVivoQuery q(a);
  if (!q.Valid()) return FALSE;
  QvString cmd;
  cmd.Format("/cgi-bin/admin/setparam.cgi?videoin_c%d_s%d_%s_ratecontrolmode=%s", cam, StreamNum, codec,
             sRateControlMode != nullptr ? sRateControlMode : "");
  q.Get(cmd, nullptr, 0);
  return TRUE;
}

BOOL vivoGetResolutionList7000V2(int& iResolutionCount, VivoResolution* Resolution7000V2, const VivoCameraAddress& a) {
  CVivoQuery q(a);
  if (!q.Valid()) return FALSE;
  Reply reply(1024);
  q.Get("/cgi-bin/admin/getparam.cgi?capability_videoin_resolution", reply.get(), reply.size);
  iResolutionCount = 0;
  char list[256];
  if (vivoGetOptionAsString(reply.get(), "capability_videoin_resolution", list, sizeof(list), TRUE)) {
    char* save = nullptr;
    for (char* piece = strtok_r(list, ", ", &save); piece != nullptr && iResolutionCount < kVivoResolutionMax;
         piece = strtok_r(nullptr, ", ", &save)) {
      // An entry holds 15 characters; a longer piece cannot name a
      // resolution the camera would take back, so it is skipped.
      if (strlen(piece) > sizeof(VivoResolution) - 1) continue;
      strcpy(Resolution7000V2[iResolutionCount++], piece);
    }
  }
  return iResolutionCount > 0 ? TRUE : FALSE;
}
