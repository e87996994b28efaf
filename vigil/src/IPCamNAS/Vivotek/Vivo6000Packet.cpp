// The media side of the 6000-series client: packet headers, frame
// reassembly and the user data.
//
// Packet header (5 bytes): length (16 bits, header included), sequence
// number (16 bits), media kind (high nibble: 1 audio, 2 video) and the
// packet's place in its frame (low nibble: PacketFlag).
//
// Frame header (20 bytes, in front of a whole or first packet's payload,
// big-endian): 0 frame size (the bytes after this field: 16 + user data +
// bitstream); 4 stream type (four characters); 8 picture type (high nibble)
// and input alert bits (low nibble); 9 reserved; 10 output bits (7-6),
// time-modified (5), audio/input flag (4); 11, 12 reserved; 13 seconds
// (32 bits); 17 milliseconds (16 bits); 19 user-data length in 4-byte words.
// User data and then the bitstream follow.
#include <cstring>

#include "IPCamNAS/Vivotek/Vivo6000Client.h"
#include "IPCamNAS/Vivotek/VivoEmbeddedInfo.h"
#include "base/QvAssert.h"

namespace {

const int kFrameHeader = 20;

DWORD Be32(const BYTE* p) {
  // Each byte is widened before the shift, so a top byte of 0x80 or more does not run into the
  // sign bit of an int. The bytes 00 00 05 DC give 1500.
  return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 | p[3];
}

// FALSE for an unknown stream type.
BOOL StreamTypeOf(const BYTE* p, DataStreamType* type) {
  // Exactly four characters are compared, hence the trailing blank in the AAC entries. Only the
  // spellings listed match, so mixed case such as Mp4v is unknown.
  static const struct {
    const char* text;
    DataStreamType type;
  } kTypes[] = {{"MP4V", DataStreamType_MP4V}, {"mp4v", DataStreamType_MP4V}, {"JPEG", DataStreamType_JPEG},
                {"jpeg", DataStreamType_JPEG}, {"729A", DataStreamType_729A}, {"729a", DataStreamType_729A},
                {"AAC ", DataStreamType_AAC},  {"aac ", DataStreamType_AAC},  {"7221", DataStreamType_7221}};
  for (const auto& t : kTypes) {
    if (memcmp(p, t.text, 4) == 0) {
      *type = t.type;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

// Splits the header into the members that ParsePacket works from. For 05 B9 00 07 21 the length is
// 1465, the sequence number 7, and the packet is video and the first of its frame.
BOOL CVivo6000Client::ParsePacketHdr(const BYTE* p) {
  if (p == nullptr) {
    QV_ASSERT_FAILF("no packet header");
    return FALSE;
  }
  m_pktLength = static_cast<unsigned short>(p[0] << 8 | p[1]);
  m_pktSeqNo = static_cast<unsigned short>(p[2] << 8 | p[3]);
  switch (p[4] >> 4) {
    case 1: m_pktMediaType = PacketMediaType_Audio; break;
    case 2: m_pktMediaType = PacketMediaType_Video; break;
    default: return FALSE;
  }
  // Refusing 4 to 15 ensures that the cast below yields one of the four named flags.
  if ((p[4] & 0x0F) > 3) return FALSE;
  m_pktFlag = static_cast<PacketFlag>(p[4] & 0x0F);
  return TRUE;
}

BOOL CVivo6000Client::ParsePacket() {
  // May be zero or negative for a short announced length. Nothing was read then and the buffer
  // holds older bytes, so both parsers test L before they touch p.
  const int L = static_cast<int>(m_pktLength) - 5;
  const BYTE* p = m_PacketBuf.Data();
  return m_pktMediaType == PacketMediaType_Audio ? ParseAudio(p, L) : ParseVideo(p, L);
}

// Handles the packets of one frame: a whole or first packet sets up the frame from its header, the
// others append to it. The copy at the end serves both cases.
BOOL CVivo6000Client::ParseVideo(const BYTE* p, int L) {
  int part = 0;  // bitstream bytes of this packet
  const BYTE* bits = p;
  if (m_pktFlag == PacketFlag_Whole || m_pktFlag == PacketFlag_First) {
    if (L < kFrameHeader) {
      QV_ASSERT_FAILF("video packet of %d bytes", L);
      return FALSE;
    }
    // Cleared before the checks, so that a start refused below leaves no old frame that a
    // continuation could extend.
    m_VideoPacketSize = m_UserDataSize = m_BitstreamSize = m_BitstreamCopied = 0;
    m_VideoPacketSize = Be32(p);
    DataStreamType type;
    if (!StreamTypeOf(p + 4, &type)) {
      QV_ASSERT_FAILF("stream type %02x%02x%02x%02x", p[4], p[5], p[6], p[7]);
      return FALSE;
    }
    m_StreamType = type;
    // The last condition refuses every setting but the two codecs, so the compress type must be
    // set before the first video packet.
    if ((m_compressType == COMPRESS_MPEG4 && type != DataStreamType_MP4V) ||
        (m_compressType == COMPRESS_MJPEG && type != DataStreamType_JPEG) ||
        (m_compressType != COMPRESS_MPEG4 && m_compressType != COMPRESS_MJPEG)) {
      return FALSE;
    }
    if ((p[8] >> 4) > 2) {
      QV_ASSERT_FAILF("picture type %d", p[8] >> 4);
      return FALSE;
    }
    m_FrameType = static_cast<DataFrameType>(p[8] >> 4);
    m_DIAlertFlag = p[8] & 0x0F;
    if (p[9] != 0) QV_ASSERT_FAILF("reserved byte 9: %02x", p[9]);
    // The top two bits, giving 0 to 3.
    m_DOFlag = p[10] >> 6;
    m_bTimeModified = (p[10] >> 5) & 1;
    m_bAudioDIFlag = (p[10] >> 4) & 1;
    if (!m_bTimeModified) QV_ASSERT_FAILF("time-modified flag clear");
    if (!m_bAudioDIFlag) QV_ASSERT_FAILF("audio/input flag clear");
    if (p[11] != 0) QV_ASSERT_FAILF("reserved byte 11: %02x", p[11]);
    if (p[12] != 0) QV_ASSERT_FAILF("reserved byte 12: %02x", p[12]);
    m_Sec = Be32(p + 13);
    // 03 E7 is 999, the highest value accepted.
    m_Millisec = static_cast<DWORD>(p[17] << 8 | p[18]);
    if (m_Millisec > 999) {
      QV_ASSERT_FAILF("milliseconds %u", m_Millisec);
      return FALSE;
    }
    // A length byte of 5 means 20 bytes; the largest, 255, means 1020.
    m_UserDataSize = 4u * p[19];
    const int user = static_cast<int>(m_UserDataSize);
    if (user != 0) {
      // User data must lie wholly inside this packet; it is never continued in the next one.
      if (L < user + kFrameHeader) {
        QV_ASSERT_FAILF("user data of %d bytes in a packet of %d", user, L);
        return FALSE;
      }
      if (!Enlarge(m_UserDataBuf, user)) return FALSE;
      memcpy(m_UserDataBuf.Data(), p + kFrameHeader, static_cast<size_t>(user));
      // Runs before the frame size is checked, so motion may be reported for a frame that is
      // refused afterwards.
      ParseUserData(m_UserDataSize);
    }
    // The first test has to come first: it keeps the unsigned subtraction in the second from
    // wrapping. A frame size of 1036 with 20 bytes of user data leaves 1000 bytes of bitstream.
    if (m_VideoPacketSize < 16u + m_UserDataSize || m_VideoPacketSize - 16u - m_UserDataSize > kMaxBufferSize) {
      QV_ASSERT_FAILF("frame size %u", m_VideoPacketSize);
      return FALSE;
    }
    m_BitstreamSize = m_VideoPacketSize - m_UserDataSize - 16;
    // Room for the whole frame is made now, because continuations append without growing the
    // buffer.
    if (!Enlarge(m_VideoBitstreamBuf, static_cast<int>(m_BitstreamSize))) return FALSE;
    part = L - kFrameHeader - user;
    // A part longer than the frame would be copied past the space just reserved.
    if (part < 0 || static_cast<DWORD>(part) > m_BitstreamSize) {
      QV_ASSERT_FAILF("bitstream part of %d bytes in a frame of %u", part, m_BitstreamSize);
      return FALSE;
    }
    bits = p + kFrameHeader + user;
    m_BitstreamCopied = 0;
  } else {
    // Nothing copied means that no frame was started, or that its first packet brought no
    // bitstream.
    if (m_BitstreamCopied == 0) {
      QV_ASSERT_FAILF("continuation without a frame");
      return FALSE;
    }
    if (L < 1) {
      QV_ASSERT_FAILF("continuation of %d bytes", L);
      return FALSE;
    }
    const DWORD total = m_BitstreamCopied + static_cast<DWORD>(L);
    // A last packet must hit the frame size exactly and a middle one must stay below it. With 1420
    // of 3000 bytes copied, a middle packet of 1460 gives 2880, and only a last packet of 120 can
    // then follow as the end. This also keeps the copy inside the buffer, and refuses a
    // continuation after a finished frame.
    if (m_pktFlag == PacketFlag_Last ? total != m_BitstreamSize : total >= m_BitstreamSize) {
      QV_ASSERT_FAILF("continuation to %u of %u bytes", total, m_BitstreamSize);
      return FALSE;
    }
    part = L;
  }
  if (part >= 1) {
    memcpy(m_VideoBitstreamBuf.Data() + m_BitstreamCopied, bits, static_cast<size_t>(part));
    m_BitstreamCopied += static_cast<DWORD>(part);
  } else {
    QV_ASSERT_FAILF("video packet without bitstream");
  }
  fn6000Client_IOCallback io = m_IOFunc.load();
  // Continuations carry no frame header, so they repeat the bits stored from the packet that
  // started the frame.
  if (io != nullptr) io(m_DIAlertFlag, m_DOFlag, m_IOContext.load(), UPDATE_DI_DO);
  return TRUE;
}

// Takes a complete audio frame from a single packet; unlike video, audio is never put together
// from several.
BOOL CVivo6000Client::ParseAudio(const BYTE* p, int L) {
  if (m_pktFlag != PacketFlag_Whole) {
    QV_ASSERT_FAILF("audio packet flag %d", static_cast<int>(m_pktFlag));
    return FALSE;
  }
  // Guarantees the 20 header bytes, up to the length byte at offset 19.
  if (L <= 19) {
    QV_ASSERT_FAILF("audio packet of %d bytes", L);
    return FALSE;
  }
  DataStreamType type;
  if (!StreamTypeOf(p + 4, &type) ||
      (type != DataStreamType_AAC && type != DataStreamType_729A && type != DataStreamType_7221)) {
    QV_ASSERT_FAILF("audio stream type %02x%02x%02x%02x", p[4], p[5], p[6], p[7]);
    return FALSE;
  }
  m_StreamType = type;
  if ((p[8] >> 4) != 0) QV_ASSERT_FAILF("audio picture type %d", p[8] >> 4);
  if (p[9] != 0) QV_ASSERT_FAILF("reserved byte 9: %02x", p[9]);
  if (p[11] != 0) QV_ASSERT_FAILF("reserved byte 11: %02x", p[11]);
  if (p[12] != 0) QV_ASSERT_FAILF("reserved byte 12: %02x", p[12]);
  const DWORD frameSize = Be32(p);
  const int user = 4 * p[19];
  // Lengths in signed arithmetic: a frame size below the header parts must
  // not wrap into a huge frame.
  const long long size = static_cast<long long>(frameSize) - user - 16;
  // The first audio frame fixes the size for the whole connection, and any later frame of another
  // size ends the stream. Connect and Disconnect reset it.
  if (m_PrevAudioPacketSize == 0) m_PrevAudioPacketSize = frameSize;
  if (frameSize != m_PrevAudioPacketSize) return FALSE;
  // The payload must be filled exactly. With a frame size of 176 and no user data, size is 160 and
  // L must be 180. This ties size to the bytes received, so the copy cannot read beyond them.
  if (size < 0 || static_cast<long long>(L) - user != size + kFrameHeader) return FALSE;
  if (!Enlarge(m_AudioBitstreamBuf, static_cast<int>(size))) return FALSE;
  memcpy(m_AudioBitstreamBuf.Data(), p + kFrameHeader + user, static_cast<size_t>(size));
  // A size of 0 is accepted here, but IsFrameDataReady then reports no frame and nothing is
  // delivered.
  m_AudioBitstreamSize = static_cast<DWORD>(size);
  return TRUE;
}

BOOL CVivo6000Client::ParseUserData(DWORD userDataLen) {
  if (userDataLen % 4 != 0) QV_ASSERT_FAILF("user data of %u bytes", userDataLen);
  // User data of another length is no error; it is just not examined for motion.
  if (userDataLen < 4 || userDataLen > 20) return TRUE;
  int motion = 0;
  vivoAnalysisUserData(m_UserDataBuf.Data(), static_cast<int>(userDataLen), motion);
  fn6000Client_MotionCallback fn = m_MotionFunc.load();
  if (fn != nullptr) fn(m_MotionParam.load(), motion != 0 ? TRUE : FALSE);
  return TRUE;
}

BOOL CVivo6000Client::IsFrameDataReady(BOOL& fAudio) {
  fAudio = m_pktMediaType == PacketMediaType_Audio;
  if (fAudio) return m_AudioBitstreamSize != 0;
  // Without the zero test, the cleared counters would count as a finished frame of no bytes.
  return m_BitstreamSize != 0 && m_BitstreamCopied == m_BitstreamSize;
}
