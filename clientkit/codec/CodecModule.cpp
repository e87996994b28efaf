#include "clientkit/codec/CodecModule.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>

namespace clientkit {

namespace {

std::mutex g_mu;
std::string g_dir;

std::string OwnFolder() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return std::string();
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void SetCodecModuleDir(const std::string& dir) {
  std::lock_guard<std::mutex> g(g_mu);
  g_dir = dir;
}

std::string CodecModulePath(const char* moduleName) {
  std::string base = moduleName != nullptr ? moduleName : "";
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string dir;
  {
    std::lock_guard<std::mutex> g(g_mu);
    dir = g_dir;
  }
  const std::string file = "lib" + base + ".so";
  if (dir.empty()) {
    const char* env = getenv("VIGIL_CODEC_DIR");
    if (env != nullptr && *env != '\0') dir = env;
  }
  if (dir.empty()) {
    // Installed beside the program; in a build tree, in the build's codec folder.
    dir = OwnFolder();
#ifdef VIGIL_CODEC_MODULE_DIR
    if (dir.empty() || access((dir + "/" + file).c_str(), F_OK) != 0) dir = VIGIL_CODEC_MODULE_DIR;
#endif
  }
  return dir.empty() ? file : dir + "/" + file;
}

void* LoadCodecModule(const char* moduleName) {
  return dlopen(CodecModulePath(moduleName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void FreeCodecModule(void* module) {
  if (module != nullptr) dlclose(module);
}

void* CodecModuleEntry(void* module, const char* name) { return module != nullptr ? dlsym(module, name) : nullptr; }

}  // namespace clientkit
