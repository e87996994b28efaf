#include "IPCamNAS/Arecont/GException.h"

#include <cstring>

GException::GException(int c, char info) : code(c) { Set("", info); }

GException::GException(int c, const char* text, char info) : code(c) { Set(text, info); }

GException::GException(const char* text) : code(0) { Set(text, 0); }

void GException::Set(const char* text, char info) {
  memset(message, 0, sizeof(message));
  if (text != nullptr) memcpy(message, text, strnlen(text, sizeof(message) - 2));
  message[sizeof(message) - 1] = info;
}
