#include "clientkit/res/ZipPackage.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "res/ResTestUtil.h"

using namespace clientkit;
using restest::ReadFile;

namespace {

constexpr unsigned kHostDos = 0;
constexpr unsigned kHostUnix = 3;

struct Item {
  std::string name;
  std::string data;
  unsigned host = kHostDos;
  uLong externalAttr = 0x20;
  uLong dosDate = (((2009u - 1980u) << 9 | 5u << 5 | 1u) << 16) | (13u << 11 | 2u << 5 | 2u);  // 2009-05-01 13:02:04
  std::vector<unsigned char> extra;                                                            // local extra field
};

// A "UT" block with the modification and access times.
std::vector<unsigned char> UnixTimes(uint32_t mtime, uint32_t atime) {
  std::vector<unsigned char> b = {'U', 'T', 9, 0, 3};
  for (uint32_t t : {mtime, atime}) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t >> (8 * i)));
  }
  return b;
}

// The traditional zip cipher, encrypting. The system's minizip writer
// cannot do it on 64-bit hosts (its key tables are read with the wrong
// width), so the test deflates and encrypts, and the writer stores raw.
class ZipEncrypter {
 public:
  explicit ZipEncrypter(const char* password) : m_crc(get_crc_table()) {
    for (const char* p = password; *p; ++p) Update(static_cast<unsigned char>(*p));
  }
  unsigned char Encode(unsigned char plain) {
    const unsigned temp = (m_keys[2] & 0xFFFF) | 2;
    const unsigned char mask = static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xFF);
    Update(plain);
    return plain ^ mask;
  }

 private:
  void Update(unsigned char c) {
    m_keys[0] = static_cast<uint32_t>(m_crc[(m_keys[0] ^ c) & 0xFF]) ^ (m_keys[0] >> 8);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = static_cast<uint32_t>(m_crc[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF]) ^ (m_keys[2] >> 8);
  }
  const z_crc_t* m_crc;
  uint32_t m_keys[3] = {305419896u, 591751049u, 878082192u};
};

std::string Deflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, 0);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

bool MakeZip(const std::string& path, const std::vector<Item>& items, const char* password) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  for (const Item& it : items) {
    zip_fileinfo zi{};
    zi.dosDate = it.dosDate;
    zi.external_fa = it.externalAttr;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), static_cast<uInt>(it.data.size()));
    std::string body = Deflate(it.data);
    if (password) {
      ZipEncrypter enc(password);
      std::string sealed;
      for (int i = 0; i < 10; ++i) sealed += static_cast<char>(enc.Encode(static_cast<unsigned char>(i * 37 + 11)));
      sealed += static_cast<char>(enc.Encode(static_cast<unsigned char>(crc >> 16)));
      sealed += static_cast<char>(enc.Encode(static_cast<unsigned char>(crc >> 24)));
      for (char c : body) sealed += static_cast<char>(enc.Encode(static_cast<unsigned char>(c)));
      body.swap(sealed);
    }
    if (zipOpenNewFileInZip4_64(zf, it.name.c_str(), &zi, it.extra.empty() ? nullptr : it.extra.data(),
                                static_cast<uInt>(it.extra.size()), nullptr, 0, nullptr, Z_DEFLATED, 6, 1, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, it.host << 8, password ? 1 : 0,
                                0) != ZIP_OK ||
        zipWriteInFileInZip(zf, body.data(), static_cast<unsigned>(body.size())) != ZIP_OK ||
        zipCloseFileInZipRaw64(zf, it.data.size(), crc) != ZIP_OK) {
      zipClose(zf, nullptr);
      return false;
    }
  }
  return zipClose(zf, nullptr) == ZIP_OK;
}

std::vector<std::string> ListTree(const std::string& root, const std::string& prefix = "") {
  std::vector<std::string> out;
  DIR* d = opendir((root + prefix).c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = prefix + "/" + name;
    struct stat st;
    lstat((root + rel).c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      out.push_back(rel + "/");
      for (const std::string& sub : ListTree(root, rel)) out.push_back(sub);
    } else {
      out.push_back(rel);
    }
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>((seed >> 16) % 7);  // compressible, not trivial
  }
  return s;
}

