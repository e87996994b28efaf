// COrvel2AudioReceiver reads an Orvel2 camera's "ACAS" audio stream
// ("/audio/ACAS.cgi"): blocks of a 40-byte header, whose bytes 8 and 9 give
// the payload length (16 bits, little-endian), and the payload, which goes
// to the frame callback as audio; a 20 ms pause follows each block. With
// SetPacketEndianReverse the two 4-bit halves of every payload byte are
// swapped first (0xA5 becomes 0x5A).
//
// Unlike the video receivers it reconnects by itself after a failure, at
// most once every 20 seconds, for as long as it runs.
//
// Threads: Connect, SetPacketEndianReverse and Disconnect on the driver's
// thread (the setter before Connect); the callback on the worker.
#pragma once

#include "IPCamNAS/Orvel2/Orvel2StreamReceiver.h"

class COrvel2AudioReceiver : public COrvel2StreamReceiver {
 public:
  COrvel2AudioReceiver();
  ~COrvel2AudioReceiver() override;

  // bufferSize: at least 40. FALSE when running, for unterminated host or
  // credentials, or when buffer or thread cannot be had.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, LPVOID context);
  void SetPacketEndianReverse(BOOL on) { m_bByteReverse = on; }

 protected:
  void RunStream() override;
  void ReadSession() override;

 private:
  BOOL m_bByteReverse;
};
