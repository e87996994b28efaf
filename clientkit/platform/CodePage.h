// Text in the clients is UTF-8. Where the Windows clients used the "ANSI
// code page" (names exchanged with older recorders, preset names), the text
// is converted with iconv; the code page is a platform setting, by default
// the one Windows would pick for the language of the locale.
//
// Thread-safe, except InitLocale (call it before other threads start).
#pragma once

#include <string>

#include "base/Types.h"

namespace clientkit {

// The ANSI code page in force: the setting, else DefaultAnsiCodePage().
UINT AnsiCodePage();
// The code page Windows uses for the language (and country) of the locale
// the environment names (LC_ALL, LC_CTYPE, LANG); 1252 when none fits.
UINT DefaultAnsiCodePage();

// Strict conversions: false (out unchanged) when in holds bytes that are
// not text of the code page, or the code page is unknown. FromUtf8 writes
// "?" for a character the code page lacks (no best-fit substitutes).
bool CodePageToUtf8(UINT codePage, const std::string& in, std::string& out);
bool Utf8ToCodePage(UINT codePage, const std::string& in, std::string& out);

// Sets every category of the C run-time locale to the locale the
// environment names, or to "C.UTF-8" when that locale is not installed.
// Returns the name in force afterwards.
std::string InitLocale();

// In place, through the ANSI code page and at most 127 UTF-16 units of
// text: a longer text, or one that does not convert, becomes empty.
void AnsiToUtf8(std::string& text);
void Utf8ToAnsi(std::string& text);

}  // namespace clientkit
