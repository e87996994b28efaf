// The codec configuration cache: MPEG-4 configuration headers and H.264
// parameter sets, as the frame callback finds them in frames.
#include <algorithm>
#include <cstring>

#include "core/DataCallback.h"
#include "core/DataCallbackCache.h"
#include "core/IPCamBaseLite.h"

namespace {

BYTE m_pMpeg4VOSHeader[MAX_NUM_OF_IPCAM][ZYLO_CODEC_CONFIG_MAX];
int m_pMpeg4VOSHeaderLen[MAX_NUM_OF_IPCAM];
BYTE m_pH264SPSHeader[MAX_NUM_OF_IPCAM][ZYLO_CODEC_CONFIG_MAX];
int m_pH264SPSHeaderLen[MAX_NUM_OF_IPCAM];
BYTE m_pH264PPSHeader[MAX_NUM_OF_IPCAM][ZYLO_CODEC_CONFIG_MAX];
int m_pH264PPSHeaderLen[MAX_NUM_OF_IPCAM];
constexpr int m_MaxH264SPSHeaderLen = ZYLO_CODEC_CONFIG_MAX;
constexpr int m_MaxH264PPSHeaderLen = ZYLO_CODEC_CONFIG_MAX;

// Configuration headers are searched only this far into a frame.
constexpr int kSearchLimit = 256;
// The layer header is kept up to this offset of the frame.
constexpr int kLayerHeaderEnd = 260;

bool Start3(const BYTE* p, BYTE code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }
bool Start4(const BYTE* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1; }

void Store(BYTE* dst, int* dstLen, const BYTE* src, int n) {
  n = std::min(n, ZYLO_CODEC_CONFIG_MAX);
  memcpy(dst, src, n);
  *dstLen = n;
}

// The first parameter set of NAL type nalType within the first 256
// positions, up to the next four-byte start code or the frame's end.
BOOL ParseParameterSet(const BYTE* frame, int length, int nalType, BYTE* dst, int* dstLen, int maxLen) {
  if (!frame || length <= 4) return FALSE;
  const int last = std::min(length - 5, kSearchLimit);
  for (int p = 0; p <= last; ++p) {
    if (!Start4(frame + p) || (frame[p + 4] & 0x1F) != nalType) continue;
    int end = length;
    for (int q = p + 4; q <= length - 5; ++q) {
      if (Start4(frame + q)) {
        end = q;
        break;
      }
    }
    Store(dst, dstLen, frame + p, std::min(end - p, maxLen));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int AppendCachedCodecConfig(long id, bool h264, BYTE* dst) {
  if (!IsCameraChannel(id)) return 0;
  if (!h264) {
    memcpy(dst, m_pMpeg4VOSHeader[id], m_pMpeg4VOSHeaderLen[id]);
    return m_pMpeg4VOSHeaderLen[id];
  }
  memcpy(dst, m_pH264SPSHeader[id], m_pH264SPSHeaderLen[id]);
  memcpy(dst + m_pH264SPSHeaderLen[id], m_pH264PPSHeader[id], m_pH264PPSHeaderLen[id]);
  return m_pH264SPSHeaderLen[id] + m_pH264PPSHeaderLen[id];
}

BOOL ParseMpeg4VOSHeader(long id, BYTE* frame, int length, void* camera) {
  if (!frame || !camera || !IsCameraChannel(id) || length < 4) return FALSE;
  const CIPCamBaseLite* cam = static_cast<CIPCamBaseLite*>(camera);
  const bool objectStart = frame[0] == 0 && frame[1] == 0 && frame[2] == 1 && frame[3] <= 0x1F;
  if (!Start3(frame, 0xB0) && !(cam->m_bIFrameNoHeaderB0 && objectStart)) return FALSE;
  const int last = std::min(length - 4, kSearchLimit);
  if (!cam->m_bIFrameHeaderInFirstFrame) {
    const BYTE endMark = cam->m_bIFrameNoHeaderB6 ? 0xB6 : 0xB3;
    for (int p = 4; p <= last; ++p) {
      if (Start3(frame + p, endMark)) {
        Store(m_pMpeg4VOSHeader[id], &m_pMpeg4VOSHeaderLen[id], frame, p);
        return TRUE;
      }
    }
    return FALSE;
  }
  for (int p = 4; p <= last; ++p) {
    if (Start3(frame + p, 0x20)) {
      Store(m_pMpeg4VOSHeader[id], &m_pMpeg4VOSHeaderLen[id], frame + p, std::min(kLayerHeaderEnd, length) - p);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL ParseH264SPSHeader(long id, BYTE* frame, int length) {
  if (!IsCameraChannel(id)) return FALSE;
  return ParseParameterSet(frame, length, 7, m_pH264SPSHeader[id], &m_pH264SPSHeaderLen[id], m_MaxH264SPSHeaderLen);
}

BOOL ParseH264PPSHeader(long id, BYTE* frame, int length, void*) {
  if (!IsCameraChannel(id)) return FALSE;
  return ParseParameterSet(frame, length, 8, m_pH264PPSHeader[id], &m_pH264PPSHeaderLen[id], m_MaxH264PPSHeaderLen);
}

int SantecH264HeaderShift(BYTE* frame) {
  // Reads at most 516 bytes: start codes at positions below 512 and the NAL
  // header byte after them.
  constexpr int kScan = 512;
  if (!frame) return 0;
  int a = -1;
  for (int i = 0; i < kScan; ++i) {
    if (Start4(frame + i) && (frame[i + 4] & 0x1F) == 7) {
      a = i;
      break;
    }
  }
  if (a < 0) return 0;
  for (int j = a + 1; j < kScan; ++j) {
    if (Start4(frame + j) && ((frame[j + 4] & 0x1F) == 7 || j == a + 14)) return j;
  }
  return 0;
}
