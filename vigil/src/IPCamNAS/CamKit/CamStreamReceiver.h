// CCamStreamReceiver holds what the camera families' HTTP stream receivers
// share: the camera's address and credentials, the stream connection with
// its look-ahead reader, the one payload buffer (grown by doubling up to the
// family's cap, reused for every frame), the Connect checks and the
// Disconnect steps. A family adds its request, its framing and its
// callbacks.
//
// Threads: Connect (TakeSettings, Launch) and Disconnect on the owner's
// thread; RunStream and the helpers for it on the worker (see
// CCamReceiver).
#pragma once

#include <cstdint>

#include "IPCamNAS/CamKit/CamPictureBuffer.h"
#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "base/QvString_linux.h"

// The buffer caps of the families' receivers: the largest size a receiver's
// buffer may grow to (4 MiB less one byte, and the larger caps of the
// families that carry bigger pictures).
constexpr uint32_t kCamCap4MiB = 4194303;
constexpr uint32_t kCamCap8M = 8191999;
constexpr uint32_t kCamCap16M = 16383999;

class CCamStreamReceiver : public CCamReceiver {
 public:
  // maxPayload: the largest payload the buffer may be grown for;
  // enlargeLimit: the family's cap for EnlargeBuffer.
  explicit CCamStreamReceiver(uint32_t maxPayload, uint32_t enlargeLimit = kCamCap4MiB);
  // Reports a buffer still held (the owner should have disconnected).
  ~CCamStreamReceiver() override;

  // Stops the thread, closes the connection, frees the buffer. TRUE.
  BOOL Disconnect();
  // TRUE when the buffer holds size bytes (a size of 0 or less always
  // does), else grows it by doubling (a buffer without memory starts at
  // size; contents dropped). FALSE above the family's cap, the buffer kept;
  // FALSE without memory, the buffer freed.
  BOOL EnlargeBuffer(long size);
  uint32_t EnlargeLimit() const { return m_enlargeLimit; }

 protected:
  // The Connect steps before the callbacks are stored: FALSE when the
  // thread exists, host or credentials lack a NUL within 128 bytes, or the
  // buffer of bufferSize bytes cannot be had (0: the receiver keeps no
  // payload). An old buffer is reported and replaced.
  BOOL TakeSettings(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize);
  // Starts the worker; on failure the buffer goes.
  BOOL Launch();

  // Worker: connects (the kit's connect bound), sets the receive wait,
  // sends request and reads the reply head through headEnd (within
  // headLimit bytes) into m_head. FALSE when the camera cannot be reached;
  // throws as the socket does.
  bool OpenStream(const QvString& request, const char* headEnd = "\r\n\r\n", int headLimit = 2048, DWORD recvMs = 0);
  // Worker: the payload into the buffer, grown for it; a payload over the
  // cap (or one the memory cannot take) is read and dropped. TRUE when kept.
  bool ReadPayload(uint32_t length);
  // Worker: the payload dropped.
  void SkipPayload(uint32_t length) { m_reader.Skip(length); }
  // "Authorization: Basic ...\r\n", or nothing without credentials.
  QvString AuthLine() const;
  // "GET <target> HTTP/1.0" with the credentials line and the empty line:
  // the one-line stream request of most families.
  QvString Request(const QvString& target) const;
  // Worker: opens request (head through "\r\n\r\n") and runs ReadSession
  // until it throws, again and again, never two connects closer than the
  // timing table's reconnectSpacingMs, looking for a stop every
  // retryPauseMs; returns when a stop is pending. failPauseMs is the wait
  // after a refused connect. For the readers that reconnect by themselves
  // (audio, events); video readers leave reconnecting to the supervision.
  void RunReconnecting(const QvString& request, DWORD failPauseMs);
  // Worker: one connected session of a reconnecting reader; returns when a
  // stop is pending, throws when the stream fails.
  virtual void ReadSession() {}
  // Worker: one stream byte stored at m_BufferIndex, the buffer doubled
  // (contents kept) when full; false when it would grow past limit bytes.
  bool PutStreamByte(BYTE b, long long limit);
  // Worker: reads byte by byte, storing each, until 00 00 01 (more zero
  // bytes before the 01 allowed) and code1 or code2 were stored; *found is
  // that code. Another byte after 00 00 01 starts the search again. False
  // at the limit; throws as the socket does.
  bool SearchStartCode(BYTE code1, BYTE code2, long long limit, BYTE* found);

  // Set by Connect while no worker runs.
  int m_ModelIndex;
  char m_HostIP[128];
  char m_Base64Auth[128];
  long m_Port;
  long m_Channel;

  const uint32_t m_maxPayload;
  const uint32_t m_enlargeLimit;
  CSocketHelper m_socket;
  CCamStreamReader m_reader;
  CCamPictureBuffer m_buffer;
  // The worker's fill position for the start-code search.
  int m_BufferIndex = 0;
  // The reply head of the last OpenStream (worker only).
  QvString m_head;
};
