// Small text helpers of the web-command replies.
#pragma once

#include <memory>
#include <string>

#include "base/IniFile.h"

// text cut to at most maxLen bytes, then XML-escaped within a buffer of
// bufSize bytes (escapeXML): what the replies put between tags.
std::string CgiEscaped(const std::string& text, size_t maxLen, int bufSize);

// XML text with the five named entities (&lt; &gt; &quot; &apos; &amp;)
// undone; any other '&' stays as it is.
std::string CgiXmlUnescaped(const std::string& text);

// "camera.ini" opened read-only; null, after the error page "Can't open
// <em>camera.ini</em>", when it cannot be located (or, with mustOpen, read).
std::unique_ptr<CIniFile> CgiOpenCameraIni(bool mustOpen);

// The "camera.ini" section of a channel index: "Camera%02d" with ch + 1.
std::string CgiCameraSection(int ch);

// A text as an integer by the C atoi rules (leading blanks, a sign, the
// digits that follow; 0 without any), a number past the int range held at
// INT_MIN or INT_MAX instead of overflowing. Null reads as 0.
int CgiAtoi(const char* text);

// A parameter as an integer (CgiAtoi), def when absent.
int CgiIntParam(const char* name, int def);

// The settings file name under "/etc/nvr" opened as CIniFile: located with
// perm (INI_PERM_RW creates it when missing), then opened in the matching
// mode. Null when it cannot be located or opened; no reply is written.
// *busy, when given, tells that another owner held the file's lock for the
// whole wait (kCgiLockWaitMs).
std::unique_ptr<CIniFile> CgiOpenSettings(const char* name, bool write, bool* busy = nullptr);

// How long a web command waits for a settings lock another writer holds: as
// long as a save can take. The lock file functions try every 10 ms.
constexpr int kCgiLockWaitMs = 5000;
constexpr int kCgiLockRetries = kCgiLockWaitMs / 10;
