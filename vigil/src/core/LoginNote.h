// The login note "/tmp/userlogin.%d" that the settings pages' login command
// leaves for the daemon: the two lines "username=%s\n" and "host=%s\n".
//
// /tmp is writable by every local account, so the note is read without
// following a link, only as a regular file of at most LOGIN_NOTE_MAX_BYTES,
// each field of at most its width; control characters in a field become '?'.
//
// Thread-safe: no state.
#pragma once

#include "base/QvString_linux.h"

constexpr size_t LOGIN_NOTE_MAX_BYTES = 512;
constexpr size_t LOGIN_NOTE_MAX_USER = 63;
constexpr size_t LOGIN_NOTE_MAX_HOST = 63;

enum LoginNoteResult {
  kLoginNoteOk,          // both fields read
  kLoginNoteMissing,     // no note of that number
  kLoginNoteIncomplete,  // a field is missing
  kLoginNoteRefused      // a link, not a regular file, too long, or a field too wide
};

// The note's path for number n (1-65535).
QvString LoginNotePath(int n);

// Parses the note's text as the two lines (fscanf-like: words end at white
// space, white space between the lines is skipped).
LoginNoteResult ParseLoginNote(const std::string& text, QvString& user, QvString& host);

// Reads note n and deletes it (a link is removed, never what it points at).
// why gets a short reason for a result other than kLoginNoteOk.
LoginNoteResult TakeLoginNote(int n, QvString& user, QvString& host, QvString& why);
