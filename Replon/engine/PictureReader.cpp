/*
 * Pulls frames from a source and passes them to the feed, grouped so that the decoder gets a
 * picture at a time. PullPicture feeds until a frame begins a picture; CompletePicture feeds the
 * rest and holds back the frame that begins the next, which the next pull takes first.
 */
#include "Replon/engine/PictureReader.h"

#include <cstring>

#include "formats/FramePacketWalker.h"
#include "formats/H264SliceStart.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"

namespace replon {

bool CPictureReader::BeginsPicture(const std::string& tag, const BYTE* data, const FrameDesc& desc) {
  if (desc.nVideoFrame == 0) return false;
  if (tag != "H264") return true;
  CFramePacketWalker walk(data, desc.lSize, sizeof(ZyloPacketHeader), kEngineFrameWalk);
  for (RecordPacketInfo p; walk.Next(p);) {
    if (!IsVideoPacketType(p.type)) continue;
    // One such packet is enough, whatever rides in front of it in the frame.
    if (H264BeginsPicture(walk.Payload(p), static_cast<int>(p.size))) return true;
  }
  return false;
}

bool CPictureReader::Read(C264DataSource& source, FrameDesc& desc) {
  memset(&desc, 0, sizeof(desc));
  m_times.clear();
  const int rc = source.ReadNextFrame(&desc, m_times);
  if (rc == kFrameRead && desc.lSize > 0) return true;
  // A read that succeeds with zero bytes is reported as kFrameNone, not as kFrameRead.
  if (m_noFrame) m_noFrame(rc == kFrameRead ? kFrameNone : rc);
  return false;
}

bool CPictureReader::PullFrame(C264DataSource& source) {
  if (m_held.valid) {
    // Cleared before the feed, so a refused frame is not offered again.
    m_held.valid = false;
    return m_feed(m_held.data.data(), m_held.desc, m_held.times);
  }
  FrameDesc desc;
  if (!Read(source, desc)) return false;
  return m_feed(source.SourceBuf(), desc, m_times);
}

bool CPictureReader::PullPicture(C264DataSource& source) {
  for (int n = 0; n < kPictureFrames; ++n) {
    bool starts;
    if (m_held.valid) {
      starts = BeginsPicture(source.Tag(), m_held.data.data(), m_held.desc);
      m_held.valid = false;
      if (!m_feed(m_held.data.data(), m_held.desc, m_held.times)) return false;
    } else {
      FrameDesc desc;
      if (!Read(source, desc)) return false;
      const BYTE* data = source.SourceBuf();
      starts = BeginsPicture(source.Tag(), data, desc);
      if (!m_feed(data, desc, m_times)) return false;
    }
    // With slices 2 and 3, audio and then a first slice coming in, this is reached true on the
    // fourth frame.
    if (starts) return true;
  }
  return false;
}

void CPictureReader::CompletePicture(C264DataSource& source) {
  if (m_held.valid) return;
  for (int n = 0; n < kPictureFrames; ++n) {
    FrameDesc desc;
    if (!Read(source, desc)) return;
    const BYTE* data = source.SourceBuf();
    if (BeginsPicture(source.Tag(), data, desc)) {
      // Copied because the next read reuses the source's buffer.
      m_held.data.assign(data, data + desc.lSize);
      m_held.desc = desc;
      m_held.times = m_times;
      m_held.valid = true;
      return;
    }
    if (!m_feed(data, desc, m_times)) return;
  }
}

}  // namespace replon
