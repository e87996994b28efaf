// CVivo6000Client is the client of 6000-series cameras. Their control
// dialogue ("VCM/1.0") is tunnelled through two HTTP connections to
// /cgi-bin/control.cgi: a GET that carries the camera's replies down
// (2-byte length, plain text) and a POST that carries the requests up
// (2-byte length, Base64 text). Media come on a third connection, a GET of
// /cgi-bin/downstream.cgi, as packets of a 5-byte header and a payload;
// whole or first packets start with a 20-byte frame header (layout in
// Vivo6000Client.cpp beside the parser).
//
// Connect runs the set-up dialogue on the caller's thread and then starts
// the worker, which asks for a key picture, reassembles video frames (the
// bitstream only) and audio frames, and hands each finished frame to the
// data callback; every video packet reports its frame's input and output
// bits to the I/O callback, and every video frame with 4 to 20 bytes of user
// data reports motion to the motion callback. A time-out, a closed
// connection or a protocol error stalls the worker: it delivers nothing more
// and waits to be stopped. The client never reconnects by itself.
//
// Threads: Register*, Connect, Disconnect and the destructor on the
// driver's thread; callbacks on the worker, which must not call back into
// the client. Connect starts the worker last and Disconnect joins it before
// the tear-down dialogue, so the two never read a channel at once.
// Every connect is bounded by the timing table's connectMs; every media
// receive by its recvMs, and every control reply and answer head as a whole
// by twice that (a camera trickling a reply fails as a silent one).
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamReceiver.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

typedef void (*fn6000Client_DataCallback)(BYTE* data, int length, BOOL isAudio, LPVOID context);
typedef void (*fn6000Client_IOCallback)(DWORD inputs, DWORD outputs, LPVOID context, UPDATE_IO_STATUS what);
typedef void (*fn6000Client_MotionCallback)(long param, BOOL motion);

enum PacketMediaType { PacketMediaType_Audio = 0, PacketMediaType_Video = 1 };
enum PacketFlag { PacketFlag_Whole = 0, PacketFlag_First = 1, PacketFlag_Last = 2, PacketFlag_Middle = 3 };
enum DataStreamType {
  DataStreamType_MP4V = 0,
  DataStreamType_JPEG = 1,
  DataStreamType_H263 = 2,
  DataStreamType_AAC = 3,
  DataStreamType_729A = 4,
  DataStreamType_7221 = 5
};
enum DataFrameType { DataFrameType_I = 0, DataFrameType_P = 1, DataFrameType_B = 2 };

class CVivo6000Client : public CCamReceiver {
 public:
  // Frame and packet sizes above this stall the stream: no buffer grows
  // past it on a camera's word.
  static constexpr int kMaxBufferSize = 8 * 1024 * 1024;
  // The longest Base64 control text the 2-byte length can announce.
  static constexpr int kMaxControlText = 65534;

  CVivo6000Client();
  ~CVivo6000Client() override;

  // Before Connect; a null callback is never called.
  void RegisterDataCallBack(fn6000Client_DataCallback fn, LPVOID lpParam);
  void RegisterIOCallBack(fn6000Client_IOCallback fn, LPVOID lpParam);
  void RegisterMotionCallBack(fn6000Client_MotionCallback fn, long lpParam);

  // compressType: COMPRESS_MJPEG or COMPRESS_MPEG4. On entry audioCodec
  // says whether audio is wanted (qvACodecNone: video only); on success it
  // holds the camera's codec (G.722.1, G.729A, AAC, GAMR or none). TRUE: the
  // worker runs; FALSE leaves no channel open and no thread.
  // REQUIRES: sAddr shorter than 128 characters, Username and Password than
  // 64, Base64Auth than 128.
  BOOL Connect(eCompressType compressType, IPCamAudioCodec& audioCodec, const TCHAR* sAddr, DWORD dwPort,
               const TCHAR* Username, const TCHAR* Password, const TCHAR* Base64Auth);
  // Stops the worker, ends the camera's session (STOP_STREAM, CLOSE) and
  // closes the channels. Always TRUE; harmless when not connected.
  BOOL Disconnect();

