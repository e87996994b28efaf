#include "base/QvMD5.h"

#include <cstring>
#include <mutex>

#include "base/md5.h"

namespace qv {

namespace {

struct CKeys {
  unsigned char keyBlock[16];
  unsigned char mask[16];
};

std::mutex g_csKeys;
constexpr CKeys DefaultKeys() {
  CKeys k{};
  for (int i = 0; i < 16; ++i) {
    k.keyBlock[i] = MD5::kDefaultKeyBlock[i];
    k.mask[i] = MD5::kDefaultMask[i];
  }
  return k;
}

// Constant-initialised, so digests taken by other static initialisers see it.
CKeys g_keys = DefaultKeys();  // guarded by g_csKeys

md5_engine::CFields FieldsOf(MD5_CTX* context) { return {context->count, context->state, context->buffer}; }

}  // namespace

void MD5::MD5Init(MD5_CTX* context) {
  if (context == nullptr) return;
  md5_engine::Init(FieldsOf(context));
}

void MD5::MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int inputLen) {
  if (context == nullptr) return;
  md5_engine::Update(FieldsOf(context), input, inputLen);
}

void MD5::MD5Final(unsigned char* digest, MD5_CTX* context) {
  if (context == nullptr || digest == nullptr) return;
  unsigned char keyBlock[16], mask[16];
  GetKeys(keyBlock, mask);
  // The key block counts in the message length like data.
  md5_engine::Update(FieldsOf(context), keyBlock, sizeof(keyBlock));
  md5_engine::Final(FieldsOf(context), digest);
  memset(context, 0, sizeof(*context));
  for (int i = 0; i < 16; ++i) digest[i] ^= mask[i];
}

FILE* MD5::fopen(const char* filename, const char* mode, MD5_CTX* context) {
  MD5Init(context);
  if (filename == nullptr || mode == nullptr) return nullptr;
  return ::fopen(filename, mode);
}

size_t MD5::fwrite(const void* buffer, size_t size, size_t count, FILE* stream, MD5_CTX* context) {
  size_t bytes;
  if (buffer == nullptr || __builtin_mul_overflow(size, count, &bytes)) return 0;
  size_t written = stream != nullptr ? ::fwrite(buffer, size, count, stream) : 0;
  if (context != nullptr) md5_engine::Update(FieldsOf(context), static_cast<const unsigned char*>(buffer), bytes);
  return written;
}

void MD5::SetKeys(const unsigned char keyBlock[16], const unsigned char mask[16]) {
  if (keyBlock == nullptr || mask == nullptr) return;
  std::lock_guard<std::mutex> lock(g_csKeys);
  memcpy(g_keys.keyBlock, keyBlock, 16);
  memcpy(g_keys.mask, mask, 16);
}

void MD5::GetKeys(unsigned char keyBlock[16], unsigned char mask[16]) {
  std::lock_guard<std::mutex> lock(g_csKeys);
  if (keyBlock != nullptr) memcpy(keyBlock, g_keys.keyBlock, 16);
  if (mask != nullptr) memcpy(mask, g_keys.mask, 16);
}

void MD5::ResetKeys() { SetKeys(kDefaultKeyBlock, kDefaultMask); }

}  // namespace qv
