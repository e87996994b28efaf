// The connect-time camera questions of the driver: picture settings, audio
// codec, codec and resolution list, the video server's one-request read,
// field-to-frame mode, RS-485 id, joystick capability and the buffer
// estimate. Each question is one exchange of its own; failed exchanges
// leave the driver's fields as they were unless said otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/QvAssert.h"

namespace {

struct Map {
  int from;
  int to;
};

int MapCode(const Map* table, size_t n, int value, int otherwise) {
  for (size_t i = 0; i < n; ++i) {
    if (table[i].from == value) return table[i].to;
  }
  return otherwise;
}

const Map kTableA[] = {{0, 5}, {1, 3}, {2, 1}, {3, 4}, {4, 2}};
const Map kTableC[] = {{1, 1}, {2, 3}, {3, 5}, {4, 2}, {5, 4}};

std::string Fmt(const char* format, int c) {
  char out[512];
  snprintf(out, sizeof(out), format, c, c, c, c, c, c, c, c, c);
  return out;
}

}  // namespace

BOOL CVivoIPCam::Ask(const char* command, char* reply, int size, BOOL post) {
  CVivoHttpHelper http;
  http.SetAddressPort(m_HostIP, static_cast<DWORD>(m_Port));
  http.SetUserPassword(m_UserName, m_Password);
  memset(reply, 0, static_cast<size_t>(size));
  const BOOL ok = http.HttpOperation(command, reply, size, post, static_cast<int>(CamTiming().connectMs));
  http.Close();
  return ok;
}

int CVivoIPCam::CheckedCamIndex() const {
  const int c = static_cast<int>(m_Channel) - 1;
  if (m_ModelIndex < 0 || m_ModelIndex >= kVivoModelCount) {
    QV_ASSERT_FAILF("model index %d", m_ModelIndex);
  } else if (c < 0 || c >= sm_VivoModelParam[m_ModelIndex].CamNum) {
    QV_ASSERT_FAILF("camera index %d", c);
  }
  return c;
}

