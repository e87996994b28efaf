#include "clientkit/codec/AVDecoder.h"

#include <cstddef>
#include <cstring>

#include "clientkit/codec/DecErrLog.h"
#include "formats/FramePacketWalker.h"
#include "formats/H264SliceStart.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"

namespace clientkit {

BOOL IsAudioPacketType(WORD type) { return IsVideoPacketType(type) ? FALSE : TRUE; }

DWORD FrameRateOf(DWORD ms) {
  if (ms == 0) return 30000;
  const DWORD r = 1000000u / ms;
  return r > 30000 ? 30000 : r;
}

SInputDataInfo::~SInputDataInfo() { Release(); }

SInputDataInfo::SInputDataInfo(const SInputDataInfo& other) { *this = other; }

SInputDataInfo& SInputDataInfo::operator=(const SInputDataInfo& other) {
  if (this != &other) SetData(other.m_data, other.m_length, other.m_key, other.m_times, other.m_pool);
  return *this;
}

SInputDataInfo::SInputDataInfo(SInputDataInfo&& other) noexcept
    : m_data(other.m_data),
      m_length(other.m_length),
      m_key(other.m_key),
      m_owns(other.m_owns),
      m_pool(other.m_pool),
      m_times(std::move(other.m_times)) {
  other.m_data = nullptr;
  other.m_owns = 0;
  other.m_length = 0;
}

BOOL SInputDataInfo::SetData(const BYTE* data, int length, int key, const std::vector<DWORD>& times,
                             QvBufferPool* pool) {
  Release();
  if (length <= 0 || data == nullptr || pool == nullptr || length > 0x7FFFFFFF - 64) return FALSE;
  BYTE* block = pool->Alloc(length + 64);
  if (block == nullptr) return FALSE;
  memcpy(block, data, static_cast<size_t>(length));
  memset(block + length, 0, 64);
  m_data = block;
  m_length = length;
  m_key = key;
  m_owns = 1;
  m_pool = pool;
  m_times = times;
  return TRUE;
}

BYTE* SInputDataInfo::GetData(int* length) const {
  if (length != nullptr) *length = m_length;
  return m_data;
}

void SInputDataInfo::Release() {
  if (m_owns && m_pool != nullptr) m_pool->Free(m_data);
  m_data = nullptr;
  m_length = 0;
  m_owns = 0;
}

CAVDecoder::CAVDecoder() = default;

CAVDecoder::~CAVDecoder() {
  EndWorker();
  CCritSecLock lock(m_queueLock);
  m_queue.clear();
  ReleaseAudioDecoder();
}

void CAVDecoder::EndWorker() {
  CallWorker(kDecoderRequestStop);
  CQvThread::Close(10000, FALSE);
}

BOOL CAVDecoder::InputData(const BYTE* data, int length, int key, const std::vector<DWORD>& times) {
  CCritSecLock lock(m_queueLock);
  m_queue.emplace_back();
  if (!m_queue.back().SetData(data, length, key, times, &m_pool)) {
    m_queue.pop_back();
    return TRUE;
  }
  Wake();
  return TRUE;
}

BOOL CAVDecoder::Flush() {
  ClearQueue();
  return TRUE;
}

void CAVDecoder::ClearQueue() {
  CCritSecLock lock(m_queueLock);
  m_queue.clear();
}

int CAVDecoder::GetQueueSize() {
  CCritSecLock lock(m_queueLock);
  return static_cast<int>(m_queue.size());
}

void CAVDecoder::GetQueueCount(int* audio, int* video) {
  int a = 0, v = 0;
  {
    CCritSecLock lock(m_queueLock);
    for (const SInputDataInfo& r : m_queue) {
      int len = 0;
      const BYTE* d = r.GetData(&len);
      WORD type = 0;
      if (len >= 4) memcpy(&type, d + 2, 2);
      if (IsAudioPacketType(type)) {
        ++a;
      } else if (!m_slicedVideo || len <= static_cast<int>(sizeof(ZyloPacketHeader)) ||
                 H264BeginsPicture(d + sizeof(ZyloPacketHeader), len - static_cast<int>(sizeof(ZyloPacketHeader)))) {
        ++v;
      }
    }
  }
  if (audio != nullptr) *audio = a;
  if (video != nullptr) *video = v;
}

BOOL CAVDecoder::SetCallBack(AVDecodeCallBack callback, void* context) {
  CCritSecLock lock(m_cbLock);
  m_callback = callback;
  m_context = context;
  return TRUE;
}

BOOL CAVDecoder::SetPictureCallBack(AVPictureCallBack callback, void* context) {
  CCritSecLock lock(m_cbLock);
  m_pictureCallback = callback;
  m_pictureContext = context;
  return TRUE;
}

bool CAVDecoder::WantsPictures() {
  CCritSecLock lock(m_cbLock);
  return m_pictureCallback != nullptr;
}

void CAVDecoder::DeliverPicture(const CDecodedPicture& picture, AVFrameInfo* info) {
  AVPictureCallBack cb;
  void* ctx;
  {
    CCritSecLock lock(m_cbLock);
    cb = m_pictureCallback;
    ctx = m_pictureContext;
  }
  if (cb != nullptr) cb(m_owner, picture, info, ctx);
}

BOOL CAVDecoder::GetVideoSize(int* width, int* height) {
  if (width != nullptr) *width = m_width.load();
  if (height != nullptr) *height = m_height.load();
  return TRUE;
}

void CAVDecoder::ParseFrameHeader(const BYTE* packet, DWORD result[3]) {
  ZyloPacketHeader h{};
  memcpy(&h, packet, sizeof h);
  result[0] = h.time_stamp;
  result[1] = h.packet_type == 8 ? 1 : 0;
  result[2] = 1;
}

void CAVDecoder::Deliver(BYTE* data, int size, AVFrameInfo* info, int channels, int rate) {
  AVDecodeCallBack cb;
  void* ctx;
  {
    CCritSecLock lock(m_cbLock);
    cb = m_callback;
    ctx = m_context;
  }
  if (cb != nullptr) cb(m_owner, data, size, info, channels, rate, ctx);
}

void CAVDecoder::ReleaseAudioDecoder() {
  if (m_audio != nullptr) m_audio->Release();
  m_audio = nullptr;
}

void CAVDecoder::DecodeAudioPacket(WORD type, const BYTE* payload, int size, DWORD time, BYTE* out, int outSize) {
  const AudioCodecLibrary& lib = CurrentAudioCodecLibrary();
  AudioCodecInfo info;
  lib.getInfo(type, &info);
  if (m_audio == nullptr || type != m_audioType) {
    ReleaseAudioDecoder();
    m_audioType = type;
    m_audio = lib.create(info.codec);
    if (m_audio != nullptr) {
      for (int i = 0; info.entries != nullptr && i < info.entryCount; ++i) {
        const BYTE* e = info.entries + static_cast<size_t>(i) * AudioCodecInfo::kEntrySize;
        int32_t count = 0;
        memcpy(&count, e + 256, 4);
        if (count < 0) count = 0;
        if (count > 256) count = 256;
        m_audio->AddConfig(e, count);
      }
      m_audio->Initialize(info.channels, info.bitsPerSample, info.sampleRate);
    }
  }
  info.FreeEntries();
  if (m_audio == nullptr) return;
  int n = outSize;
  if (m_audio->Decode(payload, size, out, &n) == 0) return;
  if (n < 0 || n > outSize) return;
  AVFrameInfo fi{};
  fi.word[3] = static_cast<DWORD>(info.bitsPerSample);
  fi.word[6] = time;
  Deliver(out, n, &fi, info.channels, info.sampleRate);
}

namespace {

// Makes a packet's tag the packet tag in the frame.
void MarkPacketTag(BYTE* header) {
  const WORD tag = ZYLO_PACKET_TAG;
  memcpy(header, &tag, sizeof tag);
}

}  // namespace

void CAVDecoder::WalkZyloFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) {
  size_t index = 0;
  CFramePacketWalker walk(data, length, sizeof(ZyloPacketHeader), kDecoderFrameWalk);
  for (RecordPacketInfo p; walk.Next(p);) {
    MarkPacketTag(data + p.pos);
    BYTE* payload = data + p.pos + p.headerSize;
    const int size = static_cast<int>(p.size);
    const DWORD time = index < times.size() ? times[index] : 0;
    if (IsAudioPacketType(p.type)) {
      int outSize = 0;
      BYTE* out = OutputBuffer(&outSize);
      DecodeAudioPacket(p.type, payload, size, time, out, outSize);
    } else {
      ++index;
      if (!DecodeVideoPacket(p.type, p.time_stamp, payload, size, key, time)) {
        NoteDropped();
        return;
      }
    }
  }
  const int at = walk.DamageAt(), left = walk.Left();
  if (walk.End() == FrameWalkEnd::kShortHeader) {
    WriteDecErrLog(data + at, left, "QvD:short packet header>>left=%d,bKey=%d\n", left, key);
    NoteDropped();
  } else if (walk.End() == FrameWalkEnd::kPastEnd) {
    const RecordPacketInfo& p = walk.Damaged();
    MarkPacketTag(data + p.pos);
    WriteDecErrLog(data + at, left, "QvD:packet past frame end>>p_sz=%u,p_type=%u,left=%d,bKey=%d\n", p.size, p.type,
                   left, key);
    NoteDropped();
  }
}

