// CVivo3000Stream receives one stream (video or audio) of a 3000-series
// camera over TCP, UDP or (video only) HTTP: it checks the media headers and
// their sequence numbers, cuts the MPEG-4 video into pictures at the short
// header's start codes and groups the G.722.1 audio into blocks of four
// 60-byte frames, and delivers each picture or block with the 52-byte packet
// header in front to the data callback.
//
// A lost video packet (a gap or a repeat in the sequence numbers, or a
// picture header out of range at the front of the buffer) drops the partial
// picture, sets the client's force-intra flag and waits for the start of an
// I-picture. Any other failure ends the stream; the receiver then idles
// until stopped.
//
// Threads: Connect and Disconnect on the client's thread; the callback runs
// on the receiver's thread. The connection belongs to the client, which
// closes it only after Disconnect returned (Disconnect shuts it down first,
// so a blocked receive ends at once).
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/Vivotek/Vivo3000Headers.h"
#include "IPCamNAS/Vivotek/Vivo3000PacketHeader.h"
#include "base/QvBuffer.h"
#include "core/DataCallback.h"

typedef void (*fn3000Client_DataCallback)(BYTE* data, int length, BOOL isAudio, LPVOID context);
typedef void (*fn3000Client_IOCallback)(DWORD inputs, DWORD outputs, LPVOID context, UPDATE_IO_STATUS what);

class CVivo3000Stream : public CCamReceiver {
 public:
  static constexpr int kReceiveBuffer = 2048;

  CVivo3000Stream();
  ~CVivo3000Stream() override;

  // Protocol: 1 TCP, 2 UDP, 3 HTTP. pForceI (video only, may be null) is
  // set on a loss. FALSE when pStream is null or the thread exists.
  BOOL Connect(fn3000Client_DataCallback fnData, LPVOID dataContext, fn3000Client_IOCallback fnIO, LPVOID ioContext,
               BOOL fIsAudio, BOOL fEnhanceAudio, int Protocol, std::atomic<BOOL>* pForceI, CSocketHelper* pStream);
  BOOL Disconnect();

  // One packet through the video or audio path (the receive step calls
  // them; exposed so the cutting can be fed directly). FALSE ends the stream.
  BOOL ReceiveVideoFrame(const BYTE* data, int length, BOOL fHasMediaHeader);
  BOOL ReceiveAudioFrame(const BYTE* data, int length);

 protected:
  void RunStream() override;

 private:
  BOOL Receive();
  void Lost();
  BOOL Deliver(CQvBuffer& buffer, BOOL isAudio);
  BOOL DeliverAudioBlock(const VIVO_PACKET_HEADER_PLUS_OFFSET& header, const BYTE* a, int lenA, const BYTE* b,
                         int lenB);

  // Set by Connect before the thread starts.
  fn3000Client_DataCallback m_DataFunc;
  LPVOID m_DataContext;
  fn3000Client_IOCallback m_IOFunc;
  LPVOID m_IOContext;
  BOOL m_fIsAudio;
  BOOL m_fEnhanceAudio;
  int m_Protocol;
  CSocketHelper* m_pStream;
  std::atomic<BOOL>* m_pForceI;

  // The receiver thread's own.
  CQvBuffer m_buffer;
  BOOL m_fInited;
  WORD m_prevSeqNo;
  int m_phase;
  VIVO_PACKET_HEADER_PLUS_OFFSET m_offset_phase0;
  BYTE m_audio_phase0[120];
  CQvBuffer m_video_callback;
  int m_lenExamined;
  BYTE m_receive[kReceiveBuffer];
};
