// CSVNPDevice: the client end of one SVNP camera. It opens the device
// connection, logs in with scrambled credentials, opens and pairs the media
// connection on the same port, and then sends requests, keep-alives, talk
// audio and the logout and reads control and media packets. It also holds
// the encoders and decoders of the wire records (layouts in SVNPData.h).
//
// Refused settings: a host of 64 characters or more, or a user name or
// password of more than 20 characters, fail Connect with -3 before anything
// is sent; so do login keys that are not set (SvnpLoadLoginKeys).
//
// Threads: no thread and no lock of its own; the receiver's worker makes
// every call. ShutdownMedia and ShutdownDevice may come from another thread
// to wake a read in progress (see CSVNPSession).
#pragma once

#include <memory>

#include "IPCamNAS/Samsung5/SVNPData.h"
#include "IPCamNAS/Samsung5/SVNPSession.h"

typedef void (*fnSVNPVideoCallback)(BYTE* data, int length, int type, void* context);

class CSVNPDevice {
 public:
  // The size of the read buffer of video packets.
  static constexpr int kBufferSize = 4194304;
  // Results of ReceiveSVNPPacket.
  static constexpr int kMotionEvent = 100;
  // Connect's result for settings it refuses.
  static constexpr int kRefused = -3;

  CSVNPDevice();
  ~CSVNPDevice() = default;
  CSVNPDevice(const CSVNPDevice&) = delete;
  CSVNPDevice& operator=(const CSVNPDevice&) = delete;

  // 0 when connected, logged in and paired; -1 when already connected;
  // kRefused; a negative code of LogIn or ConnectMedia, or the device's
  // positive login result. Any failure leaves the object as constructed.
  int Connect(const char* host, int port, const char* user, const char* password, bool forced);
  int LogIn(const char* user, const char* password, bool forced);
  int ConnectMedia();
  int LogOut();
  // -1 when not connected; else logs out and closes both connections; 0.
  int Disconnect();
  int Reconnect();
  void SendAlive();
  int SendRequest(const SVNP_REQUEST& request);
  int SendSVNPPacket(const SVNP_PACKET& packet);
  // 0, kMotionEvent for a motion event, -1 on failure.
  int ReceiveSVNPPacket(SVNP_PACKET& packet);
  // 0 or -1. The frame bytes of a video packet go to the start of Buffer().
  int ReceiveMediaPacket(SVNP_MEDIA_PACKET& packet);
  // One talk packet; 1 when sent, 0 when not.
  int SendAudioData(const BYTE* data, int count);
  int SendMediaInit();
  // A pause (microseconds) the receiver takes before its next media read.
  void ExecPending(int microseconds) {
    m_nPendingTime = microseconds;
    m_bPending = true;
  }
  bool TakePending(int* microseconds);
  void RegisterVideoDataCallBack(fnSVNPVideoCallback fn, void* context) {
    m_VideoFunc = fn;
    m_VideoContext = context;
  }
  bool IsConnected() const { return m_nStatus > 0; }
  bool DeviceReadable(DWORD ms) { return m_DeviceSession.Readable(ms); }
  void ShutdownMedia() { m_MediaSession.Shutdown(); }
  void ShutdownDevice() { m_DeviceSession.Shutdown(); }
  BYTE* Buffer() { return m_Buffer.get(); }
  const SVNP_TAG_DEVICE_INFO& DeviceInfo() const { return m_stDeviceInfo; }

  // Encoders and decoders of the wire records.
  static void TransSVNPHeaderToArray(BYTE* out, const SVNP_PACKET& packet);
  static void TransSVNPHeaderFromArray(const BYTE* in, SVNP_PACKET& packet);
  static void TransMediaHeaderFromArray(const BYTE* in, SVNP_MEDIA_PACKET& packet);
  static void TransMediaVideoHeaderFromArray(const BYTE* in, SVNP_MEDIA_PACKET& packet);
  static void TransMediaAudioHeaderFromArray(const BYTE* in, SVNP_MEDIA_PACKET& packet);
  // A request header: version 1.0, direction 1, the device's numbers from
  // the login reply, sequence cut to 16 bits; 0.
  int MakeSVNPHeader(uint8_t command, uint8_t sub, int32_t sequence, int32_t length, SVNP_HEADER& header) const;
  static bool IsValidHeader(const SVNP_HEADER& header) { return header.length <= kSvnpMaxLength; }
  static bool IsValidHeader(const SVNP_MEDIA_HEADER& header) { return header.payload_length <= kSvnpMaxLength; }
  static bool IsValidHeader(const SVNP_MEDIA_VIDEO_HEADER& header) { return header.frame_size <= kSvnpMaxLength; }
  static bool IsValidHeader(const SVNP_MEDIA_AUDIO_HEADER& header) { return header.frame_size <= kSvnpMaxAudioFrame; }
  // Scrambles id and password (all 21 bytes of each) in place.
  static void EncLoginData(SVNP_REQ_LOGIN& login, const SvnpLoginKeys& keys);
  // One step of the scrambling key: shifted left, the inverse of the bit
  // that left coming in at bit 0.
  static uint8_t KeyStep(uint8_t key) { return static_cast<uint8_t>(((key << 1) & 0xFF) | (((key >> 7) & 1) ^ 1)); }
  // The talk packet for count payload bytes with frame number sequence.
  static void BuildTalkPacket(const BYTE* data, int count, uint16_t sequence, BYTE (&out)[kSvnpTalkPacketSize]);

 private:
  void ClearState();

  CSVNPSession m_DeviceSession;
  CSVNPSession m_MediaSession;
  int m_nPendingTime = 0;
  bool m_bPending = false;
  std::unique_ptr<BYTE[]> m_Buffer;
  fnSVNPVideoCallback m_VideoFunc = nullptr;
  void* m_VideoContext = nullptr;
  int m_nStatus = 0;
  SVNP_LOGIN_INFO m_stLoginInfo;
  SVNP_TAG_DEVICE_INFO m_stDeviceInfo;
  uint32_t m_FrameSeq = 0;
};
