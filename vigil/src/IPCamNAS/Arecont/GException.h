// The Arecont code's exception type for a failure that carries a code, a
// text and one information byte. The family's own operations throw none.
#pragma once

#include <exception>

class GException : public std::exception {
 public:
  // An empty text.
  GException(int code, char info);
  // The text is cut to 254 characters.
  GException(int code, const char* text, char info);
  // Code 0, information byte 0.
  explicit GException(const char* text);

  const char* what() const noexcept override { return message; }
  int get_code() const { return code; }
  char get_info() const { return message[sizeof(message) - 1]; }

 private:
  void Set(const char* text, char info);

  // The text, always terminated, and the information byte in the last place.
  char message[256];
  int code;
};
