#include "IPCamNAS/Arecont/ArecontTftpUtil.h"

#include <cstdio>
#include <cstring>

#include "TftpHelper/TftpHelper.h"
#include "base/QvAssert.h"

unsigned ArecontTftpUtil::RegisterGet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg) {
  CTFTPHelper tftp(addr, port);
  tftp.SetArecontWorkAround(TRUE);
  char command[80];
  snprintf(command, sizeof(command), "getreg?page=%u;reg=%u;", static_cast<unsigned>(page), static_cast<unsigned>(reg));
  tftp.TFTPOperationRead(command, kTftpTimeoutMs);
  const int got = tftp.GetTotalReadSize();
  if (got != 2) {
    QV_ASSERT_FAILF("register %u/%u: %d bytes", static_cast<unsigned>(page), static_cast<unsigned>(reg), got);
  }
  // A longer answer still begins with the register; a shorter one holds none.
  WORD value = 0;
  if (got < 2 || !tftp.GetWord(0, value)) return 0;
  return value;
}

void ArecontTftpUtil::RegisterSet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg, DWORD val) {
  CTFTPHelper tftp(addr, port);
  tftp.SetArecontWorkAround(TRUE);
  char command[96];
  snprintf(command, sizeof(command), "setreg?page=%u;reg=%u;val=%u;", static_cast<unsigned>(page),
           static_cast<unsigned>(reg), static_cast<unsigned>(val));
  tftp.TFTPOperationRead(command, kTftpTimeoutMs);
}

namespace {

constexpr int kNightModel1 = 3130;
constexpr int kNightModel2 = 3135;
constexpr int kTen = 10005;

bool DayNight(unsigned long model) { return model == kNightModel1 || model == kNightModel2; }

// Models of the last group whose last packet carries motion levels.
bool HasMotionRange(unsigned long model) {
  static const unsigned long kModels[] = {1300, 2100, 3100, 5100, 1305, 2105, 3105, 5105, 1355,
                                          2155, 3155, 5155, kTen, 2805, 1315, 1325, 2815, 2825};
  for (unsigned long m : kModels)
    if (m == model) return true;
  return false;
}

// A big-endian word or byte at off, when the packet holds it.
struct LastPacket {
  const uint8_t* p;
  int len;
  bool Has(int off, int n) const { return off >= 0 && off + n <= len; }
  int Byte(int off) const { return Has(off, 1) ? p[off] : 0; }
  int Word(int off) const { return Has(off, 2) ? (p[off] << 8 | p[off + 1]) : 0; }
};

}  // namespace

BOOL ArecontTftpUtil::IsPanoramicCam() const {
  const unsigned long m = m_ArecontInfo.model;
  return m == 8180 || m == 8360 || m == 8185 || m == 8365;
}

int ArecontTftpUtil::IFrameShift() const {
  if (IsPanoramicCam()) return 4;
  if (m_ArecontInfo.model == kNightModel2) return -5;
  return 0;
}

void ArecontTftpUtil::SetMotionDetail(long detail, int camidx) {
  if (camidx < 0 || camidx > 3) {
    QV_ASSERT_FAILF("sensor index %d", camidx);
    return;
  }
  m_ArecontInfo.motion_detail[camidx] = detail;
}

void ArecontTftpUtil::FormatRequest(QvString& requestStr, const char* res, int x, int y, int width, int height,
                                    int quality, int streamID, BOOL iframe, int kbps, int intraFramePeriod) {
  m_ArecontInfo.iQuality = quality;
  if (m_ArecontInfo.compressType == COMPRESS_MJPEG) {
    if (IsPanoramicCam()) {
      requestStr = "image?";
      return;
    }
    requestStr.Format("image?res=%s;x0=%d;y0=%d;x1=%d;y1=%d;quality=%d;doublescan=1;ssn=%d;", res, x, y, width, height,
                      quality, streamID);
  } else if (m_ArecontInfo.compressType == COMPRESS_H264) {
    if (IsPanoramicCam()) {
      requestStr = "h264?";
      return;
    }
    if (m_ArecontInfo.model == kNightModel2 && m_ArecontInfo.black_white == 1) {
      width = 2 * width / 3;
      height = 2 * height / 3;
    }
    QvString rate, period;
    if (kbps > 0) {
      rate.Format("bitrate=%d;", kbps);
      period.Format("intra_period=%d;", intraFramePeriod);
    }
    requestStr.Format("h264?res=%s;x0=%d;y0=%d;x1=%d;y1=%d;qp=%d;doublescan=1;iframe=%d;%s%sssn=%d;", res, x, y, width,
                      height, 37 - quality, iframe ? 1 : 0, rate.c_str(), period.c_str(), streamID);
  }
}

