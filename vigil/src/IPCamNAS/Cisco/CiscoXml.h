// The Cisco family's protocol layer: the login exchange that yields a
// session id (sent back in a header line), the logout, XML documents read
// with GET and written with POST (the session id in a header line
// authorizes a POST; no credentials go with it), and the text readers that
// pull element values, value lists and header values out of the replies.
//
// User name and password go into the login query percent-encoded; session
// ids are never logged. Texts put into posted documents are escaped for
// XML.
//
// Stateless; any thread. Every exchange opens its own connection and is
// bounded as a whole (the kit's exchange bound).
#pragma once

#include "IPCamNAS/CamKit/CamHttp.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

// Logs in with user and password; TRUE when the camera answered at all.
// *sessionID gets the id of the reply's "sessionID:" header line, or is
// left as it was when there is none (*found false).
BOOL CiscoLogin(const CamHttpTarget& cam, const char* user, const char* password, DWORD* sessionID, bool* found);
// Logs the session out; nothing for id 0. The id becomes 0 on success and
// stays (with an assertion line) on failure.
void CiscoLogout(const char* host, long port, DWORD& sessionID);
// Posts content to path with the query text in its "QueryString:" line;
// TRUE when the reply, read up to "</ResponseStatus>" (at most 5000 bytes),
// holds "Success".
BOOL CiscoSendParaXML(const char* host, long port, DWORD sessionID, const QvString& path, const QvString& query,
                      const QvString& content);

// text made safe as XML character data.
QvString CiscoXmlText(const char* text);

// The first value of element anywhere in the text (after the tag's '>',
// blanks and line ends skipped, up to a line end, ';' or '<'). FALSE when
// the element is missing, its name has 124 characters or more, or the
// value does not fit in capacity (with its terminator).
BOOL CCiscoParseXMLElementAsString(const char* text, int length, const char* element, char* result, int capacity);
// The values of element in every block (opening and closing tag) in
// document order, each followed by ',' ("30,15,"). FALSE when a name is
// empty or 30 characters or longer (assertion line), the element is not
// in the text (result untouched), no value was found, a block is not
// closed, or the values do not fit in capacity.
BOOL CCiscoParseXMLElementAsString(const char* text, int length, const char* element, char* result, int capacity,
                                   const char* block);
constexpr int kCiscoListMax = 32;
// A comma list as numbers (leading digits; 0 without) into values, at most
// 32, empty pieces skipped; the count.
int CiscoParseStringAsInt(const char* list, int values[kCiscoListMax]);
// The same as texts of at most 19 characters each.
int CiscoParseStringAsString(const char* list, char values[kCiscoListMax][20]);

// "key: value" (blanks and line ends before the ':', blanks after it; the
// value to a line end or ';', at most 127 characters) as an unsigned
// number. FALSE, value untouched, when the key, the ':' or a number is
// missing.
BOOL CiscoGetOptionsAsDWORD(const char* text, const char* key, DWORD& value);
// "key = value" as a signed number (the value also ends at a blank).
BOOL CiscoGetOptionsAsInt(const char* text, const char* key, int& value);
// "key = value" to the end of its line into value (valueSize bytes).
BOOL CiscoGetOptionsAsString(const char* text, const char* key, char* value, int valueSize);
