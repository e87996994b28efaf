// The driver's answers to the frame path for every frame: the stream
// header's tag, the packet size correction, the video and audio packet
// types, and the frame gate through which the driver's own receivers
// hand frames to the core.
#include <cstring>

#include "IPCamNAS/Vivotek/Vivo3000PacketHeader.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"

namespace {

struct RateType {
  int rate;
  PacketType type;
};

const RateType kAac[] = {{16000, kPACKET_TYPE_AAAC_1K}, {32000, kPACKET_TYPE_AAAC_2K},
                         {48000, kPACKET_TYPE_AAAC_3K}, {64000, kPACKET_TYPE_AAAC_4K},
                         {96000, kPACKET_TYPE_AAAC_6K}, {128000, kPACKET_TYPE_AAAC_8K_2CH}};
const RateType kAmr[] = {{4750, kPACKET_TYPE_GAMR_4750},   {5150, kPACKET_TYPE_GAMR_5150},
                         {5900, kPACKET_TYPE_GAMR_5900},   {6700, kPACKET_TYPE_GAMR_6700},
                         {7400, kPACKET_TYPE_GAMR_7400},   {7950, kPACKET_TYPE_GAMR_7950},
                         {10200, kPACKET_TYPE_GAMR_10200}, {12200, kPACKET_TYPE_GAMR_12200}};

template <size_t N>
PacketType Lookup(const RateType (&table)[N], int rate) {
  for (const RateType& r : table) {
    if (r.rate == rate) return r.type;
  }
  QV_ASSERT_FAILF("audio bit rate %d", rate);
  return kPACKET_TYPE_NONE;
}

PacketType AacOrAmr(DWORD codec, int aacRate, int amrRate) {
  if (codec == qvACodecAAC) return Lookup(kAac, aacRate);
  if (codec == qvACodecGAMR) return Lookup(kAmr, amrRate);
  return kPACKET_TYPE_NONE;
}

// Series whose newer streams are typed by their content.
bool TypedByContent(VIVO_SERIES series, eCompressType codec) {
  return series == Series_8000 || series == Series_8000_VS || (series == Series_7000_V2 && codec == COMPRESS_H264);
}

}  // namespace

void CVivoIPCam::SetZyloFileHeader() {
  if (m_ModelSeries == Series_3000) {
    memcpy(m_ZyloFileHeaderExt.tag, "VIVO", 4);
    return;
  }
  const char* tag = m_CompressType == COMPRESS_MJPEG   ? "QVMJ"
                    : m_CompressType == COMPRESS_MPEG4 ? "QVM4"
                    : m_CompressType == COMPRESS_H264  ? "H264"
                                                       : nullptr;
  if (tag == nullptr) {
    QV_ASSERT_FAILF("stream header for compression %d", static_cast<int>(m_CompressType));
    return;
  }
  memcpy(m_ZyloFileHeaderExt.tag, tag, 4);
}

int CVivoIPCam::GetPacketOffset() const { return m_ModelSeries == Series_3000 ? -kVivo3000HeaderSize : 0; }

int CVivoIPCam::GetDINum() { return static_cast<int>(m_currParam.m_dwDINum); }

int CVivoIPCam::GetDONum() { return static_cast<int>(m_currParam.m_dwDONum); }

DWORD CVivoIPCam::EstimateAudioBufferSize() { return 0; }

BOOL CVivoIPCam::GetVideoPacketType(PacketType* type, DWORD firstFourBytes) {
  if (m_CompressType == COMPRESS_MJPEG) {
    *type = kPACKET_TYPE_I;  // every JPEG picture stands alone
    return TRUE;
  }
  if (TypedByContent(m_ModelSeries, m_CompressType)) return FALSE;
  PacketType t = kPACKET_TYPE_NONE;
  if (m_CompressType == COMPRESS_MPEG4) {
    const BYTE* b = reinterpret_cast<const BYTE*>(&firstFourBytes);
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xB0) t = kPACKET_TYPE_I;
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xB6) t = kPACKET_TYPE_P;
  } else {
    QV_ASSERT_FAILF("video type for compression %d", static_cast<int>(m_CompressType));
  }
  *type = t;
  return t != kPACKET_TYPE_NONE;
}