  // The last control reply (GetDownwardSize bytes, not terminated).
  const char* GetDownwardBuf() const { return reinterpret_cast<const char*>(m_DownwardBuf.Data()); }
  int GetDownwardSize() const { return m_DownwardSize; }
  int GetSID() const { return m_SID; }
  int GetSession() const { return m_Session; }
  const char* GetCookie() const { return m_id; }

  // One control request, Base64-framed on the upward channel. FALSE when
  // the channel is missing, the text would exceed kMaxControlText or the
  // send failed.
  BOOL UploadCtrl(const QvString& ctrl);

  // The worker's step: one media packet read from channel (its 5-byte
  // header, then the payload) and parsed; a frame it completes goes to the
  // data callback and sets delivered. FALSE on a protocol error (the stream
  // stalls); throws as the channel's Recv does. Public, with the codec
  // setter, so that reassembly can be fed without the set-up dialogue.
  BOOL ReceivePacket(CSocketHelper& channel, BOOL& delivered);
  void SetCompressType(eCompressType compressType) { m_compressType = compressType; }

 protected:
  void RunStream() override;

 private:
  BOOL DownloadCtrl(int& sizeCtrl);
  // The last reply as a terminated text (its received bytes only).
  QvString ReplyText() const;
  // The reply carries head followed by status 200 and the key values given
  // (session < 0 and chDir null: not checked).
  BOOL ReplyIs(const char* head, int cseq, int session, const char* chDir) const;
  void GenerateID();
  BOOL OpenChannels();
  BOOL Dialogue(IPCamAudioCodec& audioCodec, BOOL wantAudio);
  void CloseChannels();
  BOOL ParsePacketHdr(const BYTE* pPacketHdr);
  BOOL ParsePacket();
  BOOL ParseVideo(const BYTE* p, int L);
  BOOL ParseAudio(const BYTE* p, int L);
  BOOL ParseUserData(DWORD userDataLen);
  BOOL IsFrameDataReady(BOOL& fAudio);
  static BOOL Enlarge(CCamPictureBuffer& buffer, int sizeRequired);

  // Set before the worker starts, read by it.
  std::atomic<fn6000Client_DataCallback> m_DataFunc;
  std::atomic<LPVOID> m_DataContext;
  std::atomic<fn6000Client_IOCallback> m_IOFunc;
  std::atomic<LPVOID> m_IOContext;
  std::atomic<fn6000Client_MotionCallback> m_MotionFunc;
  std::atomic<long> m_MotionParam;

  // Channels: made by Connect, deleted by Disconnect (or a failed Connect).
  CSocketHelper* m_pDownward;
  CSocketHelper* m_pUpward;
  CSocketHelper* m_pHttp;

  CCamPictureBuffer m_DownwardBuf;
  int m_DownwardSize;
  CCamPictureBuffer m_PacketBuf;
  CCamPictureBuffer m_VideoBitstreamBuf;
  CCamPictureBuffer m_AudioBitstreamBuf;
  CCamPictureBuffer m_UserDataBuf;

  eCompressType m_compressType;
  TCHAR m_sAddr[128];
  DWORD m_dwPort;
  TCHAR m_Username[64];
  TCHAR m_Password[64];
  TCHAR m_Base64Auth[128];
  char m_id[24];
  int m_SID;
  int m_CSeq;
  int m_Session;

  // The packet and frame under way; the worker's alone while it runs.
  unsigned short m_pktLength;
  unsigned short m_pktSeqNo;
  PacketMediaType m_pktMediaType;
  PacketFlag m_pktFlag;
  DWORD m_VideoPacketSize;
  DataStreamType m_StreamType;
  DataFrameType m_FrameType;
  DWORD m_DIAlertFlag;
  DWORD m_DOFlag;
  BOOL m_bTimeModified;
  BOOL m_bAudioDIFlag;
  DWORD m_Sec;
  DWORD m_Millisec;
  DWORD m_UserDataSize;
  DWORD m_BitstreamSize;
  DWORD m_BitstreamCopied;
  DWORD m_AudioBitstreamSize;
  DWORD m_PrevAudioPacketSize;

  // Serialises the control requests on the upward channel.
  CQvCritSec m_csUpload;
};
