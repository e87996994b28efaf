// Header parsers: values out of a received text header block (lines of
// key, colon, value), as QVSP, HTTP and RTSP replies carry them. The
// recorder and the viewing clients share them.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

// header is a NUL-terminated text block, opt the key as the
// caller writes it, usually with its colon ("CSeq:"). The key is found
// anywhere in the text (case matters). All return true when the key was found
// and a value was read; a missing key leaves ret unchanged.
bool GetOptionAsInt(LPCTSTR header, LPCTSTR opt, int& ret);
bool GetOptionAsDWORD(LPCTSTR header, LPCTSTR opt, DWORD& ret);
bool GetOptionAsDWORD64(LPCTSTR header, LPCTSTR opt, unsigned long long& ret);
bool GetOptionAsFloat(LPCTSTR header, LPCTSTR opt, float& ret);
// Any non-zero number is true; the number is stored unchanged.
bool GetOptionAsBOOL(LPCTSTR header, LPCTSTR opt, int& ret);
// The word after the key: up to a blank, CR, LF, ';' or the end of the text.
bool GetOptionAsString(LPCTSTR header, LPCTSTR opt, QvString& ret);
// The rest of the line after the key.
bool GetOptionAsStringLine(LPCTSTR header, LPCTSTR opt, QvString& ret);
