// The clients' file opens: what each opens, and that none writes through a
// link planted at the name.
#include "clientkit/platform/FileOpen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/ClientTestRoot.h"

using namespace clientkit;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileOpen, EachOpenTakesOnlyWhatItSays) {
  clienttest::CClientTestRoot root;
  const std::string dir = root.Dir();
  const std::string file = dir + "/file", link = dir + "/link", fifo = dir + "/fifo", missing = dir + "/missing";
  const std::string victim = dir + "/victim";
  std::ofstream(file) << "old";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const struct {
    const char* name;
    std::function<int(const std::string&)> open;
    int file, link, fifo, missing;  // 1: opens it, 0: refuses it, -1: would wait (a FIFO without a peer)
  } cases[] = {
      {"read, no link", OpenReadNoFollow, 1, 0, -1, 0},
      {"read, no wait", OpenReadNoWait, 1, 1, 1, 0},
      {"create or empty, no link", [](const std::string& p) { return CreateTruncNoFollow(p, 0644); }, 1, 0, -1, 1},
      {"create new only", [](const std::string& p) { return CreateNewNoFollow(p, 0644); }, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(missing.c_str());
    const struct {
      const std::string& path;
      int opens;
    } names[] = {{file, c.file}, {link, c.link}, {fifo, c.fifo}, {missing, c.missing}};
    for (const auto& n : names) {
      if (n.opens < 0) continue;
      const int fd = c.open(n.path);
      EXPECT_EQ(fd >= 0, n.opens == 1) << n.path;
      if (fd >= 0) close(fd);
    }
    EXPECT_EQ(Slurp(victim), "precious");
  }
  EXPECT_EQ(Slurp(file), "");  // emptied by the create-or-empty open
}

}  // namespace