BOOL CVivoIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  PacketType t = kPACKET_TYPE_NONE;
  if (m_ModelSeries == Series_3000) {
    if (length >= kVivo3000HeaderSize) {
      const auto* header = reinterpret_cast<const VIVO_PACKET_HEADER_PLUS_OFFSET*>(frame);
      if (header->IsIFrame()) {
        t = kPACKET_TYPE_I;
      } else if (header->IsPFrame()) {
        t = kPACKET_TYPE_P;
      }
    }
    if (t == kPACKET_TYPE_NONE) QV_ASSERT_FAILF("3000-series frame of no type");
  } else if (TypedByContent(m_ModelSeries, m_CompressType)) {
    if (m_CompressType == COMPRESS_MPEG4) {
      t = static_cast<PacketType>(GetMpeg4FrameType(frame, length));
    } else if (m_CompressType == COMPRESS_H264) {
      t = static_cast<PacketType>(H264FrameType(frame, length));
    } else {
      QV_ASSERT_FAILF("video type for compression %d", static_cast<int>(m_CompressType));
    }
  } else {
    // The start code should have decided.
    QV_ASSERT_FAILF("content typing for series %d", static_cast<int>(m_ModelSeries));
  }
  *type = t;
  return t != kPACKET_TYPE_NONE;
}

BOOL CVivoIPCam::GetAudioPacketType(PacketType* type) {
  const DWORD codec = m_currParam.m_AudioCodec;
  PacketType t = kPACKET_TYPE_NONE;
  switch (m_ModelSeries) {
    case Series_7000_V2:
    case Series_8000:
    case Series_8000_VS: {
      const VIVO_7000_V2_AUDIO_INFO& a = m_AudioInfo.audio_7000_v2;
      if (strcmp(a.m_AudioInCodecType_s0, "aac4") == 0 || strcmp(a.m_AudioInCodecType_s0, "gamr") == 0) {
        t = AacOrAmr(codec, a.m_AudioInAAC4Bitrate_s0, a.m_AudioInGARMBitrate_s0);
      } else if (strcmp(a.m_AudioInCodecType_s0, "g711") == 0) {
        if (strcmp(a.m_AudioInG711Mode_s0, "pcma") == 0) {
          t = kPACKET_TYPE_AG711_ALAW;
        } else if (strcmp(a.m_AudioInG711Mode_s0, "pcmu") == 0) {
          t = kPACKET_TYPE_AG711_MULAW;
        } else {
          return FALSE;
        }
      } else if (codec != qvACodecNone) {
        QV_ASSERT_FAILF("audio codec text");
      }
      break;
    }
    case Series_7000:
      t = AacOrAmr(codec, m_AudioInfo.audio_7000.m_Audio_aacbitrate, m_AudioInfo.audio_7000.m_Audio_amrbitrate);
      break;
    case Series_6000:
      if (codec == qvACodecG7221) {
        if (m_AudioInfo.audio_6000.m_bitrate == 24000) {
          t = kPACKET_TYPE_G7221_24K;
        } else if (m_AudioInfo.audio_6000.m_bitrate == 32000) {
          t = kPACKET_TYPE_G7221_32K;
        } else {
          QV_ASSERT_FAILF("G.722.1 at %d", m_AudioInfo.audio_6000.m_bitrate);
        }
      } else if (codec == qvACodecG729A) {
        QV_ASSERT_FAILF("G.729A audio is not recorded");
      }
      break;
    case Series_3000:
      t = kPACKET_TYPE_AUDIO;  // the frames carry their own header
      break;
    default: break;
  }
  *type = t;
  return t != kPACKET_TYPE_NONE;
}

void CVivoIPCam::FnWrap_DataCallback(unsigned char* buffer, int length, int isAudio, void* camera) {
  CVivoIPCam* cam = static_cast<CVivoIPCam*>(camera);
  if (cam == nullptr) return;
  if (!isAudio) {
    VIVO_EMBEDDED_INFO info;
    if (!cam->ExtractEmbeddedInfo(buffer, length, &info)) {
      QV_ASSERT_FAILF("frame without its status dropped");
      return;
    }
    cam->DispatchEmbeddedInfo(info);
  }
  DataCallback(buffer, length, isAudio, GetMsCount(), cam);
}
