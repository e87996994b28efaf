#include "base/our_encrypt.h"

// The DES block calls of libcrypto are marked deprecated in OpenSSL 3 but are
// the only DES there that needs no legacy provider loaded into the process.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cstring>
#include <mutex>
#include <string>

#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"

const char encrypy_key[64] = {
    1, 0, 1, 0, 0, 0, 1, 1,  // 0xA3
    0, 1, 0, 1, 1, 1, 0, 0,  // 0x5C
    0, 0, 0, 1, 0, 1, 1, 1,  // 0x17
    1, 1, 1, 0, 1, 0, 0, 0,  // 0xE8
    0, 1, 0, 0, 0, 0, 1, 0,  // 0x42
    1, 0, 0, 1, 1, 1, 0, 1,  // 0x9D
    0, 1, 1, 0, 1, 0, 1, 1,  // 0x6B
    1, 1, 1, 1, 0, 0, 0, 0,  // 0xF0
};

namespace {

constexpr int kBlock = 8;
constexpr int kKeyBits = 64;
constexpr int kMaxHeaderBlocks = kKeyBits + 1;

std::mutex g_keyLock;
char g_key[kKeyBits];
bool g_keySet = false;  // false: the built-in key is in force

void KeyInForce(char* out) {
  std::lock_guard<std::mutex> hold(g_keyLock);
  memcpy(out, g_keySet ? g_key : encrypy_key, kKeyBits);
}

bool Refused(const char* buf, int size) { return buf == nullptr || size < 1 || size % kBlock != 0; }

// Packs 64 one-bit elements into 8 bytes, most significant bit first.
void PackBits(const char* bits, unsigned char* bytes) {
  for (int i = 0; i < kBlock; ++i) {
    unsigned char b = 0;
    for (int j = 0; j < 8; ++j) b = static_cast<unsigned char>((b << 1) | (bits[i * 8 + j] != 0 ? 1 : 0));
    bytes[i] = b;
  }
}

// Element order and byte order agree, so a block needs no bit spreading: the
// DES bit numbering already runs byte 0 first, most significant bit first.
void RunDes(char* buf, int size, const char* key, int enc) {
  DES_cblock keyBytes;
  PackBits(key, keyBytes);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&keyBytes, &schedule);
  for (int off = 0; off < size; off += kBlock) {
    DES_cblock in, out;
    memcpy(in, buf + off, kBlock);
    DES_ecb_encrypt(&in, &out, &schedule, enc);
    memcpy(buf + off, out, kBlock);
  }
  OPENSSL_cleanse(&schedule, sizeof(schedule));
  OPENSSL_cleanse(keyBytes, sizeof(keyBytes));
}

int Core(char* buf, int size, const char* key, int enc) {
  if (Refused(buf, size) || key == nullptr) return 0;
  RunDes(buf, size, key, enc);
  return 1;
}

int Header(char* buf, int size, int enc) {
  if (Refused(buf, size) || size / kBlock > kMaxHeaderBlocks) return 0;
  char keyTwice[2 * kKeyBits];
  KeyInForce(keyTwice);
  memcpy(keyTwice + kKeyBits, keyTwice, kKeyBits);
  for (int i = 0; i < size / kBlock; ++i) RunDes(buf + i * kBlock, kBlock, keyTwice + i, enc);
  OPENSSL_cleanse(keyTwice, sizeof(keyTwice));
  return 1;
}

int Plain(char* buf, int size, int enc) {
  if (Refused(buf, size)) return 0;
  char key[kKeyBits];
  KeyInForce(key);
  RunDes(buf, size, key, enc);
  OPENSSL_cleanse(key, sizeof(key));
  return 1;
}

int KeyHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int _our_encrypt(char* buf, int size, const char* key) { return Core(buf, size, key, DES_ENCRYPT); }
int _our_decrypt(char* buf, int size, const char* key) { return Core(buf, size, key, DES_DECRYPT); }

int our_encrypt(char* buf, int size) { return Plain(buf, size, DES_ENCRYPT); }
int our_decrypt(char* buf, int size) { return Plain(buf, size, DES_DECRYPT); }

int our_conf_header_encrypt(char* buf, int size) { return Header(buf, size, DES_ENCRYPT); }
int our_conf_header_decrypt(char* buf, int size) { return Header(buf, size, DES_DECRYPT); }

int our_set_key(const char* key) {
  std::lock_guard<std::mutex> hold(g_keyLock);
  g_keySet = key != nullptr;
  if (g_keySet) {
    for (int i = 0; i < kKeyBits; ++i) g_key[i] = key[i] != 0 ? 1 : 0;
  }
  return 1;
}

int our_get_key(char* key) {
  if (key == nullptr) return 0;
  KeyInForce(key);
  return 1;
}

int our_set_key_hex(const char* hex) {
  if (hex == nullptr || strlen(hex) != 2 * kBlock) return 0;
  char bits[kKeyBits];
  for (int i = 0; i < 2 * kBlock; ++i) {
    int nibble = KeyHexDigit(hex[i]);
    if (nibble < 0) return 0;
    for (int j = 0; j < 4; ++j) bits[i * 4 + j] = static_cast<char>((nibble >> (3 - j)) & 1);
  }
  our_set_key(bits);
  OPENSSL_cleanse(bits, sizeof(bits));
  return 1;
}

int our_load_key(const char* iniPath) {
  std::string path = iniPath != nullptr ? std::string(iniPath) : QvRootPath(PATH_SETTINGS_DIR) + "/" + OUR_ENCRYPT_INI;
  std::string value;
  {
    CIniFile ini(path.c_str(), INI_MODE_RO);
    if (ini.IsOpened()) value = ini.GetValue("Key", "Cipher");
  }
  size_t first = value.find_first_not_of(" \t\r");
  size_t last = value.find_last_not_of(" \t\r");
  value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
  if (value.empty()) return our_set_key(nullptr);
  if (our_set_key_hex(value.c_str())) return 1;
  QV_ASSERT_FAILF("%s: [Cipher] Key is not 16 hex digits", path.c_str());
  return 0;
}
