#include "cgi/CgiParams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<valinfo> g_vals;
bool g_gotvals = false;
// The POST buffer: the parameters point into it until the process ends.
char* g_postText = nullptr;

// A CONTENT_LENGTH of decimal digits only, 1 to the limit; anything else is
// no body at all.
bool ContentLength(const char* text, long* length) {
  if (text == nullptr || *text == '\0') return false;
  long n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > CGI_MAX_CONTENT_LENGTH) return false;
  }
  if (n == 0) return false;
  *length = n;
  return true;
}

// The first line of the body, max bytes at most, without its line feed;
// nothing past the line feed is taken from standard input. A body the web
// server hands over as a file (lighttpd does for large ones) is read in
// blocks and the file position set back to just past the line, as a body
// of megabytes byte by byte costs seconds; a pipe is read byte by byte.
// Returns the bytes stored.
size_t ReadBodyLine(char* out, long max) {
  size_t n = 0;
  const off_t start = lseek(0, 0, SEEK_CUR);
  if (start >= 0) {
    while (static_cast<long>(n) < max) {
      ssize_t r = read(0, out + n, static_cast<size_t>(max) - n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      char* feed = static_cast<char*>(memchr(out + n, '\n', static_cast<size_t>(r)));
      if (feed != nullptr) {
        n = static_cast<size_t>(feed - out);
        lseek(0, start + static_cast<off_t>(n) + 1, SEEK_SET);
        break;
      }
      n += static_cast<size_t>(r);
    }
    out[n] = '\0';
    return n;
  }
  while (static_cast<long>(n) < max) {
    char c;
    ssize_t r = read(0, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (c == '\n') break;
    out[n++] = c;
  }
  out[n] = '\0';
  return n;
}

// The request text, or null when there is none. *bodyStart gets where the
// body's parameters begin (the end of the text for a GET).
char* RequestText(const char** bodyStart) {
  const char* method = getenv("REQUEST_METHOD");
  if (method == nullptr) return nullptr;
  if (strcmp(method, "POST") != 0) {
    char* text = getenv("QUERY_STRING");
    if (text != nullptr) *bodyStart = text + strlen(text);
    return text;
  }
  const char* query = getenv("QUERY_STRING");
  const size_t q = query ? strlen(query) : 0;
  long length = 0;
  if (!ContentLength(getenv("CONTENT_LENGTH"), &length)) return nullptr;
  char* buffer = static_cast<char*>(malloc(q + 1 + static_cast<size_t>(length) + 2));
  if (buffer == nullptr) return nullptr;
  size_t at = 0;
  if (q > 0) {
    memcpy(buffer, query, q);
    buffer[q] = '&';
    at = q + 1;
  }
  *bodyStart = buffer + at;
  ReadBodyLine(buffer + at, length);
  g_postText = buffer;
  return buffer;
}

bool Parse(char* text, const char* bodyStart, std::vector<valinfo>* out) {
  size_t n = 1;
  for (const char* p = text; *p != '\0'; ++p) n += *p == '&';
  out->reserve(n);
  char* rest = text;
  for (size_t i = 0; i < n; ++i) {
    char* eq = strchr(rest, '=');
    char* amp = strchr(rest, '&');
    if (eq == nullptr || (amp != nullptr && amp < eq)) return false;
    *eq = '\0';
    char* value = eq + 1;
    if (amp != nullptr) *amp = '\0';
    valinfo v{rest, value, rest >= bodyStart};
    v.nul = strstr(value, "%00") != nullptr;
    if (httpunescape(v.name) == nullptr || httpunescape(v.text) == nullptr) return false;
    out->push_back(v);
    if (amp == nullptr) break;
    rest = amp + 1;
  }
  return true;
}

char* Find(const char* name, bool bodyOnly) {
  if (name == nullptr) return nullptr;
  getvals();
  for (const valinfo& v : g_vals) {
    if ((!bodyOnly || v.body) && strcmp(v.name, name) == 0) return v.text;
  }
  return nullptr;
}

}  // namespace

int hextobin(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char* httpunescape(char* text) {
  if (text == nullptr) return nullptr;
  std::vector<char> scratch;
  scratch.reserve(strlen(text) + 1);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '+') {
      scratch.push_back(' ');
    } else if (*p == '%') {
      int hi = hextobin(p[1]);
      int lo = hi < 0 ? -1 : hextobin(p[2]);
      if (lo < 0) return nullptr;
      scratch.push_back(static_cast<char>(hi * 16 + lo));
      p += 2;
    } else {
      scratch.push_back(*p);
    }
  }
  scratch.push_back('\0');
  memcpy(text, scratch.data(), scratch.size());
  return text;
}

int getvals() {
  if (g_gotvals) return static_cast<int>(g_vals.size());
  g_gotvals = true;
  const char* bodyStart = nullptr;
  char* text = RequestText(&bodyStart);
  if (text == nullptr) return 0;
  std::vector<valinfo> vals;
  if (!Parse(text, bodyStart, &vals)) return 0;
  g_vals.swap(vals);
  return static_cast<int>(g_vals.size());
}

char* getval(const char* name) { return Find(name, false); }

bool getvalhasnul(const char* name) {
  getvals();
  for (const valinfo& v : g_vals)
    if (name != nullptr && strcmp(v.name, name) == 0) return v.nul;
  return false;
}

char* getbodyval(const char* name) { return Find(name, true); }

void CgiResetParamsForTest() {
  free(g_postText);
  g_postText = nullptr;
  g_vals.clear();
  g_gotvals = false;
}
