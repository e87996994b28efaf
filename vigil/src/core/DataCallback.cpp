// The main-stream frame path: classification, statistics, audio gathering,
// packet headers and routing to the live pool and the record store.
#include "core/DataCallback.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "base/wxutil_linux.h"
#include "core/DataCallbackCache.h"
#include "core/FrameSinks.h"
#include "formats/H264SliceStart.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamStatus.h"

namespace {

// The statistics window: rates are computed once more than this has passed.
constexpr DWORD kStatWindowMs = 3000;

// Audio gathering of one camera.
struct AudioGather {
  CQvCritSec cs;
  // Guarded by cs.
  BYTE* data = nullptr;  // new BYTE[size]
  int size = 0;
  int index = 0;  // bytes gathered
  int count = 1;  // 1 + frames gathered
};

AudioGather m_audio[MAX_NUM_OF_IPCAM];
// Set by DataCallbackClose, cleared by DataCallbackInitial; read under the
// gathering locks.
std::atomic<bool> s_closed{false};
// The every-second-frame toggle, one per camera (a shared one would let two
// cameras each count every frame or none); under the camera's data lock.
BOOL m_FrameFlag[MAX_NUM_OF_IPCAM];

DWORD FirstWord(const BYTE* frame, int length) {
  DWORD w = 0;
  for (int i = 0; i < 4 && i < length; ++i) w |= static_cast<DWORD>(frame[i]) << (8 * i);
  return w;
}

void FillHeader(BYTE* dst, PacketType type, DWORD timeStamp, DWORD size) {
  ZyloPacketHeader h;
  h.tag = ZYLO_PACKET_TAG;
  h.packet_type = type;
  h.time_stamp = timeStamp;
  h.packet_size = size;
  memcpy(dst, &h, sizeof(h));
}

void AddToPacketSize(BYTE* header, int delta) {
  ZyloPacketHeader h;
  memcpy(&h, header, sizeof(h));
  h.packet_size += static_cast<DWORD>(delta);
  memcpy(header, &h, sizeof(h));
}

// Counts pictures, not callbacks: the frame rate is what the camera films.
bool CountsAsPicture(CIPCamBaseLite* cam, const BYTE* frame, int length) {
  return cam->GetCompressType() != COMPRESS_H264 || H264BeginsPicture(frame, length);
}

void UpdateStatistics(CIPCamBaseLite* cam, long id, const BYTE* frame, int length, BOOL isAudio, DWORD now) {
  NVRStatisticsInfo& st = g_statInfo;
  if (st.g_dwCallbackPrevCalcTime[id] == 0) {
    st.g_dwCallbackPrevCalcTime[id] = now;
    st.g_dwCallbackRecvFrameSize[id] = 0;
    st.g_dwCallbackRecvFrameCount[id] = 0;
  }
  st.g_dwCallbackRecvFrameSize[id] += static_cast<DWORD>(length);
  if (!isAudio && CountsAsPicture(cam, frame, length)) {
    bool count = true;
    if (cam->m_bH264_FullD1_OverCount) {
      count = !m_FrameFlag[id];
      m_FrameFlag[id] = !m_FrameFlag[id];
    }
    if (count) st.g_dwCallbackRecvFrameCount[id] += 1;
  }
  const DWORD elapsed = now - st.g_dwCallbackPrevCalcTime[id];
  if (elapsed > kStatWindowMs) {
    st.g_fCallbackFramerate[id] = static_cast<float>(st.g_dwCallbackRecvFrameCount[id]) * 1000.0f / elapsed;
    st.g_fCallbackBitrate[id] = static_cast<float>(st.g_dwCallbackRecvFrameSize[id]) * 8.0f / elapsed;
    st.g_dwCallbackPrevCalcTime[id] = now;
    st.g_dwCallbackRecvFrameSize[id] = 0;
    st.g_dwCallbackRecvFrameCount[id] = 0;
  }
}

// REQUIRES: g.cs held.
void ClearGather(AudioGather& g) {
  delete[] g.data;
  g.data = nullptr;
  g.size = 0;
  g.index = 0;
  g.count = 1;
}

// Makes room for need bytes, keeping what was gathered. FALSE when the
// buffer cannot grow (the frame is then dropped).
bool Reserve(AudioGather& g, long need) {
  if (need <= g.size) return true;
  if (need > (1L << 30)) return false;
  BYTE* grown = new BYTE[need];
  if (g.index > 0) memcpy(grown, g.data, g.index);
  delete[] g.data;
  g.data = grown;
  g.size = static_cast<int>(need);
  return true;
}

void HandleAudio(CIPCamBaseLite* cam, long id, BYTE* frame, int length, DWORD now) {
  PacketType type = kPACKET_TYPE_NONE;
  if (!cam->IsAudioPacketReady() || !cam->GetAudioPacketType(&type)) return;
  AudioGather& g = m_audio[id];
  CQvAutoLock lock(&g.cs);
  if (s_closed.load()) return;
  const int perPacket = cam->m_iAudio_Package_Count;
  // Room for a whole packet of frames of this size, and always for what is
  // appended now (frames of a packet need not be the same size).
  const long need = std::max(static_cast<long>(g.index) + length, static_cast<long>(std::max(perPacket, 1)) * length);
  if (!Reserve(g, need)) {
    QV_ASSERT_FAILF("audio packet of %ld bytes refused", need);
    return;
  }
  memcpy(g.data + g.index, frame, length);
  g.index += length;
  if (g.count < perPacket) {
    ++g.count;
    return;
  }
  if (type == kPACKET_TYPE_A8KPCM_REV) {
    for (int i = 0; i + 1 < g.index; i += 2) std::swap(g.data[i], g.data[i + 1]);
    type = kPACKET_TYPE_A8KPCM;
  }
  BYTE header[sizeof(ZyloPacketHeader)];
  FillHeader(header, type, 0, static_cast<DWORD>(g.index + cam->GetPacketOffset()));
  PacketReadyCallback(id, header, sizeof(header), g.data, g.index, type, TRUE, now);
  g.index = 0;
  g.count = 1;
}

// Frame kind: sent unchanged, or with the cached configuration in front.
enum FrameKind { kKindNone = 0, kKindPlain = 1, kKindWithConfig = 2 };

FrameKind ClassifyMpeg4(CIPCamBaseLite* cam, long id, BYTE* frame, int length) {
  if (length < 4 || frame[0] != 0 || frame[1] != 0 || frame[2] != 1) return kKindPlain;
  const BYTE code = frame[3];
  if (code == 0xB0 || (cam->m_bIFrameNoHeaderB0 && code <= 0x1F)) {
    ParseMpeg4VOSHeader(id, frame, length, cam);
    return kKindPlain;
  }
  if (code == 0xB3) return kKindWithConfig;
  if (code == 0xB2 && cam->m_bIFrameNoHeaderB2) return kKindWithConfig;
  if (code == 0xB6 && cam->m_bIFrameNoHeaderB6 && length > 4 && (frame[4] >> 6) == 0) return kKindWithConfig;
  return kKindPlain;
}

FrameKind ClassifyH264(CIPCamBaseLite* cam, long id, BYTE* frame, int length, PacketType type) {
  int shift = 0;
  if (cam->m_bH264_SANTEC_FirstFrame_Header && length >= 516) shift = SantecH264HeaderShift(frame);
  if (length > 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 0 && frame[3] == 1 && cam->m_bH264IFrameNoHeader) {
    const int nal = frame[4] & 0x1F;
    if (nal == 7 || nal == 8) {
      ParseH264SPSHeader(id, frame + shift, length - shift);
      ParseH264PPSHeader(id, frame + shift, length - shift, cam);
    }
  }
  // Parameter sets go in front of a key picture's first slice only: between
  // two slices of one picture they would end it there, and a decoder that
  // follows the standard splits the picture in two.
  return cam->m_bH264IFrameNoHeader && type == kPACKET_TYPE_I && H264BeginsPicture(frame, length) ? kKindWithConfig
                                                                                                  : kKindPlain;
}

void HandleVideo(CIPCamBaseLite* cam, long id, BYTE* frame, int length, PacketType type, FrameKind kind, DWORD now,
                 DWORD pictureMs) REQUIRES(cam->GetCsData()) {
  cam->SetCurrPacketTime(now);
  if (!cam->IsVideoPacketReady()) return;
  if (cam->IsCompressTypeChanged()) {
    cam->SetCompressTypeChanged(FALSE);
    cam->SetZyloFileHeader();
    PacketReadyCallback(id, nullptr, 0, cam->GetZyloFileHeader(), sizeof(ZyloFileHeaderExt), kPACKET_TYPE_HEADER, FALSE,
                        0);
  }
  BYTE header[ZYLO_MAX_PACKET_HEADER];
  int headerLength = sizeof(ZyloPacketHeader);
  FillHeader(header, type, cam->EvaluatePictureTimeDiff(pictureMs), static_cast<DWORD>(length));
  if (kind == kKindWithConfig) {
    if (type != kPACKET_TYPE_I) QV_ASSERT_FAILF("configuration in front of packet type %u", unsigned(type));
    const int added = AppendCachedCodecConfig(id, cam->m_bH264IFrameNoHeader, header + headerLength);
    headerLength += added;
    AddToPacketSize(header, added);
  }
  const int offset = cam->GetPacketOffset();
  if (offset != 0) {
    if (kind == kKindWithConfig) QV_ASSERT_FAIL();
    AddToPacketSize(header, offset);
  }
  PacketReadyCallback(id, header, headerLength, frame, length, type, FALSE, cam->StoredPictureTime());
}

}  // namespace

void DataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera) {
  if (!camera) {
    QV_ASSERT_FAIL();
    return;
  }
  if (!frame || length <= 0) return;
  CIPCamBaseLite* cam = static_cast<CIPCamBaseLite*>(camera);
  CQvAutoLock lock(cam->GetCsData());
  const DWORD now = GetMsCount();
  const long id = cam->GetID();
  PacketType type = kPACKET_TYPE_NONE;
  FrameKind kind = kKindNone;
  if (isAudio) {
    if (!cam->GetAudioPacketType(&type)) return;
  } else {
    if (!cam->GetVideoPacketType(&type, FirstWord(frame, length)) && !cam->GetVideoPacketType(&type, frame, length)) {
      // A configuration-only frame still fills the cache below.
      if (!cam->m_bH264IFrameNoHeader && !cam->m_bMpeg4IFrameNoHeader) return;
      type = kPACKET_TYPE_NONE;
    }
    if (type == kPACKET_TYPE_I && !cam->IsFirstI()) cam->SetFitstI(TRUE);
    switch (cam->GetCompressType()) {
      case COMPRESS_MPEG4: kind = ClassifyMpeg4(cam, id, frame, length); break;
      case COMPRESS_H264: kind = ClassifyH264(cam, id, frame, length, type); break;
      default: kind = kKindPlain; break;
    }
  }
  if (!cam->IsFirstI() || type == kPACKET_TYPE_NONE || !IsCameraChannel(id)) return;
  cam->SetChStatus(qvCamConnected);
  UpdateStatistics(cam, id, frame, length, isAudio, now);
  if (isAudio) {
    HandleAudio(cam, id, frame, length, now);
  } else {
    HandleVideo(cam, id, frame, length, type, kind, now, msTime);
  }
}

