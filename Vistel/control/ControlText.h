// Texts the live-view control turns from one form into another: camera
// names into XML character references for the page, the page's address
// into the recorder's host and the page port, and the "Language" property
// into a language id. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vistel {

// The code point of the UTF-8 sequence at p and its number of continuation
// bytes (1..5). false when the lead byte begins no sequence, or the
// sequence is cut by the end of the text (avail bytes from p) or holds a
// byte that is no continuation byte: nothing past avail is read.
bool DecodeUtf8Char(const unsigned char* p, size_t avail, uint32_t& codePoint, int& continuation);

// The five XML special characters as entities, every byte from 0x7F up as
// "&#x%04x;" of the code point its sequence decodes to; a byte that begins
// no whole sequence is dropped.
void EncodeXmlCharRefs(std::string& text);

// The camera name of a status line: ANSI code page text, at most 63
// characters, as UTF-8 (at most 383 bytes) with character references.
// Empty when it does not convert.
std::string StatusCameraText(const std::string& ansi);

// The host of the page's address ("http://", "https://" with a '/' after
// the host: host and, after a ':', the port's digits; "file://":
// "localhost"). false for any other address; port is changed only when
// the address names one.
bool GetHostFromPageUrl(const std::string& url, std::string& host, int& port);

// The language id of the "Language" property's word or code; 9 for any
// other text.
unsigned LanguageIdOf(const std::string& word);

// Whether host can be one component of a file path: not empty, no '/',
// '\\', control character, and not "." or "..".
bool IsSafeHostComponent(const std::string& host);

}  // namespace vistel
