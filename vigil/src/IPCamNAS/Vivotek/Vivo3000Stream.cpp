#include "IPCamNAS/Vivotek/Vivo3000Stream.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"

CVivo3000Stream::CVivo3000Stream()
    : m_DataFunc(nullptr),
      m_DataContext(nullptr),
      m_IOFunc(nullptr),
      m_IOContext(nullptr),
      m_fIsAudio(FALSE),
      m_fEnhanceAudio(FALSE),
      m_Protocol(2),
      m_pStream(nullptr),
      m_pForceI(nullptr),
      m_fInited(FALSE),
      m_prevSeqNo(0),
      m_phase(0),
      m_lenExamined(0) {
  memset(&m_offset_phase0, 0, sizeof(m_offset_phase0));
  memset(m_audio_phase0, 0, sizeof(m_audio_phase0));
}

CVivo3000Stream::~CVivo3000Stream() { Stop(); }

BOOL CVivo3000Stream::Connect(fn3000Client_DataCallback fnData, LPVOID dataContext, fn3000Client_IOCallback fnIO,
                              LPVOID ioContext, BOOL fIsAudio, BOOL fEnhanceAudio, int Protocol,
                              std::atomic<BOOL>* pForceI, CSocketHelper* pStream) {
  if (pStream == nullptr || ThreadExists()) return FALSE;
  m_DataFunc = fnData;
  m_DataContext = dataContext;
  m_IOFunc = fnIO;
  m_IOContext = ioContext;
  m_fIsAudio = fIsAudio;
  m_fEnhanceAudio = fEnhanceAudio;
  m_Protocol = Protocol;
  m_pForceI = fIsAudio ? nullptr : pForceI;
  m_pStream = pStream;
  GuardSocket(pStream);
  m_fInited = FALSE;
  m_prevSeqNo = 0;
  m_phase = 0;
  m_lenExamined = 0;
  m_buffer.Create(fIsAudio ? 1024 : 65536, TRUE);
  if (!fIsAudio) m_video_callback.Create(65536, TRUE);
  return Start();
}

BOOL CVivo3000Stream::Disconnect() { return Stop(); }

void CVivo3000Stream::RunStream() {
  try {
    while (!StopPending()) {
      if (!Receive()) return;
      if (WaitStop(CamTiming().pictureGapMs)) return;
    }
  } catch (int) {
    // The connection failed or fell silent: the stream ends.
  }
}

BOOL CVivo3000Stream::Receive() {
  int got = 0;
  switch (m_Protocol) {
    case 2:  // one datagram
      m_pStream->Recv(m_receive, kReceiveBuffer < 1460 ? kReceiveBuffer : 1460, &got, true);
      return m_fIsAudio ? ReceiveAudioFrame(m_receive, got) : ReceiveVideoFrame(m_receive, got, TRUE);
    case 1: {
      BYTE len[2];
      m_pStream->Recv(len, 2);
      const int total = len[0] << 8 | len[1];
      // A length that counts less than itself or more than the buffer holds
      // ends the stream rather than overrun it.
      if (total < 3 || total - 2 > kReceiveBuffer) return FALSE;
      m_pStream->Recv(m_receive, total - 2);
      if (!m_fIsAudio) return ReceiveVideoFrame(m_receive, total - 2, TRUE);
      if (total - 2 != 68 && total - 2 != 608) return TRUE;
      return ReceiveAudioFrame(m_receive, total - 2);
    }
    case 3:
      if (m_fIsAudio) QV_ASSERT_FAILF("audio over HTTP");
      m_pStream->Recv(m_receive, 1460, &got, true);
      return ReceiveVideoFrame(m_receive, got, FALSE);
    default: QV_ASSERT_FAILF("transport %d", m_Protocol); return FALSE;
  }
}

void CVivo3000Stream::Lost() {
  m_fInited = FALSE;
  m_buffer.Reset();
  m_lenExamined = 0;
  if (m_pForceI != nullptr) m_pForceI->store(TRUE);
}

BOOL CVivo3000Stream::Deliver(CQvBuffer& buffer, BOOL isAudio) {
  if (m_DataFunc != nullptr) m_DataFunc(buffer.GetBuf(), buffer.GetLen(), isAudio, m_DataContext);
  return TRUE;
}

