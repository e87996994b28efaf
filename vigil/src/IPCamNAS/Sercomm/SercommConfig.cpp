// The Sercomm camera's configuration: the picture sizes of "/util/query.cgi"
// and the coded ini-like "/adm/admcfg.cfg".
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"

namespace {

constexpr int kConfigSize = 20480;
constexpr int kQuerySize = 2048;
constexpr DWORD kConfigWaitMs = 20000;
constexpr int kPad = 64;
constexpr size_t kSizeText = 16;
constexpr int kValueLimit = 128;

// The symbol's position in the set; 0 for a character outside it.
int Position(const char* keys, char c) {
  const char* at = c != '\0' ? strchr(keys, c) : nullptr;
  return at != nullptr ? static_cast<int>(at - keys) : 0;
}

// The slot of a picture size; -1 for a size the camera family does not have.
int SlotOf(int width, int height, bool civs) {
  if (civs) {
    if (width == 720) return height == 480 ? 0 : 3;
    if (width == 704) return height == 480 ? 1 : 4;
    if (width == 352) return height == 240 ? 2 : 5;
    return -1;
  }
  const int widths[8] = {160, 320, 640, 720, 1024, 1280, 64, 128};
  for (int i = 0; i < 8; ++i) {
    if (widths[i] == width) return i;
  }
  return -1;
}

// The value text of field between p and last_p into value; false when
// missing, starting past last_p or too long.
bool ValueOf(const char* field, const char* p, const char* last_p, char (&value)[kValueLimit]) {
  if (field == nullptr || p == nullptr || last_p == nullptr) {
    QV_ASSERT_FAILF("Sercomm configuration key without text");
    return false;
  }
  const char* at = strstr(p, field);
  if (at == nullptr) return false;
  at += strlen(field);
  if (at >= last_p) return false;
  const size_t n = strcspn(at, "\r\n");
  if (n >= sizeof(value)) return false;
  memcpy(value, at, n);
  value[n] = '\0';
  return true;
}

// The keys of one section, each into a byte field.
struct ByteKey {
  const char* key;
  uint8_t* field;
};

bool ParseSection(const char* text, const char* tag, std::initializer_list<ByteKey> keys) {
  const char* p = text;
  const char* q = nullptr;
  if (!ParseTag(tag, p, q)) return false;
  for (const ByteKey& k : keys) {
    int v = 0;
    if (!ParseParamAsInteger(k.key, p, q, v)) return false;
    *k.field = static_cast<uint8_t>(v);
  }
  return true;
}

}  // namespace

bool SercommKeyStr(char (&keys)[66]) {
  keys[0] = '\0';
  char* path = GetIniLocation("SercommSettings.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return false;
  const std::string value = ini.GetValue("KeyStr", "Coding");
  if (value.size() != 65) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\0' || value.find(value[i]) != i) return false;
  }
  memcpy(keys, value.c_str(), 66);
  return true;
}

int SercommDecode64(const char* keys, const char* i_buf, char* o_buf) {
  if (keys == nullptr || i_buf == nullptr || o_buf == nullptr) return 0;
  const size_t length = strlen(i_buf);
  int out = 0;
  for (size_t i = 0; i < length; i += 4) {
    int c[4];
    for (int k = 0; k < 4; ++k) c[k] = i + k < length ? Position(keys, i_buf[i + k]) : 0;
    o_buf[out++] = static_cast<char>((c[0] << 2) | (c[1] >> 4));
    if (c[2] != kPad) o_buf[out++] = static_cast<char>(((c[1] & 15) << 4) | (c[2] >> 2));
    if (c[3] != kPad) o_buf[out++] = static_cast<char>(((c[2] & 3) << 6) | c[3]);
  }
  o_buf[out] = '\0';
  return out;
}

int SercommEncode64(const char* keys, const char* i_buf, char* o_buf) {
  if (keys == nullptr || i_buf == nullptr || o_buf == nullptr) return 0;
  const size_t length = strlen(i_buf);
  int out = 0;
  for (size_t i = 0; i < length; i += 3) {
    const unsigned b0 = static_cast<unsigned char>(i_buf[i]);
    const unsigned b1 = i + 1 < length ? static_cast<unsigned char>(i_buf[i + 1]) : 0;
    const unsigned b2 = i + 2 < length ? static_cast<unsigned char>(i_buf[i + 2]) : 0;
    o_buf[out++] = keys[b0 >> 2];
    o_buf[out++] = keys[((b0 & 3) << 4) | (b1 >> 4)];
    o_buf[out++] = i + 1 < length ? keys[((b1 & 15) << 2) | (b2 >> 6)] : keys[kPad];
    o_buf[out++] = i + 2 < length ? keys[b2 & 63] : keys[kPad];
  }
  o_buf[out] = '\0';
  return out;
}

