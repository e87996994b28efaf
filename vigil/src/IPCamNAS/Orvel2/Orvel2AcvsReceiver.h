// The Orvel2 ACVS video receivers: compressed video over one HTTP
// connection.
//
// COrvel2Mpeg4Receiver reads "/video/ACVS.cgi" in one of two framings:
// - ACS header framing (SetParsingACSHeader): each frame follows a 40-byte
//   header that begins 00 00 01 F5 and gives the payload length at offset 8;
// - start-code framing: frames are cut at the VOS (00 00 01 B0) and VOP
//   (00 00 01 B6) start codes. The first frame delivered holds the VOS, the
//   VOL headers and the first VOP; every later frame is one VOP; every later
//   VOS block is dropped (one assertion line each), so later I-frames come
//   without their headers.
// COrvel2H264Receiver reads "/video/ACVS-H264.cgi", each frame behind the
// same 40-byte header (its ID not compared).
//
// Each frame goes to the frame callback (video; the buffer is valid only
// during the call), followed by a 20 ms pause. A failure (no connection, a
// reply head without its end marker within 2048 bytes, a silent or closed
// camera, a payload length above 4,194,303 or negative) ends the reading;
// the receiver idles until disconnected.
//
// Threads: Connect, the flag setters and Disconnect on the driver's thread
// (setters only while no worker runs); the callback on the worker.
#pragma once

#include "IPCamNAS/Orvel2/Orvel2StreamReceiver.h"

// The 40-byte header of both framings (little-endian); only the ID and the
// payload length are used.
#pragma pack(push, 1)
struct _ORVEL_H264_VideoHeader {
  BYTE ulHdrID[4];
  uint32_t ulHdrLength;
  uint32_t ulDataLength;
  uint32_t ulSequenceNumber;
  uint32_t ulTimeSec;
  uint32_t ulTimeUSec;
  uint32_t ulDataCheckSum;
  uint16_t usCodingType;
  uint16_t usFrameRate;
  uint16_t usWidth;
  uint16_t usHeight;
  BYTE ucMDBitmap;
  BYTE ucMDPowers[3];
};
#pragma pack(pop)
static_assert(sizeof(_ORVEL_H264_VideoHeader) == 40, "ACS header");
static_assert(offsetof(_ORVEL_H264_VideoHeader, ulDataLength) == 8, "ACS header");

// The largest payload length the receivers take.
constexpr uint32_t kOrvel2MaxAcvsFrame = 4194303;

class COrvel2AcvsReceiver : public COrvel2StreamReceiver {
 public:
  // FALSE when running, for unterminated host or credentials, a buffer size
  // that is not positive, or when buffer or thread cannot be had.
  BOOL Connect(int modelIndex, int profileId, const char* host, const char* base64Auth, long port, long channel,
               long bufferSize, fnDataCallback fn, LPVOID context);
  void SetApproModel2(BOOL on) { m_bIsApproModel2 = on; }
  void SetSuperModel(BOOL on) { m_bIsSuperModel = on; }

 protected:
  COrvel2AcvsReceiver();
  // The payload length of a header as a signed number.
  static int32_t PayloadLength(const BYTE* header);

  int m_iProfileID;
  BOOL m_bIsApproModel2;
  BOOL m_bIsSuperModel;
};

class COrvel2Mpeg4Receiver : public COrvel2AcvsReceiver {
 public:
  COrvel2Mpeg4Receiver();
  ~COrvel2Mpeg4Receiver() override;

  void SetApproModel(BOOL on) { m_bIsApproModel = on; }
  void SetLongRecvTime(BOOL on) { m_bIsLongRecvTime = on; }
  void SetParsingACSHeader(BOOL on) { m_UseACSParsing = on; }
  void SetH264Series(int flag) { m_iH264Series = flag; }
  // Offset of the first VOP or VOS start code beginning below length - 4
  // in the frame buffer; -1 when none or length is 3 or less.
  int Find_VOSVOP(int length);

 protected:
  void RunStream() override;

 private:
  const char* HeadEnd() const;
  // One frame of each framing; false ends the reading.
  bool AcsFrame();
  bool StartCodeFrame();

  BOOL m_bIsApproModel;
  BOOL m_bIsLongRecvTime;
  BOOL m_UseACSParsing;
  int m_iH264Series;
  // The worker's, for the start-code framing.
  BOOL m_bHasB0;
  int m_LengthBeforeB0;
  BOOL m_bFirstB0;
  BOOL m_bDropOtherB0;  // kept from one connection to the next
  BYTE m_lastCode;
};

class COrvel2H264Receiver : public COrvel2AcvsReceiver {
 public:
  COrvel2H264Receiver();
  ~COrvel2H264Receiver() override;
  long GetCh() const { return 0; }

 protected:
  void RunStream() override;
};
