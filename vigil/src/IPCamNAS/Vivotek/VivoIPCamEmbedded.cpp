// The driver's side of the status carried in the stream: decoding by
// series, the motion hold, the dispatch to the core, and the RTP
// header-extension callback.
#include <cstring>

#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

const DWORD kMotionHoldMs = 500;

BOOL Decode2000(const unsigned char* data, int size, VIVO_2000_EMBEDDED_INFO* info) {
  if (size <= 15) {
    QV_ASSERT_FAILF("picture of %d bytes", size);
    return FALSE;
  }
  unsigned char b[8];
  int length = 0;
  if (!vivoExtractAppHeaderFromJPEG(data, size, 0xFFE0, b, sizeof(b), length)) return FALSE;
  if (length < 8) QV_ASSERT_FAILF("status block of %d bytes", length);  // the rest reads as 0
  info->wYear = static_cast<WORD>(b[0] << 4 | b[1] >> 4);
  info->bMonth = b[1] & 0x0F;
  info->bDay = b[2] >> 3;
  info->bHour = static_cast<BYTE>((b[2] & 0x07) << 2 | b[3] >> 6);
  info->bMinute = b[3] & 0x3F;
  info->bSecond = b[4] >> 2;
  info->wTR = static_cast<WORD>((b[4] & 0x03) << 8 | b[5]);
  info->bChid = b[6] >> 4;
  const bool ok = info->wYear >= 1999 && info->wYear <= 4095 && info->bMonth >= 1 && info->bMonth <= 12 &&
                  info->bDay >= 1 && info->bDay <= 31 && info->bHour <= 23 && info->bMinute <= 59 &&
                  info->bSecond <= 59 && info->wTR <= 1023;
  if (!ok) {
    QV_ASSERT_FAILF("status block time %u-%u-%u %u:%u:%u", info->wYear, info->bMonth, info->bDay, info->bHour,
                    info->bMinute, info->bSecond);
    return FALSE;
  }
  info->dwDIAlert = (b[6] >> 2 & 1) | (b[6] >> 3 & 1) << 1 | (b[7] >> 4 & 1) << 2 | (b[7] >> 5 & 1) << 3;
  info->dwDOStatus = ((b[7] & 0x40) == 0 ? 1u : 0u) | ((b[7] & 0x80) == 0 ? 2u : 0u);
  info->bSignalValid = b[6] >> 1 & 1;
  info->bMotionDetected = b[6] & 1;
  info->bMotionDetectedPercentage = static_cast<BYTE>(6 * ((b[7] & 0x0F) + 1));
  return TRUE;
}

bool Prefix(const unsigned char* seg, int length, int* pos, const char* text, int compare, int skip) {
  if (*pos + compare > length || memcmp(seg + *pos, text, static_cast<size_t>(compare)) != 0) return false;
  *pos += skip;
  return true;
}

BOOL DecodeApp2(const unsigned char* data, int size, VIVO_SERIES series, VIVO_7000_V2_EMBEDDED_INFO* info) {
  unsigned char seg[256];
  int length = 0;
  if (!vivoExtractAppHeaderFromJPEG(data, size, 0xFFE2, seg, sizeof(seg), length)) return FALSE;
  int pos = 0;
  Prefix(seg, length, &pos, "field mode", 10, 10);
  Prefix(seg, length, &pos, "FM_PG Mode", 10, 10);
  Prefix(seg, length, &pos, "FM_IL Mode", 10, 10);
  Prefix(seg, length, &pos, "FE_PG", 5, 10);
  if (pos < length && seg[pos] == 2) {
    if (pos + 1 >= length) return FALSE;
    pos += 2 + seg[pos + 1];
  }
  if (pos >= length || seg[pos] != 1 || pos + 1 >= length) return FALSE;
  int elementLength = seg[pos + 1];
  pos += 2;
  if (elementLength < 20 || elementLength > length - pos) return FALSE;
  const unsigned char* element = seg + pos;
  info->dwDIAlert = vivoStatusInputs(element, series == Series_8000_VS);
  info->dwDOStatus = vivoStatusOutputs(element);
  const int userLength = 4 * element[19];
  const int rest = length - pos - 20;
  if (userLength > rest) return FALSE;
  int motion = 0;
  if (series == Series_8000_VS) {
    unsigned long outputs = info->dwDOStatus;
    vivoAnalysisUserData_8KVS(element + 20, rest, motion, outputs);
    info->dwDOStatus = static_cast<DWORD>(outputs);
  } else {
    vivoAnalysisUserData(element + 20, rest, motion);
  }
  info->bMotionDetected = motion != 0;
  return TRUE;
}

BOOL Decode3000(const unsigned char* data, int size, VIVO_3000_EMBEDDED_INFO* info) {
  if (size < 62) return FALSE;  // the status ends at byte 61
  const unsigned startCode = (static_cast<unsigned>(data[52]) << 14) | (data[53] << 6) | (data[54] >> 2);
  if (startCode != 32) return FALSE;
  info->dwDOStatus = data[60] & 0x01;
  info->dwDIAlert = (data[61] >> 4) & 0x01;
  info->bMotionDetected = (data[61] & 0xE0) != 0;
  return TRUE;
}

}  // namespace

