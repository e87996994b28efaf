// The settings-file reader: any bytes a crash or an editor can leave in an
// ini file. Checks what the class promises: a file it wrote comes back byte
// for byte through another load and save.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/IniFile.h"

namespace {

volatile size_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  const std::string path = vigilfuzz::SandboxRoot() + "/etc/nvr/fuzz.ini";
  if (!vigilfuzz::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  {
    CIniFile reader(path.c_str(), INI_MODE_RO);
    for (const std::string& section : reader.GetSectionNames()) {
      for (const CIniFile::Record& rec : reader.GetSection(section)) {
        g_sink = g_sink + reader.GetValue(rec.Key, section).size() + reader.GetIntValue(rec.Key, section, 0);
      }
    }
  }
  std::string first;
  for (int round = 0; round < 2; ++round) {
    {
      CIniFile writer(path.c_str(), INI_MODE_RW);
      if (!writer.IsOpened()) return 0;
      writer.SetValue("Fuzz", "1", "General");
      if (!writer.FlushToFile()) return 0;
    }
    std::string saved = vigilfuzz::ReadWholeFile(path);
    if (round == 0) {
      first = saved;
    } else if (saved != first) {
      fprintf(stderr, "ini file changed on its second round:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
              saved.c_str());
      abort();
    }
  }
  return 0;
}
