// Codec libraries loaded by name at run time. A Windows module name
// ("MxPEGCodec.dll") becomes lib<name>.so in the codec folder: the folder
// set here, else VIGIL_CODEC_DIR, else the folder of the program or library
// that holds this code (in a build tree: the build's codec folder). Loaded RTLD_LOCAL, so a library's entry names never
// meet another's.
#pragma once

#include <string>

namespace clientkit {

void SetCodecModuleDir(const std::string& dir);  // empty: back to the default
std::string CodecModulePath(const char* moduleName);
// dlopen of CodecModulePath; null when missing.
void* LoadCodecModule(const char* moduleName);
void FreeCodecModule(void* module);
void* CodecModuleEntry(void* module, const char* name);

}  // namespace clientkit
