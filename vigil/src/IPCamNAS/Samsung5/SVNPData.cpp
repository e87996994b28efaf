#include "IPCamNAS/Samsung5/SVNPData.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/IniFile.h"
#include "base/utils_files.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool SvnpLoadLoginKeys(SvnpLoginKeys* keys) {
  if (keys == nullptr) return false;
  char* path = GetIniLocation("Samsung5Settings.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return false;
  // The family's own key texts, unless the settings give others.
  std::string id = ini.GetValue("IdKey", "SVNP");
  std::string pw = ini.GetValue("PwKey", "SVNP");
  if (id.empty()) id = kSvnpDefaultIdKey;
  if (pw.empty()) pw = kSvnpDefaultPwKey;
  const std::string table = ini.GetValue("EncTable", "SVNP");
  if (id.size() != sizeof(keys->idKey) || pw.size() != sizeof(keys->pwKey) || table.size() != 2 * sizeof(keys->table))
    return false;
  SvnpLoginKeys read;
  for (size_t i = 0; i < sizeof(read.table); ++i) {
    const int hi = HexDigit(table[2 * i]);
    const int lo = HexDigit(table[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    read.table[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  memcpy(read.idKey, id.data(), sizeof(read.idKey));
  memcpy(read.pwKey, pw.data(), sizeof(read.pwKey));
  *keys = read;
  return true;
}

void CSVNPData::ReleaseBuffer() {
  delete[] m_pData;
  m_pData = nullptr;
  m_nDataSize = 0;
}

int CSVNPData::CreateData(int32_t size) {
  if (size <= 0) return -1;
  ReleaseBuffer();
  m_pData = new (std::nothrow) BYTE[static_cast<size_t>(size)]();
  if (m_pData == nullptr) return -1;
  m_nDataSize = size;
  return 0;
}

int CSVNPData::SetData(const BYTE* data, int32_t size) {
  if (data == nullptr || size <= 0) return -1;
  BYTE* copy = new (std::nothrow) BYTE[static_cast<size_t>(size)];
  if (copy == nullptr) return -1;
  memcpy(copy, data, static_cast<size_t>(size));
  ReleaseBuffer();
  m_pData = copy;
  m_nDataSize = size;
  return 0;
}

void SvnpLoginToArray(const SVNP_REQ_LOGIN& login, BYTE* out) {
  memcpy(out, login.id, sizeof(login.id));
  memcpy(out + 21, login.password, sizeof(login.password));
  out[42] = login.mode;
  memcpy(out + 43, login.mac, sizeof(login.mac));
  SvnpPut16(out + 49, login.dataCRC);
}

SVNP_VIDEO_SETTING SvnpVideoSettingFromArray(const BYTE* in) {
  SVNP_VIDEO_SETTING s;
  memcpy(s.Object_ID, in, kSvnpObjectIdSize);
  s.ChangedType = SvnpGet16(in + 10);
  s.Codec_type = SvnpGet16(in + 12);
  s.Frame_rate = SvnpGet16(in + 14);
  s.Quality = SvnpGet16(in + 16);
  s.Width = SvnpGet16(in + 18);
  s.Height = SvnpGet16(in + 20);
  return s;
}
