// Fixed-size text settings of the camera-family kit: a text a caller hands
// to a receiver is taken whole or refused, never cut.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

// Copies text (null: empty) into dst of size bytes. A text that does not
// end within size bytes is refused: an assertion line, dst empty, FALSE.
BOOL CamCopySetting(char* dst, int size, const char* text);

// text made safe for a request line: ASCII letters and digits and the
// characters of keep stay, every other byte (space, '&', '#', CR, LF, ...)
// becomes '%' and two lower-case hexadecimal digits. With keepEscapes a '%'
// already followed by two hexadecimal digits (the camera's own encoding)
// stays as it is.
QvString CamPercentEncode(const char* text, const char* keep = "", bool keepEscapes = false);
// Undoes "%xx" (two hexadecimal digits); a '%' without them stays.
QvString CamPercentDecode(const char* text);

// A preset position "name~type:12": name up to '~', type up to ':', then
// the decimal digits as number (0 without any; the largest int when they
// pass it). Each part also ends at CR, LF or the end of the text; a part
// missing leaves its output empty. The outputs are cut to their sizes.
// With maxDigits above 0 only that many digits are read. FALSE, outputs
// untouched, only for a null text.
BOOL CamParsePresetPos(const char* text, char* name, int nameSize, char* type, int typeSize, int& number,
                       int maxDigits = 0);
// As CamParsePresetPos, but whatever ends the name (a '~', CR or LF) is
// skipped and the type follows it, and whatever ends the type (a ':', CR
// or LF) is skipped and the digits follow: "Door\rpos:12" gives "Door",
// "pos" and 12.
BOOL CamParsePresetPosByLine(const char* text, char* name, int nameSize, char* type, int typeSize, int& number,
                             int maxDigits = 0);
// The AAC sample rate of an SDP text: the number after
// "a=rtpmap:97 mpeg4-generic/" (at most 20 characters, up to a blank, CR,
// LF or '/'); FALSE, rate untouched, without the line or a number.
BOOL CamSdpAacSampleRate(const char* sdp, DWORD& rate);
