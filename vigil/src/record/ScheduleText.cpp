#include "record/ScheduleText.h"

#include <cstring>

BOOL ExtractValue(const char* buf, const char* head, const char* tail, char* value, int value_size) {
  if (buf == nullptr || head == nullptr || tail == nullptr || value == nullptr || value_size <= 0) return FALSE;
  const char* from = strstr(buf, head);
  if (from == nullptr) return FALSE;
  from += strlen(head);
  const char* to = strstr(from, tail);
  if (to == nullptr || to - from >= value_size) return FALSE;
  memcpy(value, from, static_cast<size_t>(to - from));
  value[to - from] = '\0';
  return TRUE;
}

BOOL ReadLine(FILE* f, char* buf, int buf_size) {
  if (f == nullptr || buf == nullptr || buf_size <= 0) return FALSE;
  int n = 0;
  while (n < buf_size) {
    const int c = fgetc(f);
    if (c == EOF) return FALSE;
    buf[n++] = static_cast<char>(c);
    if (n >= 2 && buf[n - 2] == '\r' && buf[n - 1] == '\n') {
      buf[n - 2] = '\0';
      return TRUE;
    }
  }
  return FALSE;
}