BOOL CVivo3000Stream::ReceiveVideoFrame(const BYTE* data, int length, BOOL fHasMediaHeader) {
  WORD seq = 0;
  if (fHasMediaHeader) {
    VIVO_3000_MEDIA_HEADER media;
    if (!vivoParseMediaHeader(data, length, &media)) return FALSE;
    seq = media.m_seqNo;
    data += 8;
    length -= 8;
    if (length <= 0) return FALSE;
  }
  if (!m_fInited) {
    if (m_buffer.GetLen() != 0) {
      QV_ASSERT_FAILF("stale picture bytes");
      m_buffer.Reset();
    }
    VIVO_3000_MPEG4_SHORT_HEADER sh;
    int dropped = 0;
    if (vivoParseShortHeader(data, length, dropped, &sh) != VIVO_SH_OK || !sh.IsIFrame()) return TRUE;
    data += dropped;
    length -= dropped;
    m_fInited = TRUE;
    m_lenExamined = 0;
    m_prevSeqNo = static_cast<WORD>(seq - 1);
  }
  if (fHasMediaHeader && seq != static_cast<WORD>(m_prevSeqNo + 1)) {
    Lost();
    return TRUE;
  }
  if (!m_buffer.Append(data, length)) return FALSE;

  BYTE* p = m_buffer.GetBuf();
  int n = m_buffer.GetLen();
  int consumed = 0;
  for (;;) {
    VIVO_3000_MPEG4_SHORT_HEADER sh;
    int dropped = 0;
    VivoShortHeaderResult r = vivoParseShortHeader(p, n, dropped, &sh);
    if (r == VIVO_SH_OUT_OF_RANGE && dropped == 0) {
      // A broken picture header at the front would never be skipped.
      Lost();
      m_prevSeqNo = seq;
      return TRUE;
    }
    if (r != VIVO_SH_OK) break;
    if (dropped > 0) {
      QV_ASSERT_FAILF("%d bytes before a picture", dropped);
      p += dropped;
      n -= dropped;
      consumed += dropped;
    }
    if (n <= 23) QV_ASSERT_FAILF("picture start with %d bytes", n);
    int start = m_lenExamined - 2 > 24 ? m_lenExamined - 2 : 24;
    int next = -1;
    for (int k = start; k + 2 < n; ++k) {
      if (vivoIsPictureStart(p + k)) {
        next = k;
        break;
      }
    }
    if (next < 0) break;
    if (next <= 24) QV_ASSERT_FAILF("picture of %d bytes", next);
    DWORD sec = 0, ms = 0;
    BYTE tr = 0;
    if (!sh.Evaluate(sec, ms, tr)) return FALSE;
    VIVO_PACKET_HEADER_PLUS_OFFSET header;
    if (sh.IsIFrame()) {
      header.BuildIFrame(sec, ms, tr);
    } else {
      header.BuildPFrame(sec, ms, tr);
    }
    header.Final(next);
    if (m_DataFunc != nullptr) {
      m_video_callback.Reset();
      if (!m_video_callback.Append(reinterpret_cast<const BYTE*>(&header), kVivo3000HeaderSize) ||
          !m_video_callback.Append(p, next)) {
        return FALSE;
      }
      Deliver(m_video_callback, FALSE);
    }
    p += next;
    n -= next;
    consumed += next;
    m_lenExamined = 0;
  }
  if (consumed > 0) {
    m_buffer.Drop(consumed);
    if (m_lenExamined != 0) QV_ASSERT_FAILF("search position left");
    m_lenExamined = 0;
  } else {
    m_lenExamined = m_buffer.GetLen();
  }
  m_prevSeqNo = seq;
  return TRUE;
}

BOOL CVivo3000Stream::DeliverAudioBlock(const VIVO_PACKET_HEADER_PLUS_OFFSET& header, const BYTE* a, int lenA,
                                        const BYTE* b, int lenB) {
  m_buffer.Reset();
  if (!m_buffer.Append(reinterpret_cast<const BYTE*>(&header), kVivo3000HeaderSize) || !m_buffer.Append(a, lenA) ||
      !m_buffer.Append(b, lenB)) {
    return FALSE;
  }
  if (m_buffer.GetLen() != kVivo3000HeaderSize + 240) QV_ASSERT_FAILF("audio block of %d bytes", m_buffer.GetLen());
  return Deliver(m_buffer, TRUE);
}

BOOL CVivo3000Stream::ReceiveAudioFrame(const BYTE* data, int length) {
  VIVO_3000_MEDIA_HEADER media;
  if (!vivoParseMediaHeader(data, length, &media)) return FALSE;
  data += 8;
  length -= 8;
  if (length <= 0) return FALSE;
  if (length != (m_fEnhanceAudio ? 600 : 60)) {
    QV_ASSERT_FAILF("audio payload of %d bytes", length);
    return TRUE;
  }
  if (!m_fInited) {
    if (m_buffer.GetLen() != 0) {
      QV_ASSERT_FAILF("stale audio bytes");
      m_buffer.Reset();
    }
    m_fInited = TRUE;
  }
  DWORD sec = 0, ms = 0;
  BYTE tr = 0;
  if (!m_fEnhanceAudio) {
    if (m_buffer.GetLen() == 0) {
      if (!media.Evaluate(sec, ms, tr)) return FALSE;
      VIVO_PACKET_HEADER_PLUS_OFFSET header;
      header.BuildAFrame(sec, ms, tr, 4);
      header.Final(240);
      if (!m_buffer.Append(reinterpret_cast<const BYTE*>(&header), kVivo3000HeaderSize)) return FALSE;
    }
    if (!m_buffer.Append(data, 60)) return FALSE;
    if (m_buffer.GetLen() >= kVivo3000HeaderSize + 240) {
      Deliver(m_buffer, TRUE);
      m_buffer.Reset();
    }
    return TRUE;
  }
  // Ten frames per packet: blocks of four span two packets.
  if (!media.Evaluate(sec, ms, tr)) return FALSE;
  if (m_phase == 0) {
    m_phase = 1;
    m_offset_phase0.BuildAFrame(sec, ms, tr, 4);
    m_offset_phase0.Final(240);
    if (!DeliverAudioBlock(m_offset_phase0, data, 240, nullptr, 0)) return FALSE;
    if (!DeliverAudioBlock(m_offset_phase0, data + 240, 240, nullptr, 0)) return FALSE;
    memcpy(m_audio_phase0, data + 480, 120);
    return TRUE;
  }
  if (m_phase != 1) QV_ASSERT_FAILF("audio phase %d", m_phase);
  m_phase = 0;
  if (!DeliverAudioBlock(m_offset_phase0, m_audio_phase0, 120, data, 120)) return FALSE;
  m_offset_phase0.BuildAFrame(sec, ms, tr, 4);
  m_offset_phase0.Final(240);
  if (!DeliverAudioBlock(m_offset_phase0, data + 120, 240, nullptr, 0)) return FALSE;
  return DeliverAudioBlock(m_offset_phase0, data + 360, 240, nullptr, 0);
}
