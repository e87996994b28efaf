#include "IPCamNAS/Apro/AproHTTPReceiver.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr DWORD kStreamWaitMs = 10000;
constexpr long kAudioPartLimit = 8000;
constexpr DWORD kVideoSilenceMs = 10000;

bool IsSeedChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// 64 characters, each of the alphabet once.
bool ValidSeed(const std::string& seed) {
  if (seed.size() != 64) return false;
  for (size_t i = 0; i < seed.size(); ++i)
    if (!IsSeedChar(seed[i]) || seed.find(seed[i]) != i) return false;
  return true;
}

}  // namespace

bool AproPasswordSeeds(char (&dataSeed)[65], char (&keySeed)[65]) {
  dataSeed[0] = keySeed[0] = '\0';
  char* path = GetIniLocation("AproSettings.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return false;
  const std::string data = ini.GetValue("DataSeed", "Password");
  const std::string key = ini.GetValue("KeySeed", "Password");
  if (!ValidSeed(data) || !ValidSeed(key)) return false;
  memcpy(dataSeed, data.c_str(), 65);
  memcpy(keySeed, key.c_str(), 65);
  return true;
}

BOOL Password_Encode(const char* strPassword, char* strResultData) {
  if (strPassword == nullptr || strResultData == nullptr) return FALSE;
  char data[65], key[65];
  if (!AproPasswordSeeds(data, key)) return FALSE;
  for (size_t i = 0; strPassword[i] != '\0'; ++i) {
    if (!IsSeedChar(strPassword[i])) return FALSE;
    strResultData[i] = key[strchr(data, strPassword[i]) - data];
  }
  return TRUE;
}

CAproHTTPReceiver::CAproHTTPReceiver() : CCamStreamReceiver(kCamCap4MiB) {
  m_User[0] = m_Password[0] = '\0';
  strcpy(m_SubStreamProfile, "NONE");
}

CAproHTTPReceiver::~CAproHTTPReceiver() { Stop(); }

BOOL CAproHTTPReceiver::Connect(const char* hostIP, long port, const char* m_sUser, const char* m_sPassword,
                                long channel, long bufferSize, eCompressType compressType, int m_resolution, int series,
                                fnDataCallback fn, LPVOID context, const char* SubStreamProfile) {
  if (ThreadExists()) return FALSE;
  const char* user = m_sUser != nullptr ? m_sUser : "";
  const char* password = m_sPassword != nullptr ? m_sPassword : "";
  const char* profile = SubStreamProfile != nullptr ? SubStreamProfile : "NONE";
  if (!IsSafeString(user, sizeof(m_User), nullptr) || !IsSafeString(password, sizeof(m_Password), nullptr) ||
      (strcmp(profile, "NONE") != 0 && strcmp(profile, "LOW") != 0 && strcmp(profile, "MIN") != 0))
    return FALSE;
  if (bufferSize <= 0 || !TakeSettings(-1, hostIP, "", port, channel, bufferSize)) return FALSE;
  strcpy(m_User, user);
  strcpy(m_Password, password);
  m_fn = fn;
  m_context = context;
  m_CompressType = compressType;
  m_CodecResolution = m_resolution;
  m_Series = series;
  strcpy(m_SubStreamProfile, profile);
  m_pacer = CCamRatePacer(strcmp(profile, "LOW") == 0 ? 37500 : 12500);
  return Launch();
}

void CAproHTTPReceiver::RegisterSubStreamDataCallBack(fnDataCallback fnLowCallback, fnDataCallback fnMinCallback) {
  CQvAutoLock lock(&m_CritSec);
  m_LowDataFunc = fnLowCallback;
  m_MinDataFunc = fnMinCallback;
  m_bUseOriginal = TRUE;
}

void CAproHTTPReceiver::UnRegisterSubStreamDataCallBack() {
  CQvAutoLock lock(&m_CritSec);
  m_LowDataFunc = nullptr;
  m_MinDataFunc = nullptr;
  m_bUseOriginal = FALSE;
}

QvString CAproHTTPReceiver::BuildRequest() const {
  const bool cif = m_CodecResolution == 0;
  const char* start = nullptr;
  switch (m_CompressType) {
    case COMPRESS_MJPEG: start = "GET /ipcam/mjpeg.cgi?id="; break;
    case COMPRESS_MPEG4: start = cif ? "HEAD /ipcam/mpeg4cif.cgi?id=" : "HEAD /ipcam/mpeg4.cgi?id="; break;
    case COMPRESS_H264: start = cif ? "HEAD /ipcam/avccif.cgi?id=" : "HEAD /ipcam/avc.cgi?id="; break;
    default: return QvString();
  }
  char encoded[32] = {0};
  memcpy(encoded, m_Password, sizeof(encoded) - 1);
  if (!Password_Encode(m_Password, encoded)) QV_ASSERT_FAILF("Apro password not substituted whole");
  // What the substitution left (any character outside its set) is
  // percent-encoded, so the query stays one field of one request line; the
  // user name likewise.
  QvString request = start;
  request += CamPercentEncode(m_User, "-_.");
  request += "&pass=";
  request += CamPercentEncode(encoded, "-_");
  if (m_CompressType != COMPRESS_MJPEG) request += "&ifrmonly=0";
  request += " HTTP/1.1 \r\n";
  if (m_CompressType != COMPRESS_MJPEG) request += "Connection: Keep-Alive\r\n";
  request += "\r\n";
  return request;
}

void CAproHTTPReceiver::RunStream() {
  const DWORD start = GetMsCount();
  m_pacer.Start(start);
  m_lowPacer.Start(start);
  m_minPacer.Start(start);
  const QvString request = BuildRequest();
  if (request.empty()) {
    QV_ASSERT_FAILF("Apro stream format %d", static_cast<int>(m_CompressType));
    return;
  }
  try {
    if (!OpenStream(request, "boundary=", kHeadLimit, kStreamWaitMs)) return;
    QvString line;
    m_reader.ReadUntil("\r\n", kHeadLimit, &line);
    const QvString token = line.substr(0, line.find('\r')).c_str();
    const QvString delimiter = "\r\n" + token + "\r\n";
    CCamMultipartReader parts(m_reader);
    DWORD prevVideo = 0;
    while (!StopPending()) {
      CamPartHead head;
      parts.ReadPartHead(kHeadLimit, &head);
      if (strstr(head.text.c_str(), "Content-Type:") == nullptr) continue;
      const bool video = strstr(head.contentType.c_str(), "image") != nullptr;
      const bool audio = !video && strstr(head.contentType.c_str(), "audio") != nullptr;
      if (!video && !audio) {
        QV_ASSERT_FAILF("Apro part of another type");
        continue;
      }
      if (head.contentLength < 0) {
        QV_ASSERT_FAILF("Apro part without a length");
        continue;
      }
      if (audio) {
        if (prevVideo != 0 && GetMsCount() - prevVideo > kVideoSilenceMs) return;
        if (head.contentLength > kAudioPartLimit) continue;
      } else {
        prevVideo = GetMsCount();
      }
      const bool kept = ReadPayload(static_cast<uint32_t>(head.contentLength));
      parts.SkipToDelimiter(delimiter, kHeadLimit, nullptr);
      if (kept) HandOff(head.contentLength, audio);
      if (WaitStop(CamTiming().pictureGapMs)) return;
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

void CAproHTTPReceiver::HandOff(int length, bool audio) {
  BYTE* part = m_buffer.Data();
  const bool main = strcmp(m_SubStreamProfile, "NONE") == 0;
  if (m_fn != nullptr) {
    if (main) {
      m_fn(part, length, audio ? TRUE : FALSE, GetMsCount(), m_context);
    } else if (!audio && m_pacer.Due(GetMsCount())) {
      m_pacer.Delivered(GetMsCount(), length);
      m_fn(part, length, FALSE, GetMsCount(), m_context);
    }
  }
  if (audio) return;
  fnDataCallback low = nullptr, min = nullptr;
  {
    CQvAutoLock lock(&m_CritSec);
    if (!m_bUseOriginal) return;
    low = m_LowDataFunc;
    min = m_MinDataFunc;
  }
  const DWORD now = GetMsCount();
  if (low != nullptr && m_lowPacer.Due(now)) {
    m_lowPacer.Delivered(now, length);
    low(part, length, FALSE, GetMsCount(), m_context);
  }
  if (min != nullptr && m_minPacer.Due(now)) {
    m_minPacer.Delivered(now, length);
    min(part, length, FALSE, GetMsCount(), m_context);
  }
}