void CVivoIPCam::GetVideoParam(int& brightness, int& contrast, int& saturation, int& hue, int& resolution, int& quality,
                               int& framerate) {
  const IPCamStatus st = GetChStatus();
  if (st != qvCamConnecting && st != qvCamConnected) return;
  char reply[8192];
  std::string cmd;
  const char* names[7] = {};
  std::string owned[7];
  bool resolutionText = false;
  int c = 0;
  switch (m_ModelSeries) {
    case Series_2000:
    case Series_3000: {
      cmd = "/cgi-bin/admin/configfile.cgi";
      const char* n[7] = {"<brightness>",
                          "<contrast>",
                          "<saturation>",
                          "<hue>",
                          m_ModelSeries == Series_2000 ? "<default size>" : "<video size>",
                          "<video quality>",
                          "<frame rate>"};
      memcpy(names, n, sizeof(n));
      break;
    }
    case Series_6000:
    case Series_7000: {
      const bool v7 = m_ModelSeries == Series_7000;
      cmd = v7 ? "/cgi-bin/admin/getparam.cgi?Image_brightness&Image_contrast&Image_saturation&Image_hue&"
                 "Video_resolution&Video_quant&Video_maxframe"
               : "/cgi-bin/admin/getparam.cgi?Image_brightness&Image_contrast&Image_saturation&Image_hue&"
                 "Video_size&Video_quant&Video_maxframe";
      const char* n[7] = {
          "Image_brightness", "Image_contrast", "Image_saturation", "Image_hue", v7 ? "Video_resolution" : "Video_size",
          "Video_quant",      "Video_maxframe"};
      memcpy(names, n, sizeof(n));
      resolutionText = v7;
      break;
    }
    case Series_2403: {
      c = CheckedCamIndex();
      cmd =
          Fmt("/cgi-bin/admin/getparam.cgi?Image_brightness_%d&Image_contrast_%d&Image_saturation_%d&Image_hue_%d&"
              "Video_size_%d&Video_quality_%d&Video_maxframe_%d",
              c);
      const char* f[7] = {"Image_brightness_%d", "Image_contrast_%d", "Image_saturation_%d", "Image_hue_%d",
                          "Video_size_%d",       "Video_quality_%d",  "Video_maxframe_%d"};
      for (int i = 0; i < 7; ++i) names[i] = (owned[i] = Fmt(f[i], c)).c_str();
      break;
    }
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS: {
      c = CheckedCamIndex();
      const std::string codec = m_currParam.m_CodecType;
      char buf[512];
      snprintf(buf, sizeof(buf),
               "/cgi-bin/admin/getparam.cgi?image_c%d_brightness&image_c%d_contrast&image_c%d_saturation&"
               "image_c%d_hue&videoin_c%d_s0_resolution&videoin_c%d_s0_%s_quant&videoin_c%d_s0_%s_maxframe",
               c, c, c, c, c, c, codec.c_str(), c, codec.c_str());
      cmd = buf;
      const char* f[5] = {"image_c%d_brightness", "image_c%d_contrast", "image_c%d_saturation", "image_c%d_hue",
                          "videoin_c%d_s0_resolution"};
      for (int i = 0; i < 5; ++i) owned[i] = Fmt(f[i], c);
      snprintf(buf, sizeof(buf), "videoin_c%d_s0_%s_quant", c, codec.c_str());
      owned[5] = buf;
      snprintf(buf, sizeof(buf), "videoin_c%d_s0_%s_maxframe", c, codec.c_str());
      owned[6] = buf;
      for (int i = 0; i < 7; ++i) names[i] = owned[i].c_str();
      resolutionText = true;
      break;
    }
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return;
  }
  const bool configFile = m_ModelSeries == Series_2000 || m_ModelSeries == Series_3000;
  if (!Ask(cmd.c_str(), reply, configFile ? 8192 : 1024)) {
    QV_ASSERT_FAILF("picture settings not read");
    return;
  }
  int* outs[7] = {&brightness, &contrast, &saturation, &hue, &resolution, &quality, &framerate};
  for (int i = 0; i < 7; ++i) {
    if (i == 4 && resolutionText) continue;
    vivoGetOptionAsInt(reply, names[i], *outs[i]);
  }
  if (m_ModelSeries == Series_2000) {
    int size = -1;
    vivoGetOptionAsInt(reply, names[4], size);
    resolution = MapCode(kTableA, sizeof(kTableA) / sizeof(kTableA[0]), size, 3);
  } else if (m_ModelSeries == Series_2403) {
    int size = -1;
    vivoGetOptionAsInt(reply, names[4], size);
    resolution = MapCode(kTableC, sizeof(kTableC) / sizeof(kTableC[0]), size, 3);
  } else if (m_ModelSeries == Series_7000) {
    char text[16] = "";
    vivoGetOptionAsString(reply, names[4], text, sizeof(text), TRUE);
    static const char* const kSizes[] = {"160x120", "176x144", "320x240", "640x480"};
    resolution = 1;
    for (int i = 0; i < 4; ++i) {
      if (strcmp(text, kSizes[i]) == 0) resolution = i + 1;
    }
  } else if (resolutionText) {
    char text[16] = "";
    const BOOL found = vivoGetOptionAsString(reply, names[4], text, sizeof(text), TRUE);
    resolution = 1;
    for (int i = 0; found && i < m_currParam.m_iResolutionCount && i < kVivoResolutionSlots; ++i) {
      if (strcmp(m_currParam.m_Resolution7000V2[i], text) == 0) resolution = i + 1;
    }
  }
}

