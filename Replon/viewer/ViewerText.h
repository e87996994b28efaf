// The viewer's own texts by string-table id, translated for the loaded
// language (the English text when no translation is loaded), and the
// page's escaping of status texts.
#pragma once

#include <cstddef>
#include <string>

#include "base/Types.h"

namespace replon {

enum ViewerTextId : UINT {
  kViewerTextError = 203,
  kViewerTextMissingResources = 213,
  kViewerTextRecordDb = 218,
  kViewerTextConnectionEnded = 311,
  kViewerTextPlay = 323,
  kViewerTextPause = 324,
  kViewerTextStop = 325,
  kViewerTextFisheyePtzOn = 33149,
  kViewerTextFisheyePtzOff = 33150,
  kViewerTextFisheyeFailed = 33151,
  // This port's own: why a recorder's range shows no picture.
  kViewerTextNoRecording = 40001,
  kViewerTextStillRecording = 40002,
  kViewerTextNotRecordFile = 40003,
  kViewerTextNoBackupFiles = 40004,
  // The connection ended and the control is logging in again by itself.
  kViewerTextLoggingInAgain = 40005,
};

// Empty for an id the viewer does not have.
std::string ViewerText(UINT id);

// text translated for the loaded language; as it stands without one.
std::string TranslatedText(const char* text);

// One text of a string table's English rows.
struct TextRow {
  UINT id;
  const char* text;
};

// The translated text of id's row; empty for an id not in rows.
std::string TextOfRow(const TextRow* rows, size_t count, UINT id);

// UTF-8 text for the page: the five XML special characters as entities and
// every non-ASCII character as "&#x%04x;" of its code point; bytes that
// begin no whole sequence are dropped.
std::string EscapeForPage(const std::string& utf8);

}  // namespace replon
