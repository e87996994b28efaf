#include "Replon/viewer/ViewerText.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "clientkit/res/QvTrans.h"

namespace replon {

std::string TranslatedText(const char* text) {
  std::string s = text;
  clientkit::QvTrans().TranslateText(s);
  return s;
}

std::string TextOfRow(const TextRow* rows, size_t count, UINT id) {
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].id == id) return TranslatedText(rows[i].text);
  }
  return std::string();
}

std::string ViewerText(UINT id) {
  static const TextRow kTexts[] = {
      {kViewerTextError, "Error"},
      {kViewerTextMissingResources,
       "Missing or corrupted resource files. Please re-install the system to solve this problem."},
      {kViewerTextRecordDb, "Fail to open file record database."},
      {kViewerTextConnectionEnded, "The connection is terminated or timeout. Please login again or change the server."},
      {kViewerTextPlay, "PLAY"},
      {kViewerTextPause, "PAUSE"},
      {kViewerTextStop, "STOP"},
      {kViewerTextFisheyePtzOn, "Enable ImmerVision PTZ"},
      {kViewerTextFisheyePtzOff, "Disable ImmerVision PTZ"},
      {kViewerTextFisheyeFailed, "ImmerVision image detects fail!"},
      {kViewerTextNoRecording, "No recording"},
      {kViewerTextStillRecording, "Still being recorded"},
      {kViewerTextNotRecordFile, "%s does not open: it is not a record file."},
      {kViewerTextNoBackupFiles, "%s does not open: no record file of the backup is beside it."},
      {kViewerTextLoggingInAgain,
       "The connection is terminated or timeout. Logging in again as soon as the recorder answers."},
  };
  return TextOfRow(kTexts, std::size(kTexts), id);
}

std::string EscapeForPage(const std::string& utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    switch (b) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '\'':
        out += "&apos;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      default: break;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const int more = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0 || i + static_cast<size_t>(more) >= n) {
      ++i;
      continue;
    }
    uint32_t cp = b & (0x3F >> more);
    bool whole = true;
    for (int k = 1; k <= more; ++k) {
      if ((p[i + static_cast<size_t>(k)] & 0xC0) != 0x80) whole = false;
      cp = (cp << 6) | (p[i + static_cast<size_t>(k)] & 0x3F);
    }
    if (!whole) {
      ++i;
      continue;
    }
    char ref[16];
    std::snprintf(ref, sizeof ref, "&#x%04x;", static_cast<unsigned>(cp));
    out += ref;
    i += static_cast<size_t>(more) + 1;
  }
  return out;
}

}  // namespace replon
