#include "cgi/CgiSession.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool ReadLong(const char* text, long* value) {
  char* end = nullptr;
  *value = strtol(text, &end, 10);
  return end != text;
}

void ParseNamed(char* ses, const char* name, PHPSesSet* set) {
  const size_t nameLen = strlen(name);
  const char* end = ses + strlen(ses);
  for (const char* at = strstr(ses, name); at != nullptr; at = strstr(at + 1, name)) {
    if (set->count(name) != 0) return;
    const char* t = at + nameLen;
    if (*t != '|') continue;
    ++t;
    long n = 0;
    if (t[0] == 'i') {
      if (t[1] == '\0' || !ReadLong(t + 2, &n)) continue;
      (*set)[name] = SesElem{PHP_SES_TYPE_INT, nullptr, n};
    } else if (t[0] == 's') {
      if (t[1] == '\0' || !ReadLong(t + 2, &n) || n < 0) continue;
      const char* colon = strchr(t + 2, ':');
      if (colon == nullptr || colon + 2 > end || n > end - (colon + 2)) continue;
      char* copy = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
      if (copy == nullptr) continue;
      memcpy(copy, colon + 2, static_cast<size_t>(n));
      copy[n] = '\0';
      (*set)[name] = SesElem{PHP_SES_TYPE_STRING, copy, n};
    }
  }
}

void ParseAll(char* ses, PHPSesSet* set) {
  char* const end = ses + strlen(ses);
  char* p = ses;
  while (p < end) {
    char* bar = strchr(p, '|');
    if (bar == nullptr) return;
    *bar = '\0';
    const char* entry = p;
    char* t = bar + 1;
    long n = 0;
    if (t[0] == 'i') {
      ReadLong(t[1] != '\0' ? t + 2 : t + 1, &n);
      set->emplace(entry, SesElem{PHP_SES_TYPE_INT, nullptr, n});
      char* semi = strchr(t, ';');
      if (semi == nullptr) return;
      p = semi + 1;
    } else if (t[0] == 's') {
      if (t[1] == '\0' || !ReadLong(t + 2, &n) || n < 0) {
        char* semi = strchr(t, ';');
        if (semi == nullptr) return;
        p = semi + 1;
        continue;
      }
      char* colon = strchr(t + 2, ':');
      // The value and its closing quote must lie inside the text.
      if (colon == nullptr || colon + 2 > end || n >= end - (colon + 2)) return;
      char* value = colon + 2;
      value[n] = '\0';
      set->emplace(entry, SesElem{PHP_SES_TYPE_STRING, value, n});
      p = value + n + 2 < end ? value + n + 2 : end;
    } else {
      set->clear();
      return;
    }
  }
}

}  // namespace

CookieSet ParseCookie(char*, char*) { return CookieSet(); }

char* getPHPSessionID(const char* cookie) {
  if (cookie == nullptr) return nullptr;
  const char* at = strstr(cookie, "PHPSESSID");
  if (at == nullptr) return nullptr;
  const char* eq = strchr(at, '=');
  if (eq == nullptr) return nullptr;
  const char* id = eq + 1;
  while (*id == ' ') ++id;
  const char* semi = strchr(id, ';');
  if (semi == nullptr) return nullptr;
  return strndup(id, static_cast<size_t>(semi - id));
}

PHPSesSet ParsePHPSes(char* ses, char* name) {
  PHPSesSet set;
  if (ses == nullptr) return set;
  if (name != nullptr) ParseNamed(ses, name, &set);
  else ParseAll(ses, &set);
  return set;
}

BOOL chkfile(const char* fileName, void*) {
  if (fileName == nullptr) return 0;
  fprintf(stderr, "chkfile for %s\n", fileName);
  int number = 0;
  if (strncmp(fileName, "upnp.", 5) == 0 && sscanf(fileName, "upnp.%d", &number) == 1) {
    fprintf(stderr, "chkfile decide to delete %s\n", fileName);
    return 1;
  }
  return 0;
}