int64_t UnixOf(const FILETIME& ft) {
  return static_cast<int64_t>(((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
                              116444736000000000ULL) /
         10000000;
}

}  // namespace

TEST(ZipPackage, ExtractsEveryItemWithItsBytesTimesAndAttributes) {
  restest::TzGuard tz("EST5");  // DOS times are local: 13:02:04 here is 18:02:04 UTC
  const std::string dir = restest::ScratchDir();
  const int64_t dosUtc = 1241200924;  // 2009-05-01 18:02:04 UTC
  std::vector<Item> items(6);
  items[0].name = "img/big.bmp";
  items[0].data = Bytes(40000, 1);  // more than one 16 KB piece
  items[1].name = "lang/ENG/b.xml";
  items[1].data = "<L from=\"a\" to=\"b\"/>";
  items[1].host = kHostUnix;
  items[1].externalAttr = 0100644u << 16;
  items[1].extra = UnixTimes(1234567890, 1234567891);
  items[2].name = "ro.bmp";
  items[2].data = "dos read-only";
  items[2].externalAttr = 0x21;
  items[3].name = "uro.bmp";
  items[3].data = "unix read-only";
  items[3].host = kHostUnix;
  items[3].externalAttr = 0100444u << 16;
  items[4].name = "empty/";
  items[4].externalAttr = 0x10;
  items[5].name = "hidden.bmp";
  items[5].data = "hidden and system";
  items[5].externalAttr = 0x06;
  ASSERT_TRUE(MakeZip(dir + "/VORNres.dll", items, ResourcePackagePassword()));

  HZIP h = OpenZipPackage((dir + "/VORNres.dll").c_str(), ResourcePackagePassword());
  ASSERT_NE(h, nullptr);
  ZipItemInfo info;
  ASSERT_EQ(GetZipPackageItem(h, -1, &info), ZIP_OK);
  EXPECT_EQ(info.index, 6);
  EXPECT_STREQ(info.name, "");
  const DWORD attrs[] = {0x20, 0x20, 0x21, 0x21, 0x10, 0x06};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(GetZipPackageItem(h, i, &info), ZIP_OK) << i;
    EXPECT_EQ(info.attributes, attrs[i]) << items[i].name;
    EXPECT_EQ(info.uncompressedSize, static_cast<long>(items[i].data.size()));
  }
  ASSERT_EQ(GetZipPackageItem(h, 1, &info), ZIP_OK);  // backwards again
  EXPECT_EQ(UnixOf(info.modificationTime), 1234567890);
  EXPECT_EQ(UnixOf(info.accessTime), 1234567891);
  EXPECT_EQ(UnixOf(info.creationTime), dosUtc);  // no creation time in the block
  ASSERT_EQ(GetZipPackageItem(h, 0, &info), ZIP_OK);
  EXPECT_EQ(UnixOf(info.modificationTime), dosUtc);
  EXPECT_EQ(CloseZipPackage(h), ZIP_OK);

  const std::string base = dir + "/out/res";  // missing folders are made
  EXPECT_TRUE(ExtractResourcePackage((dir + "/VORNres.dll").c_str(), base.c_str()));
  EXPECT_EQ(ListTree(base), (std::vector<std::string>{"/empty/", "/hidden.bmp", "/img/", "/img/big.bmp", "/lang/",
                                                      "/lang/ENG/", "/lang/ENG/b.xml", "/ro.bmp", "/uro.bmp"}));
  struct stat st;
  ASSERT_EQ(stat((base + "/lang/ENG/b.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1234567890);
  EXPECT_EQ(st.st_atime, 1234567891);
  EXPECT_NE(st.st_mode & 0200, 0u);
  ASSERT_EQ(stat((base + "/img/big.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, dosUtc);
  for (const char* ro : {"/ro.bmp", "/uro.bmp"}) {
    ASSERT_EQ(stat((base + ro).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << ro;
  }
  // Contents last: reading them moves the access times.
  for (const Item& it : items) {
    if (it.name.back() != '/') {
      EXPECT_TRUE(ReadFile(base + "/" + it.name) == it.data) << it.name;
    }
  }

  // A second run replaces the files, read-only ones included.
  restest::WriteFile(base + "/img/big.bmp", "old");
  EXPECT_TRUE(ExtractResourcePackage((dir + "/VORNres.dll").c_str(), base.c_str()));
  EXPECT_TRUE(ReadFile(base + "/img/big.bmp") == items[0].data);
  EXPECT_EQ(ReadFile(base + "/ro.bmp"), items[2].data);
}

TEST(ZipPackage, ItemNamesStayInsideTheBaseFolder) {
  const struct {
    const char* name;
    const char* safe;
  } names[] = {
      {"C:\\temp\\..\\x\\a.bmp", "x/a.bmp"},
      {"../../a.bmp", "a.bmp"},
      {"/img/b.bmp", "img/b.bmp"},
      {"../c.bmp", "c.bmp"},
      {"a/../../d", "d"},
      {"..\\e.bmp", "e.bmp"},
      {"./f/./g.bmp", "f/g.bmp"},
      {"h/..", ""},
      {"D:E:\\\\i.bmp", "i.bmp"},
  };
  std::vector<Item> items;
  for (const auto& n : names) {
    EXPECT_EQ(SanitiseZipItemName(n.name), n.safe) << n.name;
    Item it;
    it.name = n.name;
    it.data = n.name;
    items.push_back(it);
  }
  const std::string dir = restest::ScratchDir();
  ASSERT_TRUE(MakeZip(dir + "/names.zip", items, nullptr));
  EXPECT_TRUE(ExtractResourcePackage((dir + "/names.zip").c_str(), (dir + "/base").c_str(), nullptr));
  EXPECT_EQ(ListTree(dir), (std::vector<std::string>{"/base/", "/base/a.bmp", "/base/c.bmp", "/base/d", "/base/e.bmp",
                                                     "/base/f/", "/base/f/g.bmp", "/base/i.bmp", "/base/img/",
                                                     "/base/img/b.bmp", "/base/x/", "/base/x/a.bmp", "/names.zip"}));
  EXPECT_EQ(ReadFile(dir + "/base/x/a.bmp"), "C:\\temp\\..\\x\\a.bmp");
}

TEST(ZipPackage, WrongPasswordFailsEachItemAndThePackageCallStillSucceeds) {
  const std::string dir = restest::ScratchDir();
  std::vector<Item> items(3);
  for (int i = 0; i < 3; ++i) {
    items[i].name = "f" + std::to_string(i) + ".bmp";
    items[i].data = Bytes(1000 + 5000 * i, i + 7);
  }
  ASSERT_TRUE(MakeZip(dir + "/p.zip", items, "another one"));
  HZIP h = OpenZipPackage((dir + "/p.zip").c_str(), ResourcePackagePassword());
  ASSERT_NE(h, nullptr);
  SetZipPackageBaseFolder(h, (dir + "/out").c_str());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ExtractZipPackageItem(h, i, items[i].name.c_str()), ZIP_ERR_PASSWORD) << i;
    EXPECT_EQ(GetZipPackageLastResult(), ZIP_ERR_PASSWORD);
  }
  CloseZipPackage(h);
  EXPECT_TRUE(ExtractResourcePackage((dir + "/p.zip").c_str(), (dir + "/out").c_str()));
  for (const Item& it : items) EXPECT_EQ(ReadFile(dir + "/out/" + it.name), "") << it.name;

  // The right password extracts them.
  EXPECT_TRUE(ExtractResourcePackage((dir + "/p.zip").c_str(), (dir + "/out").c_str(), "another one"));
  for (const Item& it : items) EXPECT_TRUE(ReadFile(dir + "/out/" + it.name) == it.data) << it.name;
}

TEST(ZipPackage, HandlesIndexesAndPathLimits) {
  const std::string dir = restest::ScratchDir();
  ASSERT_TRUE(MakeZip(dir + "/empty.zip", {}, nullptr));
  HZIP h = OpenZipPackage((dir + "/empty.zip").c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ZipItemInfo info;
  info.index = 99;
  EXPECT_EQ(GetZipPackageItem(h, -1, &info), ZIP_OK);
  EXPECT_EQ(info.index, 0);
  EXPECT_EQ(GetZipPackageItem(h, 0, &info), ZIP_ERR_ARG);
  EXPECT_EQ(GetZipPackageItem(h, -2, &info), ZIP_ERR_ARG);
  EXPECT_EQ(ExtractZipPackageItem(h, 0, "x"), ZIP_ERR_ARG);
  EXPECT_EQ(CloseZipPackage(h), ZIP_OK);

  EXPECT_EQ(GetZipPackageItem(nullptr, -1, &info), ZIP_ERR_ARG);
  EXPECT_EQ(CloseZipPackage(nullptr), ZIP_ERR_ARG);
  ZipHandle writer{2, nullptr};
  EXPECT_EQ(GetZipPackageItem(&writer, -1, &info), ZIP_ERR_KIND);
  EXPECT_EQ(ExtractZipPackageItem(&writer, 0, "x"), ZIP_ERR_KIND);
  EXPECT_EQ(GetZipPackageLastResult(), ZIP_ERR_KIND);
  EXPECT_EQ(OpenZipPackage((dir + "/missing.zip").c_str(), nullptr), nullptr);
  EXPECT_EQ(GetZipPackageLastResult(), ZIP_ERR_FILE);

  // Target paths over 259 characters are refused, nothing is written.
  std::vector<Item> items(2);
  items[0].name = std::string(300, 'n');
  items[0].data = "long name";
  items[1].name = "short.bmp";
  items[1].data = "short";
  ASSERT_TRUE(MakeZip(dir + "/long.zip", items, nullptr));
  h = OpenZipPackage((dir + "/long.zip").c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  SetZipPackageBaseFolder(h, (dir + "/o/").c_str());
  ASSERT_EQ(GetZipPackageItem(h, 0, &info), ZIP_OK);
  EXPECT_EQ(strlen(info.name), 259u);
  EXPECT_EQ(ExtractZipPackageItem(h, 0, info.name), ZIP_ERR_FILE);
  const std::string deep = std::string(200, 'd') + "/" + std::string(60, 'e') + "/s.bmp";
  EXPECT_EQ(ExtractZipPackageItem(h, 1, deep.c_str()), ZIP_ERR_FILE);
  EXPECT_EQ(ExtractZipPackageItem(h, 1, "short.bmp"), ZIP_OK);
  EXPECT_EQ(ExtractZipPackageItem(h, 1, (dir + "/abs/s.bmp").c_str()), ZIP_OK);  // an absolute target as given
  CloseZipPackage(h);
  EXPECT_EQ(ListTree(dir + "/o"), (std::vector<std::string>{"/short.bmp"}));
  EXPECT_EQ(ReadFile(dir + "/abs/s.bmp"), "short");
}

TEST(ZipPackage, DamagedArchivesGiveCodesNotCrashes) {
  const std::string dir = restest::ScratchDir();
  std::vector<Item> items(2);
  items[0].name = "a.bmp";
  items[0].data = Bytes(30000, 3);
  items[1].name = "b.bmp";
  items[1].data = Bytes(30000, 4);
  ASSERT_TRUE(MakeZip(dir + "/good.zip", items, nullptr));
  const std::string good = ReadFile(dir + "/good.zip");

  // Cut short: the directory is gone.
  restest::WriteFile(dir + "/cut.zip", good.substr(0, good.size() / 2));
  EXPECT_EQ(OpenZipPackage((dir + "/cut.zip").c_str(), nullptr), nullptr);
  EXPECT_EQ(GetZipPackageLastResult(), ZIP_ERR_FILE);
  EXPECT_TRUE(ExtractResourcePackage((dir + "/cut.zip").c_str(), (dir + "/cut").c_str(), nullptr));

  // The directory claims four items where there are two.
  std::string lying = good;
  const size_t eocd = lying.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(eocd, std::string::npos);
  lying[eocd + 8] = 4;
  lying[eocd + 10] = 4;
  restest::WriteFile(dir + "/lying.zip", lying);
  HZIP h = OpenZipPackage((dir + "/lying.zip").c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ZipItemInfo info;
  EXPECT_EQ(GetZipPackageItem(h, -1, &info), ZIP_OK);
  EXPECT_EQ(info.index, 4);
  EXPECT_EQ(GetZipPackageItem(h, 1, &info), ZIP_OK);
  EXPECT_EQ(GetZipPackageItem(h, 3, &info), ZIP_ERR_READ);
  EXPECT_EQ(GetZipPackageItem(h, 0, &info), ZIP_OK);
  CloseZipPackage(h);

  // The first local header is broken; the second item still comes out.
  std::string broken = good;
  broken[0] = 'X';
  restest::WriteFile(dir + "/broken.zip", broken);
  h = OpenZipPackage((dir + "/broken.zip").c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  SetZipPackageBaseFolder(h, (dir + "/b").c_str());
  EXPECT_EQ(GetZipPackageItem(h, 0, &info), ZIP_ERR_DAMAGED);
  EXPECT_EQ(ExtractZipPackageItem(h, 0, "a.bmp"), ZIP_ERR_DAMAGED);
  EXPECT_EQ(ExtractZipPackageItem(h, 1, "b.bmp"), ZIP_OK);
  CloseZipPackage(h);
  EXPECT_TRUE(ReadFile(dir + "/b/b.bmp") == items[1].data);

  // Damaged compressed data of the second item.
  std::string garbled = good;
  const size_t second = garbled.find(std::string("PK\x03\x04", 4), 4);
  ASSERT_NE(second, std::string::npos);
  for (size_t i = second + 60; i < second + 400; ++i) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
  restest::WriteFile(dir + "/garbled.zip", garbled);
  h = OpenZipPackage((dir + "/garbled.zip").c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  SetZipPackageBaseFolder(h, (dir + "/g").c_str());
  EXPECT_EQ(ExtractZipPackageItem(h, 0, "a.bmp"), ZIP_OK);
  EXPECT_EQ(ExtractZipPackageItem(h, 1, "b.bmp"), ZIP_ERR_INFLATE);
  CloseZipPackage(h);
}
