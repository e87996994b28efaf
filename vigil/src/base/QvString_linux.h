// QvString: the text type of the recorder. A std::string with printf-style
// formatting, splitting on delimiter sets, tail trimming and small helpers.
//
// Copies from another string end at its first NUL (they go through the C
// string view); appending a QvString with += is the one operation that takes
// all of its characters.
//
// No lock: one object is used by one thread at a time, or under its owner's
// lock. Token keeps no state, so any number of threads may split strings.
#pragma once

#include <string>
#include <vector>

class QvString;
typedef std::vector<QvString> QvStrings;

class QvString : public std::string {
 public:
  QvString() = default;
  // REQUIRES: s is not null.
  QvString(const char* s) : std::string(s) {}
  QvString(const QvString& s) : std::string(s.c_str()) {}
  QvString(const std::string& s) : std::string(s.c_str()) {}
  explicit QvString(int n);
  explicit QvString(float f);

  const QvString& operator=(const QvString& s);
  const QvString& operator=(const char* s) {
    assign(s);
    return *this;
  }

  char& operator[](int i) { return std::string::operator[](static_cast<size_t>(i)); }
  char operator[](int i) const { return std::string::operator[](static_cast<size_t>(i)); }
  operator const char*() const { return c_str(); }

  // sscanf with "%d", "%u", "%f": leading blanks skipped, the numeric prefix
  // taken. A text that starts with no number gives 0.
  int AsInt() const;
  unsigned int AsUInt() const;
  float AsFloat() const;

  QvString& operator+=(char c) {
    push_back(c);
    return *this;
  }
  QvString& operator+=(const char* s) {
    append(s);
    return *this;
  }
  QvString& operator+=(const QvString& s) {
    append(s.data(), s.size());
    return *this;
  }
  // This text up to its first NUL, followed by s.
  QvString operator+(const char* s) const;

  // Replaces the content with the printf-formatted text (no length limit).
  // The arguments may point into this string. On a formatting error the
  // string becomes empty.
  const QvString& Format(const char* msg, ...) __attribute__((format(printf, 2, 3)));

  // Clears strs and appends the non-empty pieces of the text split at every
  // character of sep (runs of delimiters count as one).
  void Token(QvStrings& strs, const char* sep) const;

  // Removes trailing characters that occur in str; returns how many.
  int EraseTail(const char* str);
  void Remove(char ch);
  void MakeReverse();
  void ToUpper();
  void ToLower();
};
