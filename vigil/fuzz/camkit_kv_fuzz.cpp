// The camera-family kit's key/value readers on any CGI answer a camera
// sends: quoted "name='value'" lines, "key=value&" lists and tag texts, with
// every syntax the families pass in.
//
// Input: a syntax byte, a key (up to a NUL), then the answer text.
#include <string>

#include "FuzzSupport.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"

namespace {

const CamKvSyntax kSyntaxes[] = {
    {"=", '\'', "'\r\n"}, {"=", 0, "&\r\n"}, {"\r\n=", '"', "\"\r\n"}, {" :", 0, "\r\n<"}, {"", 0, ""},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  const CamKvSyntax& syntax = kSyntaxes[in.Byte() % (sizeof(kSyntaxes) / sizeof(kSyntaxes[0]))];
  const std::string key = in.UntilNul();
  const std::string text = in.Rest();
  if (key.empty()) return 0;
  const std::string answer = text.substr(0, text.find('\0'));
  for (int retSize : {1, 2, 16, 256}) {
    std::string ret(static_cast<size_t>(retSize), 'x');
    CamKvString(answer.c_str(), key.c_str(), &ret[0], retSize, syntax);
  }
  unsigned long u = 0;
  int i = 0;
  CamKvUnsigned(answer.c_str(), key.c_str(), u, syntax);
  CamKvSigned(answer.c_str(), key.c_str(), i, syntax);
  char out[32];
  CamKvText(answer.c_str(), key.c_str(), out, sizeof out, syntax);
  CamKvLine(answer.c_str(), key.c_str(), out, sizeof out, key.back() == '=');
  CamKvAfterEquals(answer.c_str(), key.c_str(), out, sizeof out, syntax.stops);
  CamIsDigitsOrEmpty(answer.c_str());
  return 0;
}
