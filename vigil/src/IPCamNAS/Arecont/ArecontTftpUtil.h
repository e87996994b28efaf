// Arecont cameras over TFTP: their server takes reads whose file name is a
// command ("getreg?...", "setreg?...", one picture "image?..." or "h264?...").
// A picture's last packet describes it (window, quality, sensor, I-frame,
// motion levels); the camera leaves out the JPEG tables and the H.264
// parameter sets, which RecoverImage puts back.
//
// The static operations keep no state: each call runs its own TFTP client
// and socket, so any thread may call them. An object belongs to the one
// receiver thread that parses its pictures.
#pragma once

#include "IPCamNAS/Arecont/ArecontHeader.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "core/IPCamConstLite.h"

enum ARECONT_RESOLUTION { ARECONT_RESOLUTION_FULL = 0, ARECONT_RESOLUTION_HALF = 1 };

struct ArecontInfo {
  unsigned long model = 0;
  unsigned long version = 65009;
  uint8_t mac[6] = {};
  static constexpr int motion_size = 64;
  uint8_t motion_array[motion_size] = {};
  uint8_t last_packet[1024] = {};
  int x0 = 0, y0 = 0, width = 0, height = 0;
  int black_white = 0;
  int iQuality = 0;
  int number_of_sensor = 0;
  int multisensor_is_zoomed = 0;
  BOOL iframe = FALSE;
  eCompressType compressType = COMPRESS_MJPEG;
  ARECONT_RESOLUTION resolution = ARECONT_RESOLUTION_FULL;
  Quality quality;
  long motion_detail[4] = {};
};

class ArecontTftpUtil {
 public:
  // The TFTP request port of the cameras.
  static constexpr DWORD kTftpPort = 69;
  static constexpr DWORD kTftpTimeoutMs = 5000;

  // One 16-bit register (big-endian) read within kTftpTimeoutMs per
  // receive. An answer other than exactly two bytes logs an assertion line;
  // a longer one gives its first two bytes, a shorter one 0.
  static unsigned RegisterGet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg);
  // One register write; the camera's answer is not examined.
  static void RegisterSet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg, DWORD val);

  // The picture request for the current compression type: x, y, width and
  // height are the window's edges (left, top, right, bottom).
  void FormatRequest(QvString& requestStr, const char* res, int x, int y, int width, int height, int quality,
                     int streamID, BOOL iframe, int kbps, int intraFramePeriod);
  // Fills the record from a last packet and prepares the JPEG header. Fields
  // whose bytes lie past the packet's end are not read: the picture then
  // carries no motion levels (zeros) and sensor 0.
  void ParseLastPacket(const char* data, int dataLen);
  // A decodable JPEG image or H.264 access unit from the camera's data and
  // its last packet; FALSE (with an assertion line) for a too short H.264
  // last packet or a too small output.
  BOOL RecoverImage(const char* pImageData, int inImageDataLen, const char* pLastPacket, int iLastPacketLen,
                    char* pOutRecoverImage, int inRecoverImageSize, int& outRecoverImageSize);
  BOOL HasMotion() const;

  void SetModel(int model) { m_ArecontInfo.model = static_cast<unsigned long>(model); }
  int GetModel() const { return static_cast<int>(m_ArecontInfo.model); }
  void SetCompressType(eCompressType compressType) { m_ArecontInfo.compressType = compressType; }
  void SetMotionDetail(long detail, int camidx);
  int GetChIndex() const { return m_ArecontInfo.number_of_sensor; }
  int IsNightMode() const { return m_ArecontInfo.black_white; }
  BOOL IsIFrame() const { return m_ArecontInfo.iframe; }
  BOOL IsPanoramicCam() const;
  const ArecontInfo& Info() const { return m_ArecontInfo; }

 private:
  // Offset of the I-frame byte is 92 minus this.
  int IFrameShift() const;

  ArecontInfo m_ArecontInfo;
};