void ArecontTftpUtil::ParseLastPacket(const char* data, int dataLen) {
  ArecontInfo& a = m_ArecontInfo;
  const LastPacket lp{reinterpret_cast<const uint8_t*>(data), data ? dataLen : 0};
  for (int i = 0; i < 6; ++i) a.mac[i] = static_cast<uint8_t>(lp.Byte(6 + i));
  if (!DayNight(a.model)) a.black_white = 0;
  int right = 0, bottom = 0, quality = a.iQuality, motionAt = -1;
  if (DayNight(a.model)) {
    a.x0 = lp.Word(12);
    a.y0 = lp.Word(14);
    right = lp.Word(16);
    bottom = lp.Word(18);
    if (lp.Has(20, 1) && lp.Byte(20) <= 1) a.black_white = lp.Byte(20);
    motionAt = 21;
  } else if (IsPanoramicCam()) {
    a.x0 = lp.Word(14);
    a.y0 = lp.Word(16);
    right = lp.Word(18);
    bottom = lp.Word(20);
    const int bits = lp.Byte(12);
    a.number_of_sensor = bits & 3;
    a.resolution = (bits & 4) ? ARECONT_RESOLUTION_FULL : ARECONT_RESOLUTION_HALF;
    a.multisensor_is_zoomed = bits & 8;
    quality = lp.Byte(13);
    motionAt = 24;
  } else {
    a.x0 = lp.Word(82);
    a.y0 = lp.Word(84);
    right = lp.Word(86);
    bottom = lp.Word(88);
    a.resolution = (lp.Byte(80) & 4) ? ARECONT_RESOLUTION_FULL : ARECONT_RESOLUTION_HALF;
    quality = lp.Byte(81);
    if (HasMotionRange(a.model)) motionAt = 16;
  }
  a.width = right - a.x0;
  a.height = bottom - a.y0;
  if (!DayNight(a.model) && !IsPanoramicCam()) {
    if (a.width == 0 && a.model == 3100) a.width = 2048;
    if (a.resolution == ARECONT_RESOLUTION_HALF) {
      a.width /= 2;
      a.height /= 2;
    }
  }
  a.quality.LoadHeaderByQuality(a.width, a.height, quality);
  if (motionAt >= 0) {
    if (lp.Has(motionAt, ArecontInfo::motion_size)) memcpy(a.motion_array, lp.p + motionAt, ArecontInfo::motion_size);
    else memset(a.motion_array, 0, sizeof(a.motion_array));
  }
  if (a.compressType == COMPRESS_H264) a.iframe = lp.Byte(92 - IFrameShift()) != 0;
}

BOOL ArecontTftpUtil::RecoverImage(const char* pImageData, int inImageDataLen, const char* pLastPacket,
                                   int iLastPacketLen, char* pOutRecoverImage, int inRecoverImageSize,
                                   int& outRecoverImageSize) {
  ArecontInfo& a = m_ArecontInfo;
  ParseLastPacket(pLastPacket, iLastPacketLen);
  if (pImageData == nullptr || inImageDataLen < 0 || pOutRecoverImage == nullptr) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  if (a.compressType == COMPRESS_MJPEG) {
    const std::vector<uint8_t>& header = *a.quality.Header();
    const int hs = static_cast<int>(header.size());
    // The camera's own start-of-image marker is replaced by the header's.
    const int body = inImageDataLen >= 2 ? inImageDataLen - 2 : 0;
    if (inRecoverImageSize < hs || inRecoverImageSize - hs < body) {
      QV_ASSERT_FAILF("picture of %d bytes past %d", hs + body, inRecoverImageSize);
      return FALSE;
    }
    memcpy(pOutRecoverImage, header.data(), header.size());
    if (body > 0) memcpy(pOutRecoverImage + hs, pImageData + 2, static_cast<size_t>(body));
    outRecoverImageSize = hs + body;
    return TRUE;
  }
  if (a.compressType != COMPRESS_H264) return TRUE;
  if (iLastPacketLen < 93 - IFrameShift()) {
    QV_ASSERT_FAILF("H.264 last packet of %d bytes", iLastPacketLen);
    return FALSE;
  }
  uint8_t prefix[40];
  int n = 0;
  prefix[n++] = 0;
  if (a.iframe) n += create_sps_pps(a.width, a.height, 0, prefix + n, 30);
  if (!(inImageDataLen >= 2 && pImageData[0] == 0 && pImageData[1] == 0)) {
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    memcpy(prefix + n, kStart, 4);
    n += 4;
    prefix[n++] = a.iframe ? 0x65 : 0x41;
  }
  int keep = inImageDataLen;
  while (keep > 0 && pImageData[keep - 1] == 0) --keep;
  if (inRecoverImageSize < n || inRecoverImageSize - n < inImageDataLen ||
      inRecoverImageSize - n - keep < static_cast<int>(sizeof(unit_del))) {
    QV_ASSERT_FAILF("frame of %d bytes past %d", n + inImageDataLen, inRecoverImageSize);
    return FALSE;
  }
  memcpy(pOutRecoverImage, prefix, static_cast<size_t>(n));
  memcpy(pOutRecoverImage + n, pImageData, static_cast<size_t>(keep));
  memcpy(pOutRecoverImage + n + keep, unit_del, sizeof(unit_del));
  outRecoverImageSize = n + keep + static_cast<int>(sizeof(unit_del));
  return TRUE;
}

BOOL ArecontTftpUtil::HasMotion() const {
  const ArecontInfo& a = m_ArecontInfo;
  const int sensor = IsPanoramicCam() ? (a.number_of_sensor & 3) : 0;
  const long threshold = a.motion_detail[sensor];
  for (uint8_t level : a.motion_array)
    if (static_cast<long>(level) >= threshold) return TRUE;
  return FALSE;
}
