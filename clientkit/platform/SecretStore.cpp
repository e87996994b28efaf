#include "clientkit/platform/SecretStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "clientkit/platform/UserFolders.h"

namespace clientkit {

namespace {

constexpr char kPrefix[] = "{vsec1}";
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Bound to the format: a value of another format never opens as this one.
constexpr unsigned char kAad[] = "vigil client secret 1";

std::mutex g_keyMu;

bool ReadKey(const std::string& path, unsigned char* key) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_size == static_cast<off_t>(kKeyBytes);
  // A key file others can read is tightened, not used as it is.
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, 0600) == 0;
  ok = ok && read(fd, key, kKeyBytes) == static_cast<ssize_t>(kKeyBytes);
  close(fd);
  return ok;
}

// The user's key, made when there is none. Two processes making it at
// once agree: the file is linked into place only when no file is there,
// and the loser reads the winner's key.
bool LoadKey(unsigned char* key) {
  std::lock_guard<std::mutex> g(g_keyMu);
  const std::string path = SecretKeyPath();
  if (path.empty()) return false;
  if (ReadKey(path, key)) return true;
  if (RAND_bytes(key, static_cast<int>(kKeyBytes)) != 1) return false;
  const std::string tmp = path + ".new." + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, key, kKeyBytes) == static_cast<ssize_t>(kKeyBytes) && fsync(fd) == 0;
  close(fd);
  const bool linked = written && link(tmp.c_str(), path.c_str()) == 0;
  unlink(tmp.c_str());
  if (linked) return true;
  return ReadKey(path, key);
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.empty() || text.size() % 4 != 0) return false;
  bytes.assign(3 * text.size() / 4 + 1, 0);
  const int n =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (text[text.size() - 1] == '=') --len;
  if (text[text.size() - 2] == '=') --len;
  bytes.resize(len);
  return true;
}

}  // namespace

std::string SecretKeyPath() {
  const std::string folder = ProductConfigFolder();
  return folder.empty() ? std::string() : folder + "/secret.key";
}

bool IsProtectedSecret(const std::string& stored) { return stored.compare(0, sizeof kPrefix - 1, kPrefix) == 0; }

bool ProtectSecret(const std::string& plain, std::string& stored) {
  unsigned char key[kKeyBytes];
  if (!LoadKey(key)) return false;
  std::vector<unsigned char> out(kNonceBytes + plain.size() + kTagBytes);
  bool ok = RAND_bytes(out.data(), static_cast<int>(kNonceBytes)) == 1;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  int fin = 0;
  ok = ok && ctx != nullptr && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, out.data()) == 1 &&
       EVP_EncryptUpdate(ctx, nullptr, &len, kAad, sizeof kAad - 1) == 1 &&
       EVP_EncryptUpdate(ctx, out.data() + kNonceBytes, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                         static_cast<int>(plain.size())) == 1 &&
       EVP_EncryptFinal_ex(ctx, out.data() + kNonceBytes + len, &fin) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                           out.data() + kNonceBytes + plain.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) return false;
  stored = kPrefix + Base64(out);
  return true;
}

bool UnprotectSecret(const std::string& stored, std::string& plain) {
  if (!IsProtectedSecret(stored)) {
    plain = stored;
    return true;
  }
  std::vector<unsigned char> in;
  if (!FromBase64(stored.substr(sizeof kPrefix - 1), in) || in.size() < kNonceBytes + kTagBytes) return false;
  unsigned char key[kKeyBytes];
  if (!LoadKey(key)) return false;
  const size_t textLen = in.size() - kNonceBytes - kTagBytes;
  std::string out(textLen, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  int fin = 0;
  bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, in.data()) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &len, kAad, sizeof kAad - 1) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &len, in.data() + kNonceBytes,
                              static_cast<int>(textLen)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                                in.data() + kNonceBytes + textLen) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[0]) + len, &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) return false;
  plain.swap(out);
  return true;
}

}  // namespace clientkit
