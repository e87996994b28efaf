#include "clientkit/res/ZipPackage.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "ResPackagePassword.h"
#include "clientkit/platform/FileOpen.h"

namespace clientkit {

namespace {

constexpr size_t kMaxPath = 259;
constexpr size_t kBufferSize = 16384;
constexpr LONGLONG kUnixEpochUnits = 116444736000000000LL;

thread_local DWORD t_lastResult = ZIP_OK;

DWORD Result(DWORD code) {
  t_lastResult = code;
  return code;
}

FILETIME ToFileTime(LONGLONG units) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(units) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(units) >> 32);
  return ft;
}

LONGLONG FromFileTime(const FILETIME& ft) {
  return static_cast<LONGLONG>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// The MS-DOS date and time, as local time, in UTC units.
LONGLONG DosTimeToUnits(uLong dosDate) {
  const unsigned date = static_cast<unsigned>(dosDate >> 16);
  const unsigned time = static_cast<unsigned>(dosDate & 0xFFFF);
  tm t{};
  t.tm_year = static_cast<int>(date >> 9) + 80;
  t.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  t.tm_mday = static_cast<int>(date & 31);
  t.tm_hour = static_cast<int>(time >> 11);
  t.tm_min = static_cast<int>((time >> 5) & 63);
  t.tm_sec = static_cast<int>((time & 31) * 2);
  t.tm_isdst = -1;
  time_t secs = mktime(&t);
  if (secs == static_cast<time_t>(-1)) return kUnixEpochUnits;
  return static_cast<LONGLONG>(secs) * 10000000LL + kUnixEpochUnits;
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The "UT" block of a local extra field replaces the times it carries.
void ApplyUnixTimes(const unsigned char* extra, size_t size, ZipItemInfo& info) {
  size_t pos = 0;
  while (pos + 4 <= size) {
    const unsigned id = extra[pos] | (extra[pos + 1] << 8);
    const size_t len = extra[pos + 2] | (extra[pos + 3] << 8);
    const size_t body = pos + 4;
    if (body + len > size) return;
    if (id == 0x5455 && len >= 1) {
      const unsigned flags = extra[body];
      size_t at = body + 1;
      FILETIME* times[3] = {&info.modificationTime, &info.accessTime, &info.creationTime};
      for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (at + 4 > body + len) break;
        const int32_t secs = static_cast<int32_t>(Le32(extra + at));
        *times[bit] = ToFileTime(static_cast<LONGLONG>(secs) * 10000000LL + kUnixEpochUnits);
        at += 4;
      }
      return;
    }
    pos = body + len;
  }
}

// The traditional PKWARE cipher, only to check the password against the
// header's check byte before any data is written.
class ZipCryptoCheck {
 public:
  explicit ZipCryptoCheck(const char* password) : m_crc(get_crc_table()) {
    for (const char* p = password; *p; ++p) Update(static_cast<unsigned char>(*p));
  }
  unsigned char Decode(unsigned char c) {
    unsigned temp = (m_keys[2] & 0xFFFF) | 2;
    c ^= static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xFF);
    Update(c);
    return c;
  }

 private:
  uint32_t Crc(uint32_t crc, unsigned char b) const {
    return static_cast<uint32_t>(m_crc[(crc ^ b) & 0xFF]) ^ (crc >> 8);
  }
  void Update(unsigned char c) {
    m_keys[0] = Crc(m_keys[0], c);
    m_keys[1] += m_keys[0] & 0xFF;
    m_keys[1] = m_keys[1] * 134775813u + 1;
    m_keys[2] = Crc(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
  }
  const z_crc_t* m_crc;
  uint32_t m_keys[3] = {305419896u, 591751049u, 878082192u};
};

// The minizip reader never looks for the directory's end record at offset
// 0, so it cannot open an archive without items: such a file is recognised
// here.
bool IsEmptyArchive(const char* fileName) {
  FILE* f = fopen(fileName, "rb");
  if (!f) return false;
  unsigned char rec[22];
  const size_t n = fread(rec, 1, sizeof(rec), f);
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fclose(f);
  return n == sizeof(rec) && memcmp(rec, "PK\x05\x06", 4) == 0 && (rec[8] | rec[9] | rec[10] | rec[11]) == 0 &&
         size == 22 + (rec[20] | (rec[21] << 8));
}

bool HasDrive(const std::string& s) { return s.size() >= 2 && s[1] == ':'; }

bool IsAbsolute(const std::string& s) { return !s.empty() && (s[0] == '/' || s[0] == '\\'); }

std::string Slashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

bool MakeFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

std::string SanitiseZipItemName(const std::string& name) {
  std::string rest = name;
  while (HasDrive(rest)) rest.erase(0, 2);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("/\\", start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    if (part == "..") {
      parts.clear();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  // A directory item keeps its trailing separator.
  if (!out.empty() && !rest.empty() && (rest.back() == '/' || rest.back() == '\\')) out += '/';
  return out;
}

bool EnsureFolderPath(const char* root, const char* relative) {
  std::string path = root && *root ? Slashes(root) : std::string();
  const std::string rel = relative ? Slashes(relative) : std::string();
  if (path.empty()) {
    path = rel;
  } else if (!rel.empty()) {
    path += "/" + rel;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return true;
  if (path.size() > kMaxPath) return false;
  // From the top down, each folder only when it is missing.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (path[i - 1] == '/') continue;
    if (!MakeFolder(path.substr(0, i))) return false;
  }
  return true;
}

class CZipPackage {
 public:
  explicit CZipPackage(const char* password) {
    if (password) m_password = password;
    m_hasPassword = password != nullptr;
  }
  ~CZipPackage() { Close(); }

  DWORD Open(const char* fileName) {
    if (m_reader) return ZIP_ERR_OPEN;
    char cwd[4096];
    m_base = getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" : std::string("./");
    m_reader = fileName ? unzOpen64(fileName) : nullptr;
    if (!m_reader) return fileName && IsEmptyArchive(fileName) ? ZIP_OK : ZIP_ERR_FILE;
    unz_global_info64 gi;
    if (unzGetGlobalInfo64(m_reader, &gi) != UNZ_OK) {
      Close();
      return ZIP_ERR_FILE;
    }
    m_count = static_cast<int>(gi.number_entry > 0x7FFFFFFF ? 0x7FFFFFFF : gi.number_entry);
    m_current = m_count > 0 && unzGoToFirstFile(m_reader) == UNZ_OK ? 0 : -1;
    return ZIP_OK;
  }

  void Close() {
    CloseItem();
    if (m_reader) unzClose(m_reader);
    m_reader = nullptr;
  }

  void SetBase(const char* folder) {
    m_base = Slashes(folder ? folder : "");
    if (m_base.empty() || m_base.back() != '/') m_base += '/';
  }

  DWORD Describe(int index, ZipItemInfo* out) {
    if (index < -1 || index >= m_count) return ZIP_ERR_ARG;
    CloseItem();
    if (index == -1) {
      memset(out, 0, sizeof(*out));
      out->index = m_count;
      return ZIP_OK;
    }
    if (index == m_cachedIndex) {
      *out = m_cached;
      return ZIP_OK;
    }
    DWORD err = Position(index);
    if (err != ZIP_OK) return err;
    ZipItemInfo info;
    memset(&info, 0, sizeof(info));
    info.index = index;
    char name[261];
    unz_file_info64 fi;
    if (unzGetCurrentFileInfo64(m_reader, &fi, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return ZIP_ERR_READ;
    }
    name[std::min<size_t>(fi.size_filename, sizeof(name) - 1)] = 0;
    const std::string safe = SanitiseZipItemName(name);
    snprintf(info.name, sizeof(info.name), "%s", safe.c_str());
    const unsigned host = static_cast<unsigned>(fi.version >> 8) & 0xFF;
    if (host == 0 || host == 7 || host == 11 || host == 14) {
      info.attributes = static_cast<DWORD>(fi.external_fa) & 0x37;
    } else {
      info.attributes = ZIP_ATTR_ARCHIVE;
      if (fi.external_fa & 0x40000000u) info.attributes |= ZIP_ATTR_DIRECTORY;
      if (!(fi.external_fa & 0x800000u)) info.attributes |= ZIP_ATTR_READONLY;
    }
    const FILETIME dos = ToFileTime(DosTimeToUnits(fi.dosDate));
    info.accessTime = info.creationTime = info.modificationTime = dos;
    info.compressedSize = static_cast<long>(fi.compressed_size);
    info.uncompressedSize = static_cast<long>(fi.uncompressed_size);
    // The local header: its extra field may carry Unix times.
    int rc = unzOpenCurrentFile2(m_reader, nullptr, nullptr, 1);
    if (rc != UNZ_OK) return rc == UNZ_BADZIPFILE ? ZIP_ERR_DAMAGED : ZIP_ERR_READ;
    std::vector<unsigned char> extra(65536);
    int n = unzGetLocalExtrafield(m_reader, extra.data(), static_cast<unsigned>(extra.size()));
    unzCloseCurrentFile(m_reader);
    if (n < 0) return ZIP_ERR_READ;
    ApplyUnixTimes(extra.data(), static_cast<size_t>(n), info);
    m_flag = fi.flag;
    m_crc = static_cast<uint32_t>(fi.crc);
    m_dosTime = static_cast<uint32_t>(fi.dosDate & 0xFFFF);
    m_cachedIndex = index;
    m_cached = info;
    *out = info;
    return ZIP_OK;
  }

  DWORD Extract(int index, const char* target) {
    if (index < 0 || index >= m_count || !target) return ZIP_ERR_ARG;
    ZipItemInfo info;
    DWORD err = Describe(index, &info);
    if (err != ZIP_OK) return err;
    err = Position(index);
    if (err != ZIP_OK) return err;
    std::string t = Slashes(target);
    while (HasDrive(t)) t.erase(0, 2);
    const bool absolute = IsAbsolute(t);
    if (info.attributes & ZIP_ATTR_DIRECTORY) {
      return EnsureFolderPath(absolute ? nullptr : m_base.c_str(), t.c_str()) ? ZIP_OK : ZIP_ERR_FILE;
    }
    const size_t slash = t.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : t.substr(0, slash);
    const std::string path = absolute ? t : m_base + t;
    if (path.size() > kMaxPath || path.back() == '/') return ZIP_ERR_FILE;
    if (!EnsureFolderPath(absolute ? nullptr : m_base.c_str(), folder.empty() ? nullptr : folder.c_str())) {
      return ZIP_ERR_FILE;
    }
    err = CheckPassword();
    if (err != ZIP_OK) return err;
    // An existing file is replaced: a link or read-only file of that name goes first.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
    const int fd = CreateNewNoFollow(path, 0644);
    if (fd < 0) return ZIP_ERR_FILE;
    err = CopyItem(fd, info);
    if (err == ZIP_OK) {
      const struct timespec times[2] = {ToTimespec(info.accessTime), ToTimespec(info.modificationTime)};
      futimens(fd, times);
      if (info.attributes & ZIP_ATTR_READONLY) fchmod(fd, 0444);
    }
    close(fd);
    return err;
  }

 private:
  static struct timespec ToTimespec(const FILETIME& ft) {
    const LONGLONG units = FromFileTime(ft) - kUnixEpochUnits;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(units / 10000000LL);
    ts.tv_nsec = static_cast<long>(units % 10000000LL) * 100;
    if (ts.tv_nsec < 0) {
      ts.tv_nsec += 1000000000L;
      --ts.tv_sec;
    }
    return ts;
  }

  DWORD Position(int index) {
    if (index < m_current || m_current < 0) {
      if (unzGoToFirstFile(m_reader) != UNZ_OK) return ZIP_ERR_READ;
      m_current = 0;
    }
    while (m_current < index) {
      if (unzGoToNextFile(m_reader) != UNZ_OK) {
        m_current = -1;
        return ZIP_ERR_READ;
      }
      ++m_current;
    }
    return ZIP_OK;
  }

  void CloseItem() {
    if (m_reader && m_itemOpen) unzCloseCurrentFile(m_reader);
    m_itemOpen = false;
  }

  // The twelve-byte header of an encrypted item ends in a check byte.
  DWORD CheckPassword() {
    if (!(m_flag & 1)) return ZIP_OK;
    if (!m_hasPassword) return ZIP_ERR_PASSWORD;
    if (unzOpenCurrentFile2(m_reader, nullptr, nullptr, 1) != UNZ_OK) return ZIP_ERR_DAMAGED;
    unsigned char header[12];
    const int n = unzReadCurrentFile(m_reader, header, sizeof(header));
    unzCloseCurrentFile(m_reader);
    if (n != static_cast<int>(sizeof(header))) return ZIP_ERR_READ;
    ZipCryptoCheck keys(m_password.c_str());
    unsigned char last = 0;
    for (unsigned char c : header) last = keys.Decode(c);
    const unsigned char expect =
        (m_flag & 8) ? static_cast<unsigned char>(m_dosTime >> 8) : static_cast<unsigned char>(m_crc >> 24);
    return last == expect ? ZIP_OK : ZIP_ERR_PASSWORD;
  }

  // The item's stored bytes are decrypted and inflated here: the system's
  // minizip reader is built without decryption.
  DWORD CopyItem(int fd, const ZipItemInfo& info) {
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(m_reader, &method, &level, 1) != UNZ_OK) return ZIP_ERR_DAMAGED;
    m_itemOpen = true;
    const bool encrypted = (m_flag & 1) != 0;
    if (method != 0 && method != Z_DEFLATED) return ZIP_ERR_INFLATE;
    if (!m_buffer) m_buffer.reset(new char[2 * kBufferSize]);
    unsigned char* in = reinterpret_cast<unsigned char*>(m_buffer.get());
    unsigned char* out = in + kBufferSize;
    std::unique_ptr<ZipCryptoCheck> keys;
    if (encrypted) {
      keys.reset(new ZipCryptoCheck(m_password.c_str()));
      if (unzReadCurrentFile(m_reader, in, 12) != 12) return ZIP_ERR_READ;
      for (int i = 0; i < 12; ++i) keys->Decode(in[i]);
    }
    z_stream zs{};
    const bool deflated = method == Z_DEFLATED;
    if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) return ZIP_ERR_INFLATE;
    // Bad data under a password that passed the check byte by chance is
    // still a wrong password.
    const DWORD badData = encrypted ? ZIP_ERR_PASSWORD : ZIP_ERR_INFLATE;
    DWORD err = ZIP_OK;
    uLong crc = crc32(0, nullptr, 0);
    long total = 0;
    bool ended = !deflated;
    auto put = [&](const unsigned char* p, size_t n) {
      for (size_t off = 0; off < n;) {
        const ssize_t w = write(fd, p + off, n - off);
        if (w <= 0) return false;
        off += static_cast<size_t>(w);
      }
      crc = crc32(crc, p, static_cast<uInt>(n));
      total += static_cast<long>(n);
      return true;
    };
    while (err == ZIP_OK) {
      const int n = unzReadCurrentFile(m_reader, in, kBufferSize);
      if (n < 0) {
        err = ZIP_ERR_READ;
        break;
      }
      if (n == 0) break;
      if (keys) {
        for (int i = 0; i < n; ++i) in[i] = keys->Decode(in[i]);
      }
      if (!deflated) {
        if (!put(in, static_cast<size_t>(n))) err = ZIP_ERR_WRITE;
        continue;
      }
      zs.next_in = in;
      zs.avail_in = static_cast<uInt>(n);
      while (err == ZIP_OK && zs.avail_in > 0 && !ended) {
        zs.next_out = out;
        zs.avail_out = kBufferSize;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
          err = badData;
          break;
        }
        if (!put(out, kBufferSize - zs.avail_out)) err = ZIP_ERR_WRITE;
        if (rc == Z_STREAM_END) ended = true;
        if (rc == Z_BUF_ERROR) break;
      }
    }
    // Output still held by the inflater.
    while (err == ZIP_OK && deflated && !ended) {
      zs.next_out = out;
      zs.avail_out = kBufferSize;
      const int rc = inflate(&zs, Z_FINISH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        err = badData;
        break;
      }
      if (!put(out, kBufferSize - zs.avail_out)) err = ZIP_ERR_WRITE;
      if (rc == Z_STREAM_END) ended = true;
      if (rc != Z_OK) break;
    }
    if (deflated) inflateEnd(&zs);
    unzCloseCurrentFile(m_reader);
    m_itemOpen = false;
    if (err == ZIP_OK && (!ended || total != info.uncompressedSize || crc != m_crc)) err = badData;
    return err;
  }

  unzFile m_reader = nullptr;
  bool m_itemOpen = false;
  int m_count = 0;
  int m_current = -1;
  int m_cachedIndex = -1;
  ZipItemInfo m_cached{};
  uLong m_flag = 0;
  uint32_t m_crc = 0;
  uint32_t m_dosTime = 0;
  std::string m_password;
  bool m_hasPassword = false;
  std::unique_ptr<char[]> m_buffer;
  std::string m_base;
};

namespace {

// The archive of a handle, or the code that refuses it.
DWORD Archive(HZIP h, CZipPackage*& archive) {
  if (!h) return ZIP_ERR_ARG;
  if (h->kind != kZipKindReader || !h->archive) return ZIP_ERR_KIND;
  archive = h->archive;
  return ZIP_OK;
}

}  // namespace

HZIP OpenZipPackage(const char* fileName, const char* password) {
  auto archive = std::make_unique<CZipPackage>(password);
  const DWORD err = archive->Open(fileName);
  Result(err);
  if (err != ZIP_OK) return nullptr;
  return new ZipHandle{kZipKindReader, archive.release()};
}

DWORD SetZipPackageBaseFolder(HZIP h, const char* folder) {
  CZipPackage* a = nullptr;
  const DWORD err = Archive(h, a);
  if (err != ZIP_OK) return Result(err);
  a->SetBase(folder);
  return Result(ZIP_OK);
}

DWORD GetZipPackageItem(HZIP h, int index, ZipItemInfo* out) {
  CZipPackage* a = nullptr;
  const DWORD err = Archive(h, a);
  if (err != ZIP_OK) return Result(err);
  if (!out) return Result(ZIP_ERR_ARG);
  return Result(a->Describe(index, out));
}

DWORD ExtractZipPackageItem(HZIP h, int index, const char* target) {
  CZipPackage* a = nullptr;
  const DWORD err = Archive(h, a);
  if (err != ZIP_OK) return Result(err);
  return Result(a->Extract(index, target));
}

DWORD CloseZipPackage(HZIP h) {
  CZipPackage* a = nullptr;
  const DWORD err = Archive(h, a);
  if (err != ZIP_OK) return Result(err);
  delete a;
  delete h;
  return Result(ZIP_OK);
}

DWORD GetZipPackageLastResult() { return t_lastResult; }

const char* ResourcePackagePassword() { return VIGIL_RES_PACKAGE_PASSWORD; }

BOOL ExtractResourcePackage(const char* packageFile, const char* folder) {
  return ExtractResourcePackage(packageFile, folder, ResourcePackagePassword());
}

BOOL ExtractResourcePackage(const char* packageFile, const char* folder, const char* password) {
  HZIP h = OpenZipPackage(packageFile, password);
  if (!h) return TRUE;
  SetZipPackageBaseFolder(h, folder);
  ZipItemInfo info;
  int count = 0;
  if (GetZipPackageItem(h, -1, &info) == ZIP_OK) count = info.index;
  for (int i = 0; i < count; ++i) {
    if (GetZipPackageItem(h, i, &info) == ZIP_OK) ExtractZipPackageItem(h, i, info.name);
  }
  CloseZipPackage(h);
  return TRUE;
}

}  // namespace clientkit
