// The framing of the Hunt cameras' "/GetStream.cgi" streams, and the pieces
// every Hunt stream receiver shares.
//
// After the reply head a stream is a sequence of frames: a header, then a
// payload of the length the header gives. A receiver reads 20 bytes and
// looks in them (as text up to the first zero byte) for its two magics:
// "HUNT" opens the 28-byte video header, "HTAD" the 20-byte audio header,
// "3297" the 20-byte data header that also carries a frame type. All fields
// are little-endian and packed; the layouts are pinned below.
//
// CHuntStreamReceiver is the kit's stream receiver with the family's
// request and frame headers; payloads are kept up to kHuntMaxFrame.
//
// Threads: Connect/Disconnect on the owner's thread; RunStream and the
// helpers for it on the receiver's worker (see CCamReceiver).
#pragma once

#include <cstddef>
#include <cstdint>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "base/QvString_linux.h"

// The largest payload a receiver keeps; longer ones are read and dropped.
constexpr uint32_t kHuntMaxFrame = 8191999;

#pragma pack(push, 1)
struct HuntVideoHeader {  // "HUNT"
  char hunt[4];
  uint16_t widthChanged;  // width (bits 0-11), video_changed
  uint16_t heightType;    // height (bits 0-11), frame_type
  uint32_t frame_sec;
  uint16_t frame_msec;
  uint16_t timezoneSystem;  // frame_timezone (bits 0-11), video_system
  uint8_t gop_size;
  uint8_t typeRate;  // video_type (bits 0-2), frame_rate
  uint32_t data_length;
  uint8_t alarm_stat;
  uint8_t reserved1;
  uint32_t reserved2;
};
struct HuntDataHeader {  // "3297"
  char ucID[4];
  uint8_t ucHeaderLen;
  uint8_t ucType;
  uint16_t timeBits;    // Mask1, uiTimeMsec, ... (not used)
  uint32_t secBits;     // uiTimeSecHigh, Mask3, usTimeSecLow (not used)
  uint32_t lengthWord;  // Mask4 (bit 0), uiLength (bits 1-24), ...
  uint16_t usSendCount;
  uint16_t usEncoderCount;
};
struct HuntAudioHeader {  // "HTAD"
  char hunt[4];
  uint32_t frame_sec;
  uint16_t msecFormat;
  uint8_t channelsBits;
  uint16_t Samplerate;
  uint32_t data_length;
  uint8_t reserved1;
  uint16_t reserved2;
};
struct HuntEventHeader {  // first bytes of a type-7 payload
  uint16_t usNum;
  uint8_t ucReserved1;
  uint16_t usState;
  uint8_t ucReserved2;
};
#pragma pack(pop)
static_assert(sizeof(HuntVideoHeader) == 28 && offsetof(HuntVideoHeader, data_length) == 18, "HUNT header");
static_assert(sizeof(HuntDataHeader) == 20 && offsetof(HuntDataHeader, ucType) == 5 &&
                  offsetof(HuntDataHeader, lengthWord) == 12,
              "3297 header");
static_assert(sizeof(HuntAudioHeader) == 20 && offsetof(HuntAudioHeader, data_length) == 13, "HTAD header");
static_assert(sizeof(HuntEventHeader) == 6 && offsetof(HuntEventHeader, usState) == 3, "event header");

// Data-header frame types.
enum HuntFrameType {
  HUNT_TYPE_SYSTEM = 0,  // stream description
  HUNT_TYPE_JPEG = 4,
  HUNT_TYPE_MOTION = 6,
  HUNT_TYPE_EVENT = 7
};

enum HuntMagic { HUNT_MAGIC_NONE, HUNT_MAGIC_VIDEO, HUNT_MAGIC_AUDIO, HUNT_MAGIC_DATA };

struct HuntFrameHead {
  HuntMagic magic = HUNT_MAGIC_NONE;
  uint32_t length = 0;
  int type = -1;  // data headers only
};

// Which magic the 20 bytes at bytes hold: first is looked for before second, each
// as text up to the first zero byte. A magic that is neither gives NONE.
HuntMagic HuntFindMagic(const BYTE* bytes, const char* first, const char* second);
// The fields of a recognised header (28 bytes for video, else 20).
HuntFrameHead HuntParseHead(HuntMagic magic, const BYTE* bytes);
// The input word of an event payload of length bytes: the reporting
// input's bit set when its state is not 0; 0 for an input number of 32 or
// more. FALSE when the payload is shorter than its 6-byte header.
BOOL HuntEventWord(const BYTE* payload, uint32_t length, DWORD* word);

class CHuntStreamReceiver : public CCamStreamReceiver {
 public:
  CHuntStreamReceiver() : CCamStreamReceiver(kHuntMaxFrame) {}

 protected:
  // The camera's channel index in requests: m_Channel - 1, 0 for channel 0.
  long ChannelIndex() const { return m_Channel > 0 ? m_Channel - 1 : 0; }
  // "GET /GetStream.cgi?<kind>=<index> ..." with the Basic credentials.
  QvString StreamRequest(const char* kind, long index) const;
  // Worker: the next frame header recognised by first/second. Throws.
  HuntFrameHead ReadHead(const char* first, const char* second);
};