BOOL ParseSercomm_query_cgi(const char* buf1, SERCOMM_GENERAL_PARAM* param, const char* modelName) {
  if (buf1 == nullptr || param == nullptr) return FALSE;
  const char* list = strstr(buf1, "resolutions=");
  if (list == nullptr) return FALSE;
  list += strlen("resolutions=");
  const char* end = strstr(list, "\r\n");
  if (end == nullptr) return FALSE;
  const bool civs = SercommIsCivs2500(modelName);
  bool taken[8] = {};
  int count = 0;
  for (const char* p = list; p < end;) {
    const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
    const char* entryEnd = comma != nullptr ? comma : end;
    const char* star = static_cast<const char*>(memchr(p, '*', static_cast<size_t>(entryEnd - p)));
    if (star == nullptr || static_cast<size_t>(star - p) > kSizeText ||
        static_cast<size_t>(entryEnd - star - 1) > kSizeText) {
      QV_ASSERT_FAILF("Sercomm picture size entry");
      return FALSE;
    }
    const int width = atoi(std::string(p, star).c_str());
    const int height = atoi(std::string(star + 1, entryEnd).c_str());
    const int slot = SlotOf(width, height, civs);
    if (slot < 0 || taken[slot]) {
      QV_ASSERT_FAILF("Sercomm picture size %dx%d", width, height);
      return FALSE;
    }
    taken[slot] = true;
    param->width[slot] = width;
    param->height[slot] = height;
    ++count;
    p = comma != nullptr ? comma + 1 : end;
  }
  param->supportedResolutionCount = count;
  for (int i = 0; i < 8; ++i) {
    if (!taken[i]) param->width[i] = param->height[i] = 0;
  }
  return TRUE;
}

BOOL ParseTag(const char* tag, const char*& p, const char*& q) {
  if (tag == nullptr) {
    QV_ASSERT_FAILF("Sercomm configuration section without name");
    return FALSE;
  }
  if (p == nullptr || *p == '\0') return FALSE;
  const char* at = strstr(p, tag);
  if (at == nullptr) return FALSE;
  p = at + strlen(tag);
  const char* next = strchr(p, '[');
  q = next != nullptr ? next : p + strlen(p);
  return TRUE;
}

BOOL ParseParamAsInteger(const char* field, const char* p, const char* last_p, int& v) {
  char value[kValueLimit];
  if (!ValueOf(field, p, last_p, value)) return FALSE;
  v = atoi(value);
  return TRUE;
}

BOOL ParseParamAsString(const char* field, const char* p, const char* last_p, char* str, int size) {
  if (str == nullptr || size <= 0) {
    QV_ASSERT_FAILF("Sercomm configuration text without room");
    return FALSE;
  }
  str[0] = '\0';
  char value[kValueLimit];
  if (!ValueOf(field, p, last_p, value)) return FALSE;
  if (strlen(value) >= static_cast<size_t>(size)) return FALSE;
  strcpy(str, value);
  return TRUE;
}