void CVivoIPCam::GetAudioInfo(IPCamAudioCodec& dwAudioCodec) {
  char reply[1024];
  switch (m_ModelSeries) {
    case Series_2000:
    case Series_2403:
      if (dwAudioCodec != qvACodecNone) QV_ASSERT_FAILF("audio on an MJPEG-only series");
      return;
    case Series_3000:
      dwAudioCodec = m_Protocol == LITE_PROTOCOL_TCP || m_Protocol == LITE_PROTOCOL_UDP ? qvACodecG7221 : qvACodecNone;
      return;
    case Series_6000: {
      VIVO_6000_AUDIO_INFO& a = m_AudioInfo.audio_6000;
      const char* ask = "/cgi-bin/admin/getparam.cgi?audio_bitrate&audio_transfermode";
      a.m_transfermode = 4;
      if (Ask(ask, reply, sizeof(reply))) {
        vivoGetOptionAsInt(reply, "bitrate", a.m_bitrate);
        vivoGetOptionAsInt(reply, "transfermode", a.m_transfermode);
        if (a.m_transfermode < 0 || a.m_transfermode > 4) QV_ASSERT_FAILF("transfer mode %d", a.m_transfermode);
      }
      if (a.m_transfermode == 4 || a.m_transfermode == 2) dwAudioCodec = qvACodecNone;
      if (a.m_bitrate == 8000) {
        Ask("/cgi-bin/admin/setparam.cgi?audio_bitrate=24000", reply, sizeof(reply), TRUE);
        if (Ask(ask, reply, sizeof(reply))) {
          vivoGetOptionAsInt(reply, "bitrate", a.m_bitrate);
          vivoGetOptionAsInt(reply, "transfermode", a.m_transfermode);
          if (a.m_bitrate != 24000) QV_ASSERT_FAILF("audio bit rate %d", a.m_bitrate);
          if (a.m_transfermode < 0 || a.m_transfermode > 4) QV_ASSERT_FAILF("transfer mode %d", a.m_transfermode);
        }
      }
      return;
    }
    case Series_7000: {
      VIVO_7000_AUDIO_INFO& a = m_AudioInfo.audio_7000;
      if (Ask("/cgi-bin/admin/getparam.cgi?Audio_type&Audio_aacbitrate&Audio_amrbitrate", reply, sizeof(reply))) {
        vivoGetOptionAsString(reply, "Audio_type", a.m_Audio_type, sizeof(a.m_Audio_type), TRUE);
        vivoGetOptionAsInt(reply, "Audio_aacbitrate", a.m_Audio_aacbitrate);
        vivoGetOptionAsInt(reply, "Audio_amrbitrate", a.m_Audio_amrbitrate);
      }
      if (strcmp(a.m_Audio_type, "AAC4") == 0) {
        Ask("/cgi-bin/admin/setparam.cgi?Audio_type=GAMR", reply, sizeof(reply), TRUE);
        strcpy(a.m_Audio_type, "GAMR");
      }
      dwAudioCodec = strcmp(a.m_Audio_type, "AAC4") == 0   ? qvACodecAAC
                     : strcmp(a.m_Audio_type, "GAMR") == 0 ? qvACodecGAMR
                                                           : qvACodecNone;
      return;
    }
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS: {
      if (m_ModelIndex < 0 || m_ModelIndex >= kVivoModelCount || sm_VivoModelParam[m_ModelIndex].AudioCodec == 0) {
        dwAudioCodec = qvACodecNone;
        return;
      }
      VIVO_7000_V2_AUDIO_INFO& a = m_AudioInfo.audio_7000_v2;
      const int c = static_cast<int>(m_Channel) - 1;
      const bool g711 = m_ModelSeries != Series_7000_V2;
      std::string cmd = Fmt(g711 ? "/cgi-bin/admin/getparam.cgi?audioin_c%d_s0_codectype&audioin_c%d_s0_aac4_bitrate&"
                                   "audioin_c%d_s0_gamr_bitrate&audioin_c%d_s0_g711_mode"
                                 : "/cgi-bin/admin/getparam.cgi?audioin_c%d_s0_codectype&audioin_c%d_s0_aac4_bitrate&"
                                   "audioin_c%d_s0_gamr_bitrate",
                            c);
      if (Ask(cmd.c_str(), reply, sizeof(reply))) {
        vivoGetOptionAsString(reply, Fmt("audioin_c%d_s0_codectype", c).c_str(), a.m_AudioInCodecType_s0,
                              sizeof(a.m_AudioInCodecType_s0), TRUE);
        vivoGetOptionAsInt(reply, Fmt("audioin_c%d_s0_aac4_bitrate", c).c_str(), a.m_AudioInAAC4Bitrate_s0);
        vivoGetOptionAsInt(reply, Fmt("audioin_c%d_s0_gamr_bitrate", c).c_str(), a.m_AudioInGARMBitrate_s0);
        if (g711 && !vivoGetOptionAsString(reply, Fmt("audioin_c%d_s0_g711_mode", c).c_str(), a.m_AudioInG711Mode_s0,
                                           sizeof(a.m_AudioInG711Mode_s0), TRUE)) {
          a.m_AudioInG711Mode_s0[0] = '\0';
        }
      }
      if (strcmp(a.m_AudioInCodecType_s0, "aac4") == 0) {
        Ask(Fmt("/cgi-bin/admin/setparam.cgi?audioin_c%d_s0_codectype=gamr", c).c_str(), reply, sizeof(reply), TRUE);
        strcpy(a.m_AudioInCodecType_s0, "gamr");
      }
      const char* t = a.m_AudioInCodecType_s0;
      dwAudioCodec = strcmp(t, "aac4") == 0   ? qvACodecAAC
                     : strcmp(t, "gamr") == 0 ? qvACodecGAMR
                     : strcmp(t, "g711") == 0 ? qvACodecG711
                                              : qvACodecNone;
      return;
    }
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return;
  }
}

