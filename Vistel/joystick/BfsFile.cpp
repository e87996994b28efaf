/*
 * Saves and loads the button table as a flat run of 32-bit integers, with PutInt and GetInt fixing
 * the byte order on both sides. Writing stops at the first failure and reports it. Reading treats
 * only a missing file or a wrong magic as an error, and it passes each entry through the function
 * table's rules before storing it.
 */
#include "Vistel/joystick/BfsFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Vistel/joystick/JoystickFunctionMapping.h"

namespace vistel {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool PutInt(FILE* f, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  // Lowest byte first whatever the host's own order: 0x03180109 goes out as 09 01 18 03.
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool GetInt(FILE* f, int32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  // The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 would
  // not fit an int.
  v = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  return true;
}

}  // namespace

std::string BfsPath(const std::string& path) {
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".bfs") == 0) return path;
  return path + ".bfs";
}

bool WriteBfsFile(const std::string& path, const std::vector<JoystickButtonMap>& table, int n) {
  n = std::clamp(n, 0, static_cast<int>(table.size()));
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  bool ok = PutInt(f.get(), static_cast<int32_t>(kBfsMagic)) && PutInt(f.get(), n);
  for (int i = 0; ok && i < n; ++i)
    ok = PutInt(f.get(), table[static_cast<size_t>(i)].function) &&
         PutInt(f.get(), table[static_cast<size_t>(i)].parameter);
  // Buffered data may reach the disk only at the close, so its result counts too. Releasing first
  // keeps FileCloser from closing the file a second time.
  FILE* raw = f.release();
  return std::fclose(raw) == 0 && ok;
}

BfsRead ReadBfsFile(const std::string& path, int buttonCount, std::vector<JoystickButtonMap>& table) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return BfsRead::kCannotOpen;
  int32_t magic = 0;
  if (!GetInt(f.get(), magic) || static_cast<uint32_t>(magic) != kBfsMagic) return BfsRead::kBadMagic;
  // Cleared only once the magic matched, so kCannotOpen and kBadMagic leave the caller's table as
  // it was.
  for (JoystickButtonMap& e : table) e = JoystickButtonMap();
  int32_t n = 0;
  if (!GetInt(f.get(), n)) return BfsRead::kOk;
  const int m = std::min({static_cast<int>(n), buttonCount, static_cast<int>(table.size())});
  for (int i = 0; i < m; ++i) {
    // Read into a local, so a pair cut off after its function id leaves the table's entry at the
    // default.
    JoystickButtonMap e;
    if (!GetInt(f.get(), e.function) || !GetInt(f.get(), e.parameter)) break;
    if (!CJoystickFunctionMapping::IsFunctionOffered(e.function)) e = JoystickButtonMap();
    if (e.function == kJoyGotoView && e.parameter > 63) e.parameter = 0;
    table[static_cast<size_t>(i)] = e;
  }
  return BfsRead::kOk;
}

}  // namespace vistel
