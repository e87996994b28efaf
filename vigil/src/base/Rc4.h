// RC4 (ARCFOUR), started afresh for every call, in place: applying it twice
// with one key restores the input. It scrambles login passwords on the wire,
// which hides them from a casual look and no more.
#pragma once

#include "base/Types.h"

// REQUIRES: keylen > 0.
void Rc4(BYTE* data, DWORD len, const BYTE* key, DWORD keylen);
