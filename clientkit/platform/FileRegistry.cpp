#include "clientkit/platform/FileRegistry.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/PathConst.h"
#include "clientkit/platform/PlatformSettings.h"
#include "clientkit/platform/UserFolders.h"

namespace clientkit {

namespace {

struct Value {
  std::string name;
  DWORD type;
  std::string data;
};

struct Key {
  std::string path;  // components joined by '\', in the case they were made with
  std::vector<Value> values;
};

typedef std::vector<Key> Hive;

std::mutex g_mu;  // one change at a time within the process; files lock across processes

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// "A\\B\" -> "A\B"; empty components are dropped.
std::string Normalize(const std::string& key) {
  std::string out;
  std::string part;
  for (size_t i = 0; i <= key.size(); ++i) {
    if (i == key.size() || key[i] == '\\') {
      if (!part.empty()) {
        if (!out.empty()) out += '\\';
        out += part;
      }
      part.clear();
    } else {
      part += key[i];
    }
  }
  return out;
}

bool IsBelow(const std::string& path, const std::string& key) {
  return path.size() > key.size() && path[key.size()] == '\\' && SameName(path.substr(0, key.size()), key);
}

Key* FindKey(Hive& hive, const std::string& key) {
  for (Key& k : hive) {
    if (SameName(k.path, key)) return &k;
  }
  return nullptr;
}

Value* FindValue(Key& key, const std::string& name) {
  for (Value& v : key.values) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

// Names and paths are written with %XX for '%', '=', '[', ']' and every
// byte outside printable ASCII.
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7F || c == '%' || c == '=' || c == '[' || c == ']') {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    const int hi = HexDigit(s[i + 1]);
    const int lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool FromHex(const std::string& s, std::string& out) {
  if (s.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    const int hi = HexDigit(s[i]);
    const int lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// A line that does not parse is skipped: one damaged value does not cost
// the rest of the hive.
Hive Parse(std::istream& in) {
  Hive hive;
  Key* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') {
      std::string path;
      current = nullptr;
      if (!Unescape(line.substr(1, line.size() - 2), path)) continue;
      path = Normalize(path);
      current = FindKey(hive, path);
      if (current == nullptr) {
        hive.push_back(Key{path, {}});
        current = &hive.back();
      }
      continue;
    }
    const size_t eq = line.find('=');
    const size_t colon = line.find(':', eq);
    if (current == nullptr || eq == std::string::npos || colon == std::string::npos) continue;
    Value v;
    std::string hex = line.substr(colon + 1);
    if (!Unescape(line.substr(0, eq), v.name) || !FromHex(hex, v.data)) continue;
    v.type = static_cast<DWORD>(strtoul(line.substr(eq + 1, colon - eq - 1).c_str(), nullptr, 10));
    if (Value* old = FindValue(*current, v.name)) {
      *old = v;
    } else {
      current->values.push_back(v);
    }
  }
  return hive;
}

std::string Serialize(const Hive& hive) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "# Registry of the viewing clients: [key], then name=type:bytes in hex.\n";
  for (const Key& k : hive) {
    out += "[" + Escape(k.path) + "]\n";
    for (const Value& v : k.values) {
      out += Escape(v.name) + "=" + std::to_string(v.type) + ":";
      for (unsigned char c : v.data) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      out += "\n";
    }
  }
  return out;
}

std::string Folder(const std::string& file) { return file.substr(0, file.rfind('/')); }

// Holds the hive's lock file locked (shared or exclusive) for its lifetime.
class HiveLock {
 public:
  HiveLock(const std::string& file, bool exclusive) {
    if (exclusive) MakeFolders(Folder(file), 0700);
    m_fd = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~HiveLock() {
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
  }
  bool Ok() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

Hive Load(const std::string& file) {
  std::ifstream in(file);
  if (!in) return Hive();
  return Parse(in);
}

bool Store(const std::string& file, const Hive& hive) {
  const std::string tmp = file + ".new";
  const std::string text = Serialize(hive);
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return rename(tmp.c_str(), file.c_str()) == 0;
}

// Reads the hive under a shared lock and hands it to fn.
template <typename Fn>
bool Read(RegHive which, Fn fn) {
  std::lock_guard<std::mutex> g(g_mu);
  const std::string file = CFileRegistry::HivePath(which);
  HiveLock lock(file, false);
  Hive hive = Load(file);
  return fn(hive);
}

// Reads the hive under an exclusive lock, lets fn change it and writes it
// back when fn returns true.
template <typename Fn>
bool Change(RegHive which, Fn fn) {
  std::lock_guard<std::mutex> g(g_mu);
  const std::string file = CFileRegistry::HivePath(which);
  HiveLock lock(file, true);
  if (!lock.Ok()) return false;
  Hive hive = Load(file);
  if (!fn(hive)) return false;
  return Store(file, hive);
}

Key& MakeKey(Hive& hive, const std::string& key) {
  // The keys above it exist too, so that enumeration finds the path.
  size_t pos = 0;
  while ((pos = key.find('\\', pos)) != std::string::npos) {
    const std::string upper = key.substr(0, pos);
    if (FindKey(hive, upper) == nullptr) hive.push_back(Key{upper, {}});
    ++pos;
  }
  if (Key* k = FindKey(hive, key)) return *k;
  hive.push_back(Key{key, {}});
  return hive.back();
}

}  // namespace

std::string CFileRegistry::HivePath(RegHive hive) {
  const PlatformSettings s = GetPlatformSettings();
  if (hive == RegHive::CurrentUser) return XdgConfigHome() + "/" + s.developerName + "/registry";
  const std::string folder =
      s.machineRegistryDir.empty() ? QvRootPath("/etc/" + s.developerName) : s.machineRegistryDir;
  return folder + "/registry";
}

bool CFileRegistry::KeyExists(RegHive which, const std::string& key) {
  const std::string path = Normalize(key);
  return Read(which, [&](Hive& hive) { return FindKey(hive, path) != nullptr; });
}

bool CFileRegistry::CreateKey(RegHive which, const std::string& key) {
  const std::string path = Normalize(key);
  if (path.empty()) return false;
  if (KeyExists(which, path)) return true;
  return Change(which, [&](Hive& hive) {
    MakeKey(hive, path);
    return true;
  });
}

bool CFileRegistry::DeleteKey(RegHive which, const std::string& key) {
  const std::string path = Normalize(key);
  if (path.empty()) return false;
  return Change(which, [&](Hive& hive) {
    const size_t before = hive.size();
    Hive kept;
    for (Key& k : hive) {
      if (!SameName(k.path, path) && !IsBelow(k.path, path)) kept.push_back(std::move(k));
    }
    const bool found = kept.size() != before;
    hive.swap(kept);
    return found;
  });
}

std::vector<std::string> CFileRegistry::SubKeys(RegHive which, const std::string& key) {
  const std::string path = Normalize(key);
  std::vector<std::string> names;
  Read(which, [&](Hive& hive) {
    for (const Key& k : hive) {
      const bool below = path.empty() ? !k.path.empty() : IsBelow(k.path, path);
      if (!below) continue;
      const std::string rest = path.empty() ? k.path : k.path.substr(path.size() + 1);
      if (rest.find('\\') == std::string::npos) names.push_back(rest);
    }
    return true;
  });
  return names;
}

std::vector<std::string> CFileRegistry::ValueNames(RegHive which, const std::string& key) {
  const std::string path = Normalize(key);
  std::vector<std::string> names;
  Read(which, [&](Hive& hive) {
    if (Key* k = FindKey(hive, path)) {
      for (const Value& v : k->values) names.push_back(v.name);
    }
    return true;
  });
  return names;
}

bool CFileRegistry::QueryValue(RegHive which, const std::string& key, const std::string& name, DWORD& type,
                               std::string& data) {
  const std::string path = Normalize(key);
  return Read(which, [&](Hive& hive) {
    Key* k = FindKey(hive, path);
    Value* v = k ? FindValue(*k, name) : nullptr;
    if (v == nullptr) return false;
    type = v->type;
    data = v->data;
    return true;
  });
}

bool CFileRegistry::SetValue(RegHive which, const std::string& key, const std::string& name, DWORD type,
                             const std::string& data) {
  const std::string path = Normalize(key);
  if (path.empty()) return false;
  return Change(which, [&](Hive& hive) {
    Key& k = MakeKey(hive, path);
    if (Value* v = FindValue(k, name)) {
      v->type = type;
      v->data = data;
    } else {
      k.values.push_back(Value{name, type, data});
    }
    return true;
  });
}

bool CFileRegistry::DeleteValue(RegHive which, const std::string& key, const std::string& name) {
  const std::string path = Normalize(key);
  return Change(which, [&](Hive& hive) {
    Key* k = FindKey(hive, path);
    if (k == nullptr) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
      if (SameName(it->name, name)) {
        k->values.erase(it);
        return true;
      }
    }
    return false;
  });
}

bool CFileRegistry::QueryString(RegHive which, const std::string& key, const std::string& name, std::string& text) {
  DWORD type = REG_NONE;
  std::string data;
  if (!QueryValue(which, key, name, type, data) || type != REG_SZ) return false;
  const size_t end = data.find('\0');
  if (end == std::string::npos) return false;
  text = data.substr(0, end);
  return true;
}

bool CFileRegistry::SetString(RegHive which, const std::string& key, const std::string& name, const std::string& text) {
  return SetValue(which, key, name, REG_SZ, std::string(text.c_str(), strlen(text.c_str())) + '\0');
}

bool CFileRegistry::QueryDword(RegHive which, const std::string& key, const std::string& name, DWORD& value) {
  DWORD type = REG_NONE;
  std::string data;
  if (!QueryValue(which, key, name, type, data) || type != REG_DWORD || data.size() != 4) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  value = static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
          static_cast<DWORD>(b[3]) << 24;
  return true;
}

bool CFileRegistry::SetDword(RegHive which, const std::string& key, const std::string& name, DWORD value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return SetValue(which, key, name, REG_DWORD, data);
}

}  // namespace clientkit
