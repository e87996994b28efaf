// "emap": the e-map picture (the site plan the pages place cameras on)
// fetched ("getmap"), located ("getloc") or deleted ("delmap") by the
// appliance's program "/usr/sbin/delmap".
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/PathConst.h"
#include "base/RunProgram_linux.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"

namespace {

constexpr size_t kChunk = 2048;

int responseError(const char* why) {
  CgiHeaderLines("text/html");
  printf(
      "<html><head><title>Error</title></head><body><H1>Could not processing you request:</em></H1>%s</body></html>\n",
      why ? why : "");
  return 0;
}

int getLoc() {
  int size = 0;
  char* path = GetEMapLocation(&size);
  if (path == nullptr) return responseError("no E-map existed.");
  CgiHeaderLines("text/plain");
  printf("file path: %s\nfile size: %d\n", path, size);
  free(path);
  return 0;
}

int getMap() {
  int size = 0;
  char* path = GetEMapLocation(&size);
  if (path == nullptr) return responseError("no E-map existed.");
  FILE* fp = fopen(path, "rbe");
  if (fp == nullptr) {
    free(path);
    return responseError("open emap failed.");
  }
  const char* dot = strrchr(path, '.');
  std::string type = dot ? dot + 1 : "unknow";
  if (strcasecmp(type.c_str(), "jpg") == 0) type = "jpeg";
  free(path);
  printf("Content-Type: image/%s\r\n", type.c_str());
  printf("Expires: Thu, 19 Nov 1981 08:52:00 GMT\r\n");
  printf("Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n");
  printf("Pragma: no-cache\r\n");
  printf("Content-Length: %d\r\n\r\n", size);
  // Never more than the length announced, should the file have grown.
  char buf[kChunk];
  size_t left = static_cast<size_t>(size);
  while (left > 0) {
    const size_t got = fread(buf, 1, std::min(left, sizeof(buf)), fp);
    if (got == 0) break;
    fwrite(buf, 1, got, stdout);
    left -= got;
  }
  fclose(fp);
  fflush(stdout);
  return 0;
}

int delMap() {
  CgiHeaderLines("text/plain");
  const int status = QvRunProgram(QvRootPath("/usr/sbin/delmap"));
  printf("delete e-map %s.\n", status == 0 ? "ok" : "failed");
  return 0;
}

}  // namespace

int cgi_emap() {
  const char* act = getval("act");
  if (act == nullptr) return responseError("no act");
  if (strcmp(act, "getmap") == 0) return getMap();
  if (strcmp(act, "getloc") == 0) return getLoc();
  if (strcmp(act, "delmap") == 0) return delMap();
  return responseError("bad act");
}