BOOL CVivoIPCam::ExtractEmbeddedInfo(const unsigned char* data, int size, VIVO_EMBEDDED_INFO* info) {
  memset(info, 0, sizeof(*info));
  if (data == nullptr || size < 0) return FALSE;
  switch (m_ModelSeries) {
    case Series_2000: return Decode2000(data, size, &info->info_2000);
    case Series_2403:
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS:
      if (m_CompressType != COMPRESS_MJPEG) return TRUE;  // RTSP: the extension callback decodes
      return DecodeApp2(data, size, m_ModelSeries, &info->info_7000_V2);
    case Series_6000:
    case Series_7000: return TRUE;
    case Series_3000: return Decode3000(data, size, &info->info_3000);
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return FALSE;
  }
}

BOOL CVivoIPCam::MotionHold(BOOL detected) {
  const DWORD now = GetMsCount();
  if (detected) {
    m_dMotionStartTime = now;
    return TRUE;
  }
  if (m_bLastMotionStatus && now - m_dMotionStartTime > kMotionHoldMs) {
    m_dMotionStartTime = now;
    return FALSE;
  }
  return m_bLastMotionStatus;
}

void CVivoIPCam::ReportMotion(BOOL state) {
  if (state == m_bLastMotionStatus) return;
  MotionCallback(GetID(), state);
  m_bLastMotionStatus = state;
}

void CVivoIPCam::DispatchEmbeddedInfo(const VIVO_EMBEDDED_INFO& info) {
  BOOL state = m_bLastMotionStatus;
  switch (m_ModelSeries) {
    case Series_2000:
      IOStatusCallback(info.info_2000.dwDIAlert, info.info_2000.dwDOStatus, this, UPDATE_DI_DO);
      state = MotionHold(info.info_2000.bMotionDetected);
      break;
    case Series_3000:
      IOStatusCallback(info.info_3000.dwDIAlert, info.info_3000.dwDOStatus, this, UPDATE_DI_DO);
      state = MotionHold(info.info_3000.bMotionDetected);
      break;
    case Series_6000:
    case Series_7000: return;
    case Series_2403:
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS:
      state = MotionHold(info.info_7000_V2.bMotionDetected);
      IOStatusCallback(info.info_7000_V2.dwDIAlert, info.info_7000_V2.dwDOStatus, this, UPDATE_DI_DO);
      break;
    default: QV_ASSERT_FAILF("series %d", static_cast<int>(m_ModelSeries)); return;
  }
  ReportMotion(state);
}

void VivoRTPExtCallback(unsigned char* buffer, int length, void* camera) {
  if (buffer == nullptr && length != 0) QV_ASSERT_FAILF("extension without bytes");
  if (buffer == nullptr || length < 4 || camera == nullptr) return;
  CVivoIPCam* cam = static_cast<CVivoIPCam*>(camera);
  const long id = cam->GetID();
  if (id < 0 || id >= NUM_OF_IPCAM.load()) {
    if (id >= NUM_OF_IPCAM.load()) QV_ASSERT_FAILF("camera id %ld", id);
    return;
  }
  const unsigned profile = static_cast<unsigned>(buffer[0] << 8 | buffer[1]);
  const int words = buffer[2] << 8 | buffer[3];
  if ((profile != 0x5282 && profile != 0x3897 && profile != 0x7070) || 4 * words != length - 4) return;
  int pos = 4;
  while (pos < length && buffer[pos] == 0) ++pos;
  const unsigned char* element = nullptr;
  int elementLength = 0;
  while (pos < length) {
    const int type = buffer[pos++];
    if (pos >= length) return;
    if (type == 1) {
      int len = buffer[pos++];
      if ((len & 0x80) != 0 || len != length - pos || len < 20) return;
      element = buffer + pos;
      elementLength = len;
      break;
    }
    int len = buffer[pos++];
    if ((len & 0x80) != 0) {
      const int count = len & 0x7F;
      if (count != 1 && count != 2) return;
      if (pos + count > length) {
        QV_ASSERT_FAILF("extension element past the end");
        return;
      }
      len = count == 1 ? buffer[pos] : buffer[pos] << 8 | buffer[pos + 1];
      pos += count;
    }
    if (pos + len > length) {
      QV_ASSERT_FAILF("extension element past the end");
      return;
    }
    pos += len;
  }
  if (element == nullptr) return;
  const VIVO_SERIES series = static_cast<VIVO_SERIES>(cam->GetModelSeries());
  const bool videoServer = series == Series_8000_VS;
  const DWORD inputs = vivoStatusInputs(element, videoServer);
  DWORD outputs = videoServer ? 0 : vivoStatusOutputs(element);
  if (!videoServer && (element[10] & 0x02) != 0 && ((element[10] & 0x01) != 0 || (element[11] & 0xE0) != 0)) {
    QV_ASSERT_FAILF("further inputs on a camera");
  }
  const int userLength = 4 * element[19];
  if (userLength != elementLength - 20 || userLength <= 0) return;
  int motion = 0;
  if (videoServer) {
    unsigned long out = 0;
    vivoAnalysisUserData_8KVS(element + 20, userLength, motion, out);
    outputs = static_cast<DWORD>(out);
    cam->SetDOStatusBits(outputs);
  } else {
    vivoAnalysisUserData(element + 20, userLength, motion);
  }
  cam->ReportMotion(cam->MotionHold(motion != 0));
  IOStatusCallback(inputs, outputs, cam, UPDATE_DI_DO);
}
