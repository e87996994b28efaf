#include "clientkit/script/ScriptHostArgs.h"

#include <cstdio>

namespace clientkit::scripthost {

namespace {

void Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--progid ProgID] [--page URL] [--param Name=Value]... [--size WxH] [--socket]\n",
               program);
}

}  // namespace

bool ParseHostArgs(const ScriptHostSpec& spec, int argc, char** argv, HostArgs& args) {
  const char* program = spec.program;
  args.progId = spec.defaultProgId;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--progid" && more) {
      args.progId = argv[++i];
    } else if (a == "--page" && more) {
      args.page = argv[++i];
      args.hasPage = true;
    } else if (a == "--param" && more) {
      const std::string p = argv[++i];
      const size_t eq = p.find('=');
      if (eq == std::string::npos) {
        Usage(program);
        return false;
      }
      args.params.emplace_back(p.substr(0, eq), p.substr(eq + 1));
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &args.width, &args.height) != 2 || args.width <= 0 || args.height <= 0) {
        Usage(program);
        return false;
      }
    } else if (a == "--socket") {
      args.useSocket = true;
    } else {
      Usage(program);
      return false;
    }
  }
  return true;
}

}  // namespace clientkit::scripthost