void CVivoIPCam::Get7000V2Resolution(int& w, int& h) {
  w = h = 0;
  if (GetChStatus() != qvCamConnected) return;
  const int c = CheckedCamIndex();
  char reply[1024];
  if (!Ask(Fmt("/cgi-bin/admin/getparam.cgi?videoin_c%d_s0_resolution", c).c_str(), reply, sizeof(reply))) return;
  char text[16] = "";
  static const struct {
    const char* text;
    int w, h;
  } kSizes[] = {{"160x120", 160, 120}, {"176x120", 176, 120}, {"176x144", 176, 144},     {"320x240", 320, 240},
                {"352x240", 352, 240}, {"352x288", 352, 288}, {"640x480", 640, 480},     {"704x480", 704, 480},
                {"704x576", 704, 576}, {"800x600", 800, 600}, {"1280x1024", 1280, 1024}, {"1600x1200", 1600, 1200}};
  if (vivoGetOptionAsString(reply, Fmt("videoin_c%d_s0_resolution", c).c_str(), text, sizeof(text), TRUE)) {
    for (const auto& s : kSizes) {
      if (strcmp(text, s.text) == 0) {
        w = s.w;
        h = s.h;
        return;
      }
    }
  }
  QV_ASSERT_FAILF("stream size '%s'", text);
}

void CVivoIPCam::GetVIVO8000VSParam() {
  const int c = CheckedCamIndex();
  const std::string n[9] = {Fmt("videoin_c%d_s0_codectype", c),
                            "capability_videoin_resolution",
                            Fmt("network_rtsp_s%d_accessname", c),
                            Fmt("network_http_s%d_accessname", c),
                            Fmt("camctrl_c%d_cameraid", c),
                            Fmt("videoin_c%d_s0_resolution", c),
                            "network_sip_port",
                            "capability_joystick",
                            Fmt("status_videomode_c%d", c)};
  std::string cmd = "/cgi-bin/admin/getparam.cgi?" + n[0];
  for (int i = 1; i < 9; ++i) cmd += "&" + n[i];
  char reply[4096];
  if (!Ask(cmd.c_str(), reply, sizeof(reply))) return;
  int joystick = 0;
  vivoGetOptionAsInt(reply, "capability_joystick", joystick);
  m_b7000V2SupportJoystick = joystick;
  if (!vivoGetOptionAsString(reply, n[0].c_str(), m_currParam.m_CodecType, sizeof(m_currParam.m_CodecType), TRUE)) {
    QV_ASSERT_FAILF("video server without codec");
    m_currParam.m_CodecType[0] = '\0';
  }
  char list[512] = "";
  if (!vivoGetOptionAsString(reply, "capability_videoin_resolution", list, sizeof(list), TRUE)) {
    QV_ASSERT_FAILF("video server without resolution list");
  } else {
    int count = 0;
    for (char* piece = strtok(list, ", "); piece != nullptr && count < kVivoResolutionMax;
         piece = strtok(nullptr, ", ")) {
      if (strlen(piece) > 15) {
        // Skipped: it could never match a camera's resolution text.
        QV_ASSERT_FAILF("resolution text of %zu characters", strlen(piece));
        continue;
      }
      strcpy(m_currParam.m_Resolution7000V2[count++], piece);
    }
    m_currParam.m_iResolutionCount = count;
  }
  VIVO_PARAM& p = m_currParam;
  if (!vivoGetOptionAsString(reply, n[2].c_str(), p.m_rtspAccessName_s0, sizeof(p.m_rtspAccessName_s0), TRUE) ||
      !vivoGetOptionAsString(reply, n[3].c_str(), p.m_mjpgAccessName_s0, sizeof(p.m_mjpgAccessName_s0), TRUE)) {
    QV_ASSERT_FAILF("video server without access names");
    p.m_rtspAccessName_s0[0] = p.m_mjpgAccessName_s0[0] = '\0';
  }
  p.m_camid = -1;
  if (vivoGetOptionAsInt(reply, n[4].c_str(), p.m_camid) && (p.m_camid < 0 || p.m_camid > 255)) {
    QV_ASSERT_FAILF("camera id %d", p.m_camid);
  }
  char resolution[16];
  if (vivoGetOptionAsString(reply, n[5].c_str(), resolution, sizeof(resolution), TRUE)) {
    SetVideoInterlace(FALSE);
  } else {
    QV_ASSERT_FAILF("video server without resolution");
  }
}

