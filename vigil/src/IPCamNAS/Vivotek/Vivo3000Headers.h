// The two headers a 3000-series camera writes into its streams: the 8-byte
// media header in front of every TCP or UDP packet (time and sequence
// number), and the MPEG-4 short header at the start of every picture (time,
// temporal reference, I/O and motion bits, picture type). Parsing checks
// every field's range; Evaluate turns the camera's date and time, taken as
// they stand, into seconds and milliseconds since 1970-01-01 00:00:00.
//
// No state; any thread. Parsers never read past the bytes given.
#pragma once

#include "base/Types.h"

struct VIVO_3000_MEDIA_HEADER {
  WORD m_seqNo;
  WORD m_year;
  BYTE m_month, m_day, m_hour, m_minute, m_second;
  WORD m_millisec;
  BOOL Evaluate(DWORD& sec, DWORD& millisec, BYTE& tr) const;
};

struct VIVO_3000_MPEG4_SHORT_HEADER {
  DWORD m_psc;
  WORD m_year;
  BYTE m_month, m_day, m_hour, m_minute, m_second;
  WORD m_millisec;
  BYTE m_TR, m_DO, m_DI, m_AW;
  WORD m_ptype;
  BOOL Evaluate(DWORD& sec, DWORD& millisec, BYTE& tr) const;
  // The picture type's bit of value 16 is clear.
  BOOL IsIFrame() const { return (m_ptype & 16) == 0; }
};

// TRUE when at least 8 bytes are there and every field is in range; the
// members are filled in both cases.
BOOL vivoParseMediaHeader(const BYTE* data, int size, VIVO_3000_MEDIA_HEADER* header);

enum VivoShortHeaderResult {
  VIVO_SH_OK,           // a start code with fields in range
  VIVO_SH_SHORT,        // fewer than 24 bytes, or no start code with 24 bytes behind it
  VIVO_SH_OUT_OF_RANGE  // a start code whose fields are out of range
};
// Looks for the picture start code from the first byte on while 24 bytes
// remain; dropped gets the bytes skipped before it.
VivoShortHeaderResult vivoParseShortHeader(const BYTE* data, int size, int& dropped,
                                           VIVO_3000_MPEG4_SHORT_HEADER* header);
// Two zero bytes and a byte of 0x80 to 0x83 at data.
inline bool vivoIsPictureStart(const BYTE* data) { return data[0] == 0 && data[1] == 0 && (data[2] & 0xFC) == 0x80; }