void PacketReadyCallback(long cameraID, BYTE* header, int headerLength, BYTE* payload, int payloadLength,
                         PacketType type, BOOL isAudio, DWORD msTime) {
  ILivePacketSink* live = LivePacketSink();
  IRecordPacketSink* record = RecordPacketSink();
  if (!live || !record) return;
  if (!IsCameraChannel(cameraID)) {
    QV_ASSERT_FAILF("PacketReadyCallback: camera %ld", cameraID);
    return;
  }
  if (type == kPACKET_TYPE_HEADER) {
    live->PutLiveHeader(cameraID, payload, payloadLength);
    record->SetFileHeader(cameraID, payload, payloadLength);
    return;
  }
  const RECORDING_STATUS status = isAudio ? kRECORDING_STATUS_NONE : g_RecordingStatus[cameraID].load();
  // One copy, shared by the pool and the store.
  const PacketBytes bytes =
      live->PutSharedLivePacket(cameraID, header, headerLength, payload, payloadLength, isAudio, status);
  if (bytes) {
    record->HandleSharedPacket(cameraID, bytes, headerLength, type, isAudio, msTime);
  } else {
    record->HandlePacket(cameraID, header, headerLength, payload, payloadLength, type, isAudio, msTime);
  }
}

void DataCallbackInitial() {
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
    g_statInfo.ClearCallbackStatistics(c);
    m_FrameFlag[c] = FALSE;
    CQvAutoLock lock(&m_audio[c].cs);
    ClearGather(m_audio[c]);
  }
  s_closed.store(false);
}

void DataCallbackClose() {
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
    CQvAutoLock lock(&m_audio[c].cs);
    s_closed.store(true);
    ClearGather(m_audio[c]);
  }
}

void DefaultRTPExtCallback(BYTE* data) { delete[] data; }

namespace {
std::atomic<ILivePacketSink*> s_liveSink{nullptr};
std::atomic<IRecordPacketSink*> s_recordSink{nullptr};
}  // namespace

void SetFrameSinks(ILivePacketSink* live, IRecordPacketSink* store) {
  s_liveSink.store(live, std::memory_order_release);
  s_recordSink.store(store, std::memory_order_release);
}

ILivePacketSink* LivePacketSink() { return s_liveSink.load(std::memory_order_acquire); }

IRecordPacketSink* RecordPacketSink() { return s_recordSink.load(std::memory_order_acquire); }
