#include "core/LoginNote.h"

#include <cctype>
#include <cstring>

#include "base/PathConst.h"
#include "base/SafeFile_linux.h"

namespace {

bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

enum FieldResult { kFieldOk, kFieldMissing, kFieldTooWide };

// The literal, then one word after optional white space.
FieldResult ReadField(const std::string& text, size_t& pos, const char* literal, size_t maxWidth, QvString& out) {
  size_t n = strlen(literal);
  if (text.compare(pos, n, literal) != 0) return kFieldMissing;
  pos += n;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  size_t start = pos;
  while (pos < text.size() && !IsSpace(text[pos])) ++pos;
  if (pos == start) return kFieldMissing;
  if (pos - start > maxWidth) return kFieldTooWide;
  std::string word = text.substr(start, pos - start);
  for (char& c : word) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  out = word;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  return kFieldOk;
}

}  // namespace

QvString LoginNotePath(int n) {
  QvString path;
  path.Format("%s/userlogin.%d", QvRootPath(PATH_TMP_DIR).c_str(), n);
  return path;
}

LoginNoteResult ParseLoginNote(const std::string& text, QvString& user, QvString& host) {
  size_t pos = 0;
  FieldResult r = ReadField(text, pos, "username=", LOGIN_NOTE_MAX_USER, user);
  if (r == kFieldOk) r = ReadField(text, pos, "host=", LOGIN_NOTE_MAX_HOST, host);
  if (r == kFieldTooWide) return kLoginNoteRefused;
  return r == kFieldOk ? kLoginNoteOk : kLoginNoteIncomplete;
}

LoginNoteResult TakeLoginNote(int n, QvString& user, QvString& host, QvString& why) {
  QvString path = LoginNotePath(n);
  std::string text;
  BOOL tooLong = FALSE;
  LoginNoteResult result;
  if (QvReadSmallFileNoFollow(path.c_str(), LOGIN_NOTE_MAX_BYTES, text, &tooLong)) {
    result = ParseLoginNote(text, user, host);
    if (result == kLoginNoteRefused) why = "a field is too long";
    if (result == kLoginNoteIncomplete) why = "a field is missing";
  } else if (QvIsSymlink(path.c_str())) {
    result = kLoginNoteRefused;
    why = "the note is a symbolic link";
  } else if (tooLong) {
    result = kLoginNoteRefused;
    why = "the note is too long";
  } else {
    // Missing, or not a regular file (a folder, a FIFO): nothing is read.
    // unlink never removes a folder.
    result = kLoginNoteMissing;
    why = "no note";
  }
  QvRemoveFile(path.c_str());
  return result;
}
