// What the recording web-command tests share: node's reading of a script
// reply, form encoding, the settings keys and folders a command left.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "cgi/CgiTestEnv.h"

namespace cgitest {

// node evaluates the script reply (createDate(h, m, s) stubbed as [h, m, s])
// into v and prints what expr (a script expression over v) gives; with
// asJson the value as JSON. "" when node failed.
inline std::string NodeEval(const vigiltest::CTestRoot& root, const std::string& reply, const std::string& expr) {
  const std::string replyFile = root.Path("/node-reply.txt"), script = root.Path("/node-eval.js");
  vigiltest::WriteFile(replyFile, reply);
  vigiltest::WriteFile(script,
                       "const fs = require('fs');\n"
                       "function createDate(h, m, s) { return [h, m, s]; }\n"
                       "const v = eval(fs.readFileSync(process.argv[2], 'utf8'));\n"
                       "const hex = (s) => Buffer.from(s, 'utf8').toString('hex');\n"
                       "process.stdout.write(String(" +
                           expr + "));\n");
  std::string out;
  if (vigiltest::RunCommand("node '" + script + "' '" + replyFile + "' 2>/dev/null", &out) != 0) return "";
  return out;
}

inline std::string Hex(const std::string& bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// application/x-www-form-urlencoded, every byte but letters and digits
// escaped.
inline std::string FormEncode(const std::string& text) {
  std::string out;
  char buf[4];
  for (unsigned char c : text) {
    if (isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      snprintf(buf, sizeof(buf), "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// A key of section "RecordingMode" of "recordingmode.ini": its value, or
// "-" when the key (or the file) is missing.
inline std::string ModeKey(const vigiltest::CTestRoot& root, const std::string& key) {
  const std::string path = root.Path("/etc/nvr/recordingmode.ini");
  if (!vigiltest::FileExists(path)) return "-";
  CIniFile ini(path.c_str(), INI_MODE_RO);
  for (const CIniFile::Record& r : ini.GetSection("RecordingMode")) {
    if (r.Key == key && r.Commented == ' ') return r.Value;
  }
  return "-";
}

// The names in a folder, sorted ("." and ".." left out).
inline std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string DataFile(const std::string& name) {
  return vigiltest::ReadFile(std::string(VIGIL_TEST_DATA_DIR) + "/" + name);
}

}  // namespace cgitest