BOOL ParseSercomm_admcfg_cfg(const char* buf2, SERCOMM_GENERAL_PARAM* param) {
  if (buf2 == nullptr || param == nullptr) return FALSE;
  {
    const char* p = buf2;
    const char* q = nullptr;
    if (!ParseTag("[SYSTEM]", p, q) ||
        !ParseParamAsString("host_name=", p, q, param->SYSTEM.host_name, sizeof(param->SYSTEM.host_name))) {
      return FALSE;
    }
  }
  SERCOMM_VIDEO_PARAM_t& v = param->VIDEO;
  SERCOMM_MPEG4_PARAM_t& m = param->MPEG4;
  SERCOMM_JPEG_PARAM_t& j = param->JPEG;
  SERCOMM_AUDIO_PARAM_t& a = param->AUDIO;
  if (!ParseSection(buf2, "[VIDEO]",
                    {{"power_line=", &v.power_line},
                     {"color=", &v.color},
                     {"exposure=", &v.exposure},
                     {"sharpness=", &v.sharpness}}) ||
      !ParseSection(buf2, "[MPEG4]",
                    {{"resolution=", &m.resolution},
                     {"quality_type=", &m.quality_type},
                     {"quality_level=", &m.quality_level},
                     {"bit_rate=", &m.bit_rate},
                     {"frame_rate=", &m.frame_rate},
                     {"bandwidth=", &m.bandwidth}}) ||
      !ParseSection(buf2, "[JPEG]",
                    {{"resolution=", &j.resolution},
                     {"quality_level=", &j.quality_level},
                     {"frame_rate=", &j.frame_rate},
                     {"bandwidth=", &j.bandwidth}}) ||
      !ParseSection(buf2, "[AUDIO]",
                    {{"audio_in=", &a.audio_in},
                     {"in_volume=", &a.in_volume},
                     {"in_audio_type=", &a.in_audio_type},
                     {"audio_out=", &a.audio_out},
                     {"out_volume=", &a.out_volume},
                     {"out_audio_type=", &a.out_audio_type},
                     {"audio_mode=", &a.audio_mode},
                     {"operation_mode=", &a.operation_mode}})) {
    return FALSE;
  }
  if (a.audio_mode > 1) QV_ASSERT_FAILF("Sercomm audio mode %u", a.audio_mode);
  // Only the mixed mode streams audio.
  if (a.audio_mode != 1) a.audio_in = a.audio_out = 0;

  const char* p = buf2;
  const char* q = nullptr;
  if (!ParseTag("[PTZ]", p, q)) return TRUE;
  SERCOMM_PTZ_PARAM_t& z = param->PTZ;
  int value = 0;
  if (!ParseParamAsInteger("PtzMode=", p, q, value)) return FALSE;
  z.PtzMode = static_cast<uint8_t>(value);
  for (int i = 0; i < 9; ++i) {
    const QvString key = QvString().Format("Preset%dName=", i + 1);
    if (!ParseParamAsString(key.c_str(), p, q, z.PresetName[i], sizeof(z.PresetName[i]))) return FALSE;
  }
  if (!ParseParamAsInteger("PtzPanSpeed=", p, q, value)) return FALSE;
  z.PtzPanSpeed = static_cast<uint8_t>(value);
  if (!ParseParamAsInteger("PtzTiltSpeed=", p, q, value)) return FALSE;
  z.PtzTiltSpeed = static_cast<uint8_t>(value);
  if (z.PtzMode > 1) QV_ASSERT_FAILF("Sercomm PTZ mode %u", z.PtzMode);
  if (z.PtzPanSpeed == 0 || z.PtzPanSpeed > 10 || z.PtzTiltSpeed == 0 || z.PtzTiltSpeed > 10) {
    QV_ASSERT_FAILF("Sercomm PTZ speeds %u/%u", z.PtzPanSpeed, z.PtzTiltSpeed);
  }
  return TRUE;
}

BOOL sercommGetParameter(const char* HostIP, long Port, const char* Base64Auth, SERCOMM_GENERAL_PARAM* param,
                         const char* modelName) {
  if (HostIP == nullptr || Base64Auth == nullptr || param == nullptr) return FALSE;
  char keys[66];
  if (!SercommKeyStr(keys)) {
    QV_ASSERT_FAILF("Sercomm coding not set (SercommSettings.ini)");
    return FALSE;
  }
  const CamHttpTarget cam{HostIP, Port, Base64Auth};
  std::vector<char> coded(kConfigSize, '\0');
  std::vector<char> plain(kConfigSize, '\0');
  if (!CamHttpRead(cam, "/util/query.cgi", coded.data(), kQuerySize, CamTiming().recvMs)) return FALSE;
  if (!ParseSercomm_query_cgi(coded.data(), param, modelName)) {
    QV_ASSERT_FAILF("Sercomm picture sizes not read");
    return FALSE;
  }
  const DWORD waitMs = CamTiming().recvMs > kConfigWaitMs ? CamTiming().recvMs : kConfigWaitMs;
  if (!CamHttpRead(cam, "/adm/admcfg.cfg", coded.data(), kConfigSize, waitMs) &&
      !CamHttpRead(cam, "/adm/admcfg.cfg", coded.data(), kConfigSize, waitMs)) {
    QV_ASSERT_FAILF("Sercomm configuration not read");
    return FALSE;
  }
  // A coded text of n symbols decodes to at most 3n/4 bytes and a terminator.
  const size_t codedLength = strlen(coded.data());
  std::vector<char> decoded((codedLength / 4 + 1) * 3 + 1, '\0');
  const int length = SercommDecode64(keys, coded.data(), decoded.data());
  if (length <= 0 || length >= kConfigSize) {
    QV_ASSERT_FAILF("Sercomm configuration of %d bytes", length);
    return FALSE;
  }
  memcpy(plain.data(), decoded.data(), static_cast<size_t>(length) + 1);
  return ParseSercomm_admcfg_cfg(plain.data(), param);
}
