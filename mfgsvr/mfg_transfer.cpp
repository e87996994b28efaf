#include "mfg_transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/PathConst.h"
#include "mfg_cmd.h"
#include "mfg_exec.h"
#include "mfg_net.h"
#include "mfg_settings.h"

namespace {

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

// What differs between the two transfers.
struct Transfer {
  const char* name;  // "load_driver" or "boot_mfg", as the log names it
  int sizeError;     // last_error for a stream of the wrong size
};

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

int Fail(int code) {
  last_error = code;
  return -1;
}

// The receive procedure shared by both transfers: fills *data with exactly
// length bytes from client. 0, or -1 with last_error set.
int ReceiveFile(const Transfer& t, in_addr client, int32_t length, Buffer* data) {
  printf("client ip %lx (%s)\n", static_cast<unsigned long>(ntohl(client.s_addr)), DottedOf(client).c_str());
  printf("length= %ld\n", static_cast<long>(length));

  in_addr local, mask;
  if (get_local_ip(MFG_IFNAME, &local, &mask) != 0) {
    printf("get_local_ip of %s failed!\n", MFG_IFNAME);
    return Fail(MFG_ERR_NET);
  }
  PrintLocalAddress(local, mask);

  // A negative length allocates nothing and fails below as a short stream.
  if (length >= 0) {
    data->reset(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 8)));
    if (!*data) {
      printf("malloc failed\n");
      return Fail(MFG_ERR_MALLOC);
    }
  }

  int listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(MFG_PORT);
  if (listenFd < 0 || setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
      bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int err = errno;
    printf("bind fail %d\n", err);
    errno = err;
    perror("bind ");
    CloseFd(listenFd);
    data->reset();
    return Fail(MFG_ERR_BIND);
  }
  if (listen(listenFd, 1) != 0) {
    const int err = errno;
    printf("listen fail %d\n", err);
    errno = err;
    perror("listen ");
    CloseFd(listenFd);
    data->reset();
    return Fail(MFG_ERR_ACCEPT);
  }

  printf("%s accept()\n", t.name);
  sockaddr_in peer{};
  socklen_t peerLen = sizeof(peer);
  int connFd;
  do {
    connFd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
  } while (connFd < 0 && errno == EINTR);
  if (connFd < 0) {
    const int err = errno;
    printf("accept fail %d\n", err);
    errno = err;
    perror("accept ");
    CloseFd(listenFd);
    data->reset();
    return Fail(MFG_ERR_ACCEPT);
  }
  printf("%s accept() done\n", t.name);
  printf("connfd= %d\n", connFd);
  printf("client ip %x (%s)\n", ntohl(peer.sin_addr.s_addr), DottedOf(peer.sin_addr).c_str());

  // Only the station that sent the command, on the board's own segment.
  const bool inSubnet = (peer.sin_addr.s_addr & mask.s_addr) == (local.s_addr & mask.s_addr);
  if (!inSubnet || peer.sin_addr.s_addr != client.s_addr) {
    printf("bad subnet: \n");
    printf("  client ip %x (%s)\n", ntohl(peer.sin_addr.s_addr), DottedOf(peer.sin_addr).c_str());
    printf("  local ip  %x (%s)\n", ntohl(local.s_addr), DottedOf(local).c_str());
    CloseFd(connFd);
    CloseFd(listenFd);
    data->reset();
    return Fail(MFG_ERR_ACCEPT);
  }

  long received = 0;
  while (received < length) {
    const long want = length - received < 1024 ? length - received : 1024;
    const ssize_t n = recv(connFd, data->get() + received, static_cast<size_t>(want), 0);
    if (n > 0) {
      received += n;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  CloseFd(connFd);
  CloseFd(listenFd);
  if (received != length) {
    printf("Bad size %ld -> %ld\n", static_cast<long>(length), received);
    data->reset();
    return Fail(t.sizeError);
  }
  return 0;
}

// Writes len bytes as name with mode 0755 whatever the umask. The bytes go
// to a fresh temporary name first, which is then renamed over name: a link
// planted under either name is never written through. 0, or -1 with
// last_error set.
int WriteFile(const char* name, const unsigned char* bytes, size_t len) {
  std::string temp = std::string(name) + ".XXXXXX";
  const int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0 || fchmod(fd, 0755) != 0) {
    printf("create file %s failed\n", name);
    if (fd >= 0) {
      close(fd);
      unlink(temp.c_str());
    }
    return Fail(MFG_ERR_CREATE);
  }
  size_t done = 0;
  while (done < len) {
    const ssize_t n = write(fd, bytes + done, len - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  // A file cut short (full disk) must not pass for a received one.
  if (close(fd) != 0 || done != len || rename(temp.c_str(), name) != 0) {
    unlink(temp.c_str());
    printf("write file %s failed\n", name);
    return Fail(MFG_ERR_CREATE);
  }
  return 0;
}

bool Holds(const unsigned char* bytes, size_t len, const std::string& text) {
  return !text.empty() && memmem(bytes, len, text.data(), text.size()) != nullptr;
}

}  // namespace

int load_driver(in_addr client, int32_t length) {
  printf("load_driver() in %s at %d\n", BaseName(__FILE__), __LINE__);
  Buffer data;
  if (ReceiveFile({"load_driver", MFG_ERR_DRIVER}, client, length, &data) != 0) return -1;
  if (WriteFile(MFG_DRIVER_NAME, data.get(), static_cast<size_t>(length)) != 0) return -1;
  sync();
  printf("load_driver done\n");
  MfgRunProgram({"ls", "-l", MFG_DRIVER_NAME});
  return 0;
}

int boot_mfg(in_addr client, int32_t length) {
  printf("boot_mfg() in %s at %d\n", BaseName(__FILE__), __LINE__);
  Buffer data;
  if (ReceiveFile({"boot_mfg", MFG_ERR_IMAGE}, client, length, &data) != 0) return -1;
  const size_t len = static_cast<size_t>(length);
  if (WriteFile(MFG_IMAGE_TMP_NAME, data.get(), len) != 0) return -1;

  if (!Holds(data.get(), len, MFG_IMAGE_NAME)) {
    printf("Can't find \"%s\" string\n", MFG_IMAGE_NAME);
    return Fail(MFG_ERR_IMAGE);
  }
  // The marker stays out of the log: only the factory's images know it.
  if (!Holds(data.get(), len, GetMfgSettings().imageMarker)) {
    printf("Can't find magic string\n");
    return Fail(MFG_ERR_IMAGE);
  }
  data.reset();

  printf("kill -9 `pidof %s` 2>/dev/null\n", MFG_IMAGE_NAME);
  MfgKillAllNamed(MFG_IMAGE_NAME);
  printf("mv %s %s\n", MFG_IMAGE_TMP_NAME, MFG_IMAGE_NAME);
  rename(MFG_IMAGE_TMP_NAME, MFG_IMAGE_NAME);
  const std::string path = std::string("./") + MFG_IMAGE_NAME;
  printf("%s &\n", path.c_str());
  MfgStartInBackground({path});
  // A started image keeps the board under test: no time limit from now on.
  signal(SIGALRM, SIG_IGN);
  return 0;
}

void wait_mfg_boot() {
  const std::string flag = QvRootPath(MFG_BOOT_FLAG);
  for (int i = 0; i < 60; ++i) {
    if (FILE* f = fopen(flag.c_str(), "r")) {
      fclose(f);
      printf("mfg boot done!\n");
      return;
    }
    printf("waiting for mfg boot finished...\n");
    MfgPause(500);
  }
}
