/*
 * Splits a frame of the VIVO stream into packets and decodes each through the Syncora library,
 * sound and pictures alike. Open makes a library instance and a channel in it, Start and Stop run
 * the worker, and Close ends the worker and releases both. DecodeFrame takes the packets in order,
 * decodes each into the one output buffer and delivers it before the next overwrites it. Damage
 * found by the walk is logged after the packets before it have been handled.
 */
#include "clientkit/codec/VivoDecoder.h"

#include <cstring>

#include "clientkit/codec/DecErrLog.h"
#include "formats/FramePacketWalker.h"
#include "formats/ZyloHeader.h"

namespace clientkit {

namespace {
int NoOp4(void*, void*, void*, void*) { return 0; }
int NoOp2(void*, void*) { return 0; }
}  // namespace

CVivoDecoder::CVivoDecoder(void* owner) {
  m_owner = owner;
  m_own.reset(new BYTE[7558272]);
  m_out = m_own.get();
  m_outSize = 7558272;
}

// The worker calls this class's overrides and writes into m_own, so it must end before either is
// torn down.
CVivoDecoder::~CVivoDecoder() { EndWorker(); }

BOOL CVivoDecoder::Open(const BYTE* header, int) {
  if (m_channel != nullptr || header == nullptr) return FALSE;
  ZyloFileHeader h;
  memcpy(&h, header, sizeof h);
  if (memcmp(h.tag, "VIVO", 4) != 0) return FALSE;
  if (Syncora_Initial(&m_instance, &NoOp4, &NoOp2, 0, 1, 0, 0x26000404, 1) < 0) return FALSE;
  const DWORD options[4] = {0, 0, 16, 0};
  if (Syncora_CreateDecoderChannel(m_instance, &m_channel, options) < 0) {
    // Released here so that a failed Open leaves no instance behind.
    Syncora_Release(&m_instance);
    return FALSE;
  }
  m_width = h.width;
  m_height = h.height;
  // Set after the channel and the size are in place, because the worker takes this flag as its
  // sign that there is a codec.
  m_hasChannel = true;
  Wake();
  return TRUE;
}

BOOL CVivoDecoder::Start() {
  Create();
  return TRUE;
}

BOOL CVivoDecoder::Stop() {
  EndWorker();
  return TRUE;
}

BOOL CVivoDecoder::Close() {
  // The worker goes first, since it decodes on the channel; the channel goes before the instance
  // it was made in.
  EndWorker();
  m_hasChannel = false;
  if (m_channel != nullptr) Syncora_DeleteDecoderChannel(m_instance, &m_channel);
  if (m_instance != nullptr) Syncora_Release(&m_instance);
  return TRUE;
}

BOOL CVivoDecoder::SetOption(const char*, int) { return TRUE; }

BOOL CVivoDecoder::SetOutputBuffer(BYTE* buffer, int size) {
  m_own.reset();
  m_out = buffer;
  m_outSize = buffer != nullptr && size > 0 ? size : 0;
  return TRUE;
}

BYTE* CVivoDecoder::OutputBuffer(int* size) {
  *size = m_outSize;
  return m_out;
}

namespace {

// A packet's header, its tag made the packet tag in the frame as well.
VivoPacketHeader TakeHeader(BYTE* at) {
  VivoPacketHeader h;
  memcpy(&h, at, sizeof h);
  h.tag = ZYLO_PACKET_TAG;
  memcpy(at, &h.tag, sizeof h.tag);
  return h;
}

}  // namespace

void CVivoDecoder::DecodeFrame(BYTE* data, int length, int key, const std::vector<DWORD>& times) {
  size_t index = 0;
  CFramePacketWalker walk(data, length, sizeof(VivoPacketHeader), kDecoderFrameWalk);
  for (RecordPacketInfo p; walk.Next(p);) {
    const VivoPacketHeader h = TakeHeader(data + p.pos);
    SyncoraInput in{};
    in.data = data + p.pos + sizeof h;
    in.offset = h.offset;
    in.bitstreamSize = h.bitstream_size;
    in.streamType = h.stream_type;
    in.frameNumber = h.frame_number;
    in.notKey = (h.packet_type == 1 || h.packet_type == 8) ? 0 : 1;
    in.firstUnitSecond = h.first_unit_second;
    in.firstUnitMilliSecond = h.first_unit_milliSecond;
    in.audioSamplingFreq = h.dwAudioSamplingFreq;
    in.audioChannels = h.byAudioChannelNum;
    in.one = 1;
    // Only video packets advance index. With times 100 and 140, the order video, sound, video
    // gives 100, 140, 140; a missing entry gives 0.
    const DWORD time = index < times.size() ? times[index] : 0;
    if (h.packet_type == 8) {
      SyncoraAudioOutput out{};
      SyncoraStatus status{};
      out.bufferSize = static_cast<DWORD>(m_outSize);
      out.buffer = m_out;
      if (Syncora_DecodeAudio(m_channel, &in, &out, &status) < 0) {
        EndWorkerSoon();
        return;
      }
      AVFrameInfo fi{};
      fi.word[6] = time;
      Deliver(m_out, static_cast<int>(status.bytes), &fi, out.channels, static_cast<int>(out.samplingFreq));
    } else {
      ++index;
      const DWORD rate = FrameRateOf(h.time_stamp);
      SyncoraVideoOutput out{};
      SyncoraStatus status{};
      out.bufferSize = static_cast<DWORD>(m_outSize);
      out.buffer = m_out;
      if (Syncora_DecodeVideo(m_channel, &in, &out, &status) < 0) {
        // Returning gives up the frame's remaining packets as well.
        NoteDropped();
        return;
      }
      AVFrameInfo fi{};
      fi.word[0] = 1;
      fi.word[2] = out.width;
      fi.word[3] = out.height;
      fi.word[4] = rate;
      fi.word[6] = time;
      // The size from the stream header holds only until the first decoded picture; then the
      // decoder's own size replaces it.
      m_width = static_cast<int>(out.width);
      m_height = static_cast<int>(out.height);
      // Widened to 64 bits so that the product does not wrap before the halving; 704x576 gives
      // 608256 bytes.
      Deliver(m_out, static_cast<int>(static_cast<int64_t>(out.width) * out.height * 3 / 2), &fi, 0, 0);
    }
  }
  const int at = walk.DamageAt(), left = walk.Left();
  if (walk.End() == FrameWalkEnd::kShortHeader) {
    WriteDecErrLog(data + at, left, "VvD:short packet header>>left=%d,bKey=%d\n", left, key);
    NoteDropped();
  } else if (walk.End() == FrameWalkEnd::kPastEnd) {
    // The header is whole in this case and only its data runs past the end, so its fields can
    // still be logged.
    const VivoPacketHeader h = TakeHeader(data + walk.Damaged().pos);
    WriteDecErrLog(data + at, left, "VvD:packet past frame end>>offset=%u,b_sz=%u,p_type=%u,left=%d,bKey=%d\n",
                   h.offset, h.bitstream_size, h.packet_type, left, key);
    NoteDropped();
  }
}

}  // namespace clientkit
