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
