// The mail commands' text conversion.
#pragma once

#include "base/QvString_linux.h"

// out = the body as "email.ini" keeps it on one line: CR dropped, LF as
// backslash-n, a backslash doubled.
void ReplaceLFtoBsN(const char* in, QvString& out);

// The failure reply of "smtptest": a text/plain header and "Error: text".
// Returns 0.
int resposeError(const char* text);