namespace {

// The payload of a frame that is one H.264 video packet holding a slice;
// null otherwise.
const BYTE* LoneVideoPayload(const BYTE* frame, int length, int* size) {
  if (frame == nullptr || length <= static_cast<int>(sizeof(ZyloPacketHeader))) return nullptr;
  ZyloPacketHeader h{};
  memcpy(&h, frame, sizeof h);
  const int n = length - static_cast<int>(sizeof h);
  if (h.packet_size != static_cast<DWORD>(n) || IsAudioPacketType(h.packet_type)) return nullptr;
  *size = n;
  return frame + sizeof h;
}

}  // namespace

bool CAVDecoder::JoinLaterSlices(const BYTE* data, int length, std::vector<BYTE>* joined) {
  int size = 0;
  const BYTE* payload = LoneVideoPayload(data, length, &size);
  if (payload == nullptr || H264FirstSliceAt(payload, size) < 0) return false;
  // A frame that ends one picture and begins the next is decoded alone:
  // joined to more, only the later picture would come out.
  auto endsAndBegins = [](const BYTE* p, int n) {
    return H264FirstSliceStart(p, n) == H264SliceStart::kLaterSlice && H264PicturesBegun(p, n) > 0;
  };
  if (endsAndBegins(payload, size)) return false;
  bool any = false;
  while (!m_queue.empty()) {
    int nextLength = 0, nextSize = 0;
    const BYTE* next = m_queue.front().GetData(&nextLength);
    const BYTE* more = LoneVideoPayload(next, nextLength, &nextSize);
    if (more == nullptr || H264FirstSliceStart(more, nextSize) != H264SliceStart::kLaterSlice ||
        endsAndBegins(more, nextSize) || static_cast<int64_t>(size) + nextSize > 0x7FFFFFFF - kJoinPadding - 64)
      break;
    if (!any) joined->assign(data, data + length);
    joined->insert(joined->end(), more, more + nextSize);
    size += nextSize;
    any = true;
    m_queue.pop_front();
  }
  if (!any) return false;
  const DWORD total = static_cast<DWORD>(size);
  memcpy(joined->data() + offsetof(ZyloPacketHeader, packet_size), &total, sizeof total);
  joined->insert(joined->end(), kJoinPadding, 0);
  return true;
}

DWORD CAVDecoder::ThreadProc() {
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request) && request == kDecoderRequestStop) {
      Reply(0);
      return 0;
    }
    m_queueLock.Lock();
    if (m_queue.empty() || !HasCodec()) {
      if (m_queue.empty() && CheckRequest(&request) && request == kDecoderRequestDrain) Reply(0);
      m_queueLock.Unlock();
      // Sleeps until a frame, a request or a new codec; one that came since
      // the checks above has already set the event, so none is missed.
      WaitWork(INFINITE);
      continue;
    }
    SInputDataInfo local(std::move(m_queue.front()));
    m_queue.pop_front();
    int length = 0;
    BYTE* data = local.GetData(&length);
    if (m_slicedVideo && JoinLaterSlices(data, length, &m_joined)) {
      data = m_joined.data();
      length = static_cast<int>(m_joined.size()) - kJoinPadding;
    }
    m_queueLock.Unlock();
    DecodeFrame(data, length, local.Key(), local.GetTimeStamps());
    local.Release();
    if (m_endSoon) return 0;
  }
}

}  // namespace clientkit
