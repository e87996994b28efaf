// The receiver of a live stream on its SETUP connection: frames in the
// 1.0 form (length, frame) or the 2.0 form (length, 28-byte packet record,
// payload) go to the frame callback on the receiver's thread, and every
// frame is answered with 0xFFFFFFFF, which the recorder's sender waits for.
#pragma once

#include <cstdint>
#include <vector>

#include "clientkit/platform/SocketHelper.h"
#include "clientkit/net/StrmReceiver.h"

namespace clientkit {

// The 2.0 packet record; the callback gets it with pData pointing at the
// payload (the first word on the wire is a pointer slot).
struct SQvspPacketRecord {
  const uint8_t* pData;
  uint32_t nLength;
  uint64_t timestamp;
  uint8_t sync;
  uint8_t autoDelete;
  uint16_t type;
  uint32_t seq;
  uint32_t recordingStatus;
};
constexpr int kQvspRecordSize = 28;
constexpr uint16_t kQvspHeaderPacket = 128;
// Frames (and 2.0 payloads) of this length or more break the stream.
constexpr uint32_t kMaxQvspFrame = 0x7D0000;

// 1.0: (frame, length, user); 2.0: (SQvspPacketRecord*, -1, user). The
// buffers are reused for the next frame: copy what is kept.
typedef void (*QvspFrameCallback)(const void* frame, int length, void* user);

struct SQvspReceiverSettings {
  DWORD frameWaitMs = 5000;  // per read of a frame
  DWORD selectMs = 500;      // readability step of an idle stream
};

class CQVSPReceiver : public CSocketHelper, public CStrmReceiver {
 public:
  CQVSPReceiver() : m_frame(20480) {}
  ~CQVSPReceiver() override;

  void Disconnect() override;
  int GetReceiverType() const override { return 2; }
  void SetServer(const char* host, int) override { m_szServer = host ? host : ""; }
  void Connect(int port) override { Open(m_szServer, port); }
  void Reserved() override {}
  void SetCallBack(QvspFrameCallback callback, void* user) {
    m_callback = callback;
    m_user = user;
  }
  void SetSettings(const SQvspReceiverSettings& s) { m_settings = s; }

  DWORD ReceivedBytes() const { return m_dwReceived.load(); }
  float BitRate() const { return m_fBitRate; }
  size_t FrameBufferSize() const { return m_frame.size(); }

 protected:
  DWORD ThreadProc() override;

 private:
  void ReceiveOne();

  std::atomic<DWORD> m_dwReceived{0};
  float m_fBitRate = 0;
  std::vector<uint8_t> m_frame;
  std::vector<uint8_t> m_payload;
  QvspFrameCallback m_callback = nullptr;
  void* m_user = nullptr;
  SQvspReceiverSettings m_settings;
};

}  // namespace clientkit
