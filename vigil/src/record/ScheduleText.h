// Two small text readers of the schedule files: the text between two tags
// of a line, and one CR LF line of a stream. Stateless; any thread.
#pragma once

#include <cstdio>

#include "base/Types.h"

// The text between the first head in buf and the first tail after it into
// value (NUL-terminated). FALSE when either is missing or the text has
// value_size characters or more.
BOOL ExtractValue(const char* buf, const char* head, const char* tail, char* value, int value_size);

// One line ended by CR LF into buf, without them. FALSE at the end of the
// stream (a last line without CR LF is lost) and when buf_size bytes come
// without a CR LF.
BOOL ReadLine(FILE* f, char* buf, int buf_size);
