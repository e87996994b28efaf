// __qv_config: the build configuration of the viewing clients, read from
// "qv_config.ini" (section "SETUP": CARD_TYPE, DEVELOPER_TYPE,
// RESOURCE_TYPE; a missing key reads 0). The constructor reads the file
// beside the host program; the control module then points SetConfigPath at
// its own folder and calls Reload, so a file beside the module wins.
// A value outside its range reads as 0.
//
// Threads: read-only after start-up.
#pragma once

#include <string>

namespace clientkit {

class __qv_config {
 public:
  // Reads "qv_config.ini" in the folder of the running program.
  __qv_config();
  // Reads "qv_config.ini" in hostFolder.
  explicit __qv_config(const std::string& hostFolder);
  virtual ~__qv_config();

  // The file Reload reads: folder + "/qv_config.ini" (at most 259 characters;
  // a longer one is refused and the old path kept).
  bool SetConfigPath(const std::string& folder);
  const std::string& GetConfigPath() const { return m_configPath; }
  // Reads the keys again; a file that does not open keeps the values.
  bool Reload();

  int GetCardType() const { return m_cardType; }
  int GetDeveloperType() const { return m_developerType; }
  int GetResourceType() const { return m_resourceType; }
  // Company folder name of the settings paths (13 names by DEVELOPER_TYPE).
  const char* GetDeveloperName() const;
  // Resource folder name (2 names by RESOURCE_TYPE).
  const char* GetResourceFolderName() const;

  static constexpr int kDeveloperNames = 13;
  static constexpr int kResourceFolderNames = 2;

 private:
  bool ReadFrom(const std::string& path);

  int m_cardType = 0;
  int m_developerType = 0;
  int m_resourceType = 0;
  std::string m_configPath;
};

// The folder of the running program ("/" or "." when it cannot be told).
std::string ProgramFolder();

// The process-wide configuration, built on first use.
__qv_config& QvConfig();

}  // namespace clientkit
