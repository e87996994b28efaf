#include "IPCamNAS/CamKit/CamPacketTyping.h"

#include <cstring>

#include "core/IPCamBaseLite.h"

PacketType CamMpeg4FrameType(const BYTE* data, int length, CamMpeg4Rule rule) {
  if (data == nullptr || length < 4 || data[0] != 0 || data[1] != 0 || data[2] != 1) return kPACKET_TYPE_P;
  const BYTE code = data[3];
  if (code == 0xB0 || code == 0xB3) return kPACKET_TYPE_I;
  if (rule == CAM_MPEG4_HEADERS_OR_INTRA_B6 && code == 0xB6 && length >= 5 && data[4] < 0x40) return kPACKET_TYPE_I;
  if (rule == CAM_MPEG4_HEADERS_OR_OBJECT && code == 0x00) return kPACKET_TYPE_I;
  if (rule == CAM_MPEG4_HEADERS_OR_USER_DATA && code == 0xB2) return kPACKET_TYPE_I;
  return kPACKET_TYPE_P;
}

PacketType CamVideoFrameType(int compressType, const BYTE* data, int length, CamMpeg4Rule rule) {
  switch (compressType) {
    case COMPRESS_MJPEG: return kPACKET_TYPE_I;
    case COMPRESS_MPEG4: return CamMpeg4FrameType(data, length, rule);
    case COMPRESS_H264: return static_cast<PacketType>(CIPCamBaseLite::H264FrameType(data, length));
    default: return kPACKET_TYPE_NONE;
  }
}

int CamUserDataTrailerLength(const BYTE* frame, int length) {
  static const BYTE kBlockStart[4] = {0x00, 0x00, 0x01, 0xB2};
  constexpr int kBlock = 44;
  if (frame == nullptr) return 0;
  if (length >= kBlock && memcmp(frame + length - kBlock, kBlockStart, 4) == 0) return kBlock;
  if (length >= kBlock + 2 && memcmp(frame + length - kBlock - 2, kBlockStart, 4) == 0) return kBlock + 2;
  return 0;
}
