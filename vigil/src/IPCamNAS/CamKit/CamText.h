// Fixed-size text settings of the camera-family kit: a text a caller hands
// to a receiver is taken whole or refused, never cut.
#pragma once

#include "base/Types.h"

// Copies text (null: empty) into dst of size bytes. A text that does not
// end within size bytes is refused: an assertion line, dst empty, FALSE.
BOOL CamCopySetting(char* dst, int size, const char* text);
