// The registry of the Windows clients, kept in files: one text file per
// hive. HKEY_CURRENT_USER is $XDG_CONFIG_HOME/<developer name>/registry,
// HKEY_LOCAL_MACHINE the file "registry" in the machine folder of the
// platform settings. Key paths are separated by backslashes
// ("SOFTWARE\Vigil\Vistel\OSD"); key and value names match without regard
// to ASCII case, as on Windows.
//
// Every call reads the hive file anew, and a change rewrites it whole (a
// new file renamed over the old one) under an exclusive lock of a lock file
// beside it, so other processes see each change at once and no change is
// lost between two processes. Values keep their type and their bytes as
// given (a text value written by SetString carries its terminating zero).
//
// Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"

namespace clientkit {

enum class RegHive { CurrentUser, LocalMachine };

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

class CFileRegistry {
 public:
  // The hive's file.
  static std::string HivePath(RegHive hive);

  static bool KeyExists(RegHive hive, const std::string& key);
  // Makes the key and the keys above it; true when it exists afterwards.
  static bool CreateKey(RegHive hive, const std::string& key);
  // Removes the key with its values and every key below it.
  static bool DeleteKey(RegHive hive, const std::string& key);
  // Names of the keys directly below key, and of its values, in the case
  // they were made with.
  static std::vector<std::string> SubKeys(RegHive hive, const std::string& key);
  static std::vector<std::string> ValueNames(RegHive hive, const std::string& key);

  // The value's type and bytes; false when the key or value is missing.
  static bool QueryValue(RegHive hive, const std::string& key, const std::string& name, DWORD& type, std::string& data);
  // Sets the value, making the key when missing.
  static bool SetValue(RegHive hive, const std::string& key, const std::string& name, DWORD type,
                       const std::string& data);
  static bool DeleteValue(RegHive hive, const std::string& key, const std::string& name);

  // REG_SZ values. QueryString fails for another type or a text without its
  // terminating zero, leaving text unchanged.
  static bool QueryString(RegHive hive, const std::string& key, const std::string& name, std::string& text);
  static bool SetString(RegHive hive, const std::string& key, const std::string& name, const std::string& text);
  // REG_DWORD values (4 bytes, little-endian).
  static bool QueryDword(RegHive hive, const std::string& key, const std::string& name, DWORD& value);
  static bool SetDword(RegHive hive, const std::string& key, const std::string& name, DWORD value);
};

}  // namespace clientkit