BOOL CVivoIPCam::GetCodecType6000(eCompressType& compressType) {
  int modulation = 0;
  return vivoGetCodecType6000(compressType, modulation, Address());
}

void CVivoIPCam::GetCodecType(VIVO_PARAM* param) {
  CheckedCamIndex();
  eCompressType compressType = COMPRESS_MPEG4;
  int modulation = 0;
  const int stream =
      vivoModelContains(m_ModelIndex, "IP8133") || vivoModelContains(m_ModelIndex, "IP8352") ? m_iStreamNum : 0;
  vivoGetCodecType7000V2(compressType, modulation, Address(), m_Channel, stream);
  const char* text = vivoCodecText(compressType);
  if (text == nullptr || compressType == COMPRESS_MXPEG) {
    QV_ASSERT_FAILF("codec %d", static_cast<int>(compressType));
    return;
  }
  snprintf(param->m_CodecType, sizeof(param->m_CodecType), "%s", text);
}

BOOL CVivoIPCam::GetResolutionList(VIVO_PARAM* param) {
  const BOOL ok = vivoGetResolutionList7000V2(param->m_iResolutionCount, param->m_Resolution7000V2, Address());
  param->m_bResolutionChanged = FALSE;
  return ok;
}

void CVivoIPCam::SetField2Frame() {
  const int c = static_cast<int>(m_Channel) - 1;
  char reply[1024];
  if (!Ask(Fmt("/cgi-bin/admin/getparam.cgi?videoin_c%d_s0_field2frame&videoin_c%d_s1_field2frame", c).c_str(), reply,
           sizeof(reply))) {
    return;
  }
  int s0 = -1, s1 = -1;
  const bool both = vivoGetOptionAsInt(reply, Fmt("videoin_c%d_s0_field2frame", c).c_str(), s0) &&
                    vivoGetOptionAsInt(reply, Fmt("videoin_c%d_s1_field2frame", c).c_str(), s1);
  if (!both) return;
  if (s0 != 0 && s0 != 1) QV_ASSERT_FAILF("field mode %d", s0);
  if (s1 != 0 && s1 != 1) QV_ASSERT_FAILF("field mode %d", s1);
  if (s0 != 1 || s1 != 1) {
    char cmd[160];
    snprintf(cmd, sizeof(cmd),
             "/cgi-bin/admin/setparam.cgi?videoin_c%d_s0_field2frame=%d&videoin_c%d_s1_field2frame=%d", c, 1, c, 1);
    Ask(cmd, reply, sizeof(reply));
  }
}

void CVivoIPCam::GetRS485CamID(VIVO_PARAM* param) {
  const int c = static_cast<int>(m_Channel) - 1;
  param->m_camid = -1;
  const std::string name = Fmt("camctrl_c%d_cameraid", c);
  char reply[1024];
  if (Ask(("/cgi-bin/admin/getparam.cgi?" + name).c_str(), reply, sizeof(reply))) {
    vivoGetOptionAsInt(reply, name.c_str(), param->m_camid);
  }
  if (param->m_camid == -1) param->m_camid = vivoModelIsOneOf(m_ModelIndex, {"VS7100", "IZ7151"}) ? 1 : -1;
}

BOOL CVivoIPCam::CheckIf7000V2ModelSupportJoystick() {
  char reply[1024];
  int value = 0;
  if (!Ask("/cgi-bin/admin/getparam.cgi?capability_joystick", reply, sizeof(reply)) ||
      !vivoGetOptionAsInt(reply, "capability_joystick", value)) {
    m_b7000V2SupportJoystick = 0;
    return m_b7000V2SupportJoystick;
  }
  m_b7000V2SupportJoystick = value;
  if (vivoModelContains(m_ModelIndex, "SD")) {
    m_i7000V2SupportJoystickMaxSpeed = vivoModelContains(m_ModelIndex, "SD81X1") ? 15 : 7;
  }
  return m_b7000V2SupportJoystick;
}

DWORD CVivoIPCam::EstimateVideoBufferSize() {
  if (m_ModelIndex < 0 || m_ModelIndex >= kVivoModelCount) {
    QV_ASSERT_FAILF("model index %d", m_ModelIndex);
    return 0x50000;
  }
  return sm_VivoModelParam[m_ModelIndex].MaxWidth * sm_VivoModelParam[m_ModelIndex].MaxHeight / 4;
}
