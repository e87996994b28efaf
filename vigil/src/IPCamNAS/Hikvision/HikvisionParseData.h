// Text functions of the Hikvision family: the cameras answer and take XML
// documents, which the family reads and edits by plain text search (no
// parser): a value is what follows a pattern's start tag up to the next
// '<', an option list what stands in an attribute's quotes.
//
// Every scan stops after kHikvisionScanLimit characters and then fails, so
// a document without its closing mark never runs a scan off its end.
// Option lists are kept as the family keeps every camera choice: entries
// separated by ';' without blanks.
//
// Stateless; any thread.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

constexpr int kHikvisionScanLimit = 1000;
// The edited preset document is built in a copy that must stay below this.
constexpr int kHikvisionPresetDocLimit = 15000;

// ---- Readers ------------------------------------------------------------------

// The element value after the first occurrence of pattern: from the next
// '>' to the next '<'. FALSE, out untouched, without the pattern; FALSE
// (out emptied) when a scan passes the limit.
BOOL HikvisionGetOptionsAsString(const char* text, const char* pattern, QvString& out);
// The attribute value right after pattern (which ends with the opening
// quote) up to the closing quote, ',' turned into ';' and blanks dropped.
// FALSE, out untouched, without the pattern; FALSE when no quote closes
// within the limit.
BOOL HikvisionGetOptionsAsStringList(const char* text, const char* pattern, QvString& out);
// The decimal number after the pattern's next '>'. FALSE without the
// pattern (out untouched), past the limit or without a number (out 0).
BOOL HikvisionGetOptionsAsInt(const char* text, const char* pattern, int& out);
// Whether preset id is enabled in a preset document ("<PresetIDList>",
// "<id>N</id>", "<enabled>"): 1 for "true", 0 for "false". FALSE, out
// untouched, for any other value or a missing piece.
BOOL HikvisionPresetParsing(const char* text, int id, int& out);

// ---- List builders --------------------------------------------------------------

// Every '*' becomes 'x' ("1280*720;640*480" -> "1280x720;640x480").
BOOL HikvisionGenResolutionNameList(const char* list, QvString& out);
// Every entry divided by 100, the remainder dropped ("2500;1250" -> "25;12").
BOOL HikvisionGenFramerateList(const char* list, QvString& out);
// Every entry plus 1 ("1;20" -> "2;21"); empty for an empty list.
void HikvisionGetQualityStringList(const char* list, QvString& out);
// The indexes "0;1;2;..." of the entries; empty for an empty list.
void HikvisionGenValueList(const char* list, QvString& out);
// The entry of an ascending list nearest to the bit rate: the first entry
// E >= rate whose predecessor P (at first "0") is below it decides between
// P and E (a tie goes to E); past the second-to-last entry, or for a rate of
// 0 or less, the last entry. value is replaced.
void HikvisionFindNearBitRate(QvString& value, const char* list, const char* bitRate);
// "704x576" -> width "704", height "576"; without 'x' only the width (the
// whole text) is set.
BOOL HikvisionParseWidthHeight(const char* text, QvString& width, QvString& height);

// ---- Editing ----------------------------------------------------------------------

// Appends src up to and including its next '>' to out at len (out holds
// outSize bytes, kept terminated) and advances len. FALSE for a null src,
// no '>' within the limit, or an output that would not fit.
BOOL HikvisionSetOptionsAsString(char* out, int outSize, const char* src, int& len);
// pos moves to the next '<' of text (the '<' itself). FALSE, pos kept, when
// none comes within the limit.
BOOL HikvisionJumpTag(const char* text, int& pos);
// Sets preset id's "<enabled>" value in the preset list of doc to "true" or
// "false". FALSE, doc untouched, for a missing piece, a value without its
// end within the limit, or a result of kHikvisionPresetDocLimit bytes or
// more.
BOOL HikvisionPresetEnable(QvString& doc, int id, BOOL enable);
