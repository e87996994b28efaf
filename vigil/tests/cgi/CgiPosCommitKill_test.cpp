// A POS commit killed at any moment leaves either the rule files it found
// (with their backups) or the transaction's rule files (with the ones it
// found as backups), never a mixture; whoever looks next finds that set
// whole, and the next commit keeps it as the backups.
//
// The commit runs as the web server would start it and is killed as soon as
// the test sees the k-th change of the POS folder or of a folder made in it
// (inotify), for k evenly spread over the changes a whole commit makes. The
// next to look is the download through lighttpd, or for every other kill
// the daemon's rule reader; the next commit goes through lighttpd.
// VIGIL_POS_KILLS sets the number of kills (default 20; a soak takes 200).
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "POS/TagFilter.h"
#include "cgi/CgiTestEnv.h"

using cgitest::Base64;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace poskilltest {

typedef std::map<std::string, std::string> Files;

constexpr int kRules = 50;

// kRules rule files "R00.ini" ... holding text, under the name plus suffix.
Files RuleSet(const std::string& text, const std::string& suffix = "") {
  Files f;
  for (int i = 0; i < kRules; ++i) {
    char name[16];
    snprintf(name, sizeof(name), "R%02d.ini", i);
    f[name + suffix] = text + " " + name + "\r\n";
  }
  return f;
}

Files Joined(Files a, const Files& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The client's reading of a download (as the control reads it): the files
// of its blocks; false when it would abandon the download.
bool ClientReads(const std::string& stream, Files& files) {
  size_t pos = 0;
  for (;;) {
    const size_t end = stream.find("\r\n\r\n", pos);
    if (end == std::string::npos) return false;
    const std::string head = stream.substr(pos, end + 2 - pos);
    pos = end + 4;
    auto value = [&](const std::string& name) {
      const size_t at = head.find(name);
      if (at == std::string::npos) return std::string();
      const size_t from = at + name.size();
      return head.substr(from, head.find("\r\n", from) - from);
    };
    const std::string type = value("Content-Type: ");
    if (type == "END_OF_TRANSMISSION") return true;
    if (type != "Pos_Files") continue;
    const long length = atol(value("Content-Length: ").c_str());
    if (length <= 0) return false;
    files[value("Content-FileName: ")] = stream.substr(pos, static_cast<size_t>(length));
    pos += static_cast<size_t>(length) + 2;
  }
}

class CgiPosCommitKillTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    disk = root.MakeVolume();
    if (disk.empty()) GTEST_SKIP() << "no second file system for the POS folder";
    StartServer();
    vigiltest::MakeDirs(Pos());
    ASSERT_EQ(0, symlink(Pos().c_str(), (server->CgiBinDir() + "/pos").c_str()));
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
    // The daemon's rule reader looks in "./pos" of its current folder.
    if (getcwd(oldCwd, sizeof(oldCwd)) == nullptr) oldCwd[0] = '\0';
    ASSERT_EQ(0, chdir(disk.c_str()));
  }
  void TearDown() override {
    if (oldCwd[0] && chdir(oldCwd) != 0) ADD_FAILURE() << "cwd not restored";
  }
  std::string Pos(const std::string& name = "") const { return disk + "/pos" + (name.empty() ? "" : "/" + name); }
  std::string Auth() const { return "Authorization=" + Base64(std::string("admin:") + cgitest::kAdminPassword); }

  // Every file of the POS folder and its sub-folders, by relative path.
  Files Folder() {
    Files files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Pos())) {
      if (e.is_directory()) continue;
      files[std::filesystem::relative(e.path(), Pos()).string()] = ReadFile(e.path().string());
    }
    return files;
  }
  void Plant(const Files& files) {
    std::filesystem::remove_all(Pos());
    vigiltest::MakeDirs(Pos());
    for (const auto& f : files) {
      const size_t slash = f.first.rfind('/');
      if (slash != std::string::npos) vigiltest::MakeDirs(Pos(f.first.substr(0, slash)));
      WriteFile(Pos(f.first), f.second);
    }
  }
  static Files InFolder(const std::string& folder, const Files& files) {
    Files out;
    for (const auto& f : files) out[folder + "/" + f.first] = f.second;
    return out;
  }

  // The commit of transaction id, run as the web server starts the CGI and
  // killed once the POS folder has changed killAfter times (never, when
  // negative). The number of changes seen.
  int CommitKilledAfter(const std::string& id, int killAfter) {
    const std::string body = Auth() + "&TransactionID=" + id;
    std::vector<std::string> envText = {"REQUEST_METHOD=POST",
                                        "GATEWAY_INTERFACE=CGI/1.1",
                                        "QUERY_STRING=cmd=pos_commit_setting",
                                        "REMOTE_USER=admin",
                                        "CONTENT_TYPE=application/x-www-form-urlencoded",
                                        "CONTENT_LENGTH=" + std::to_string(body.size())};
    for (const char* name : {"VIGIL_ROOT", "VIGIL_IPC_KEY_BASE", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* v = getenv(name)) envText.push_back(std::string(name) + "=" + v);
    }
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string arg0 = "cgi_main";
    char* argv[] = {&arg0[0], nullptr};
    const std::string cwd = server->CgiBinDir();
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, Pos().c_str(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
      ADD_FAILURE() << "no inotify";
      return 0;
    }
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return 0;
    // The body waits in the pipe, so the CGI never waits for it.
    if (write(in[1], body.data(), body.size()) != static_cast<ssize_t>(body.size())) return 0;
    close(in[1]);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(devnull, 1);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(VIGIL_BINARY, argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    close(devnull);
    int seen = 0;
    bool killed = false;
    int status = 0;
    for (;;) {
      if (!killed && killAfter >= 0 && seen >= killAfter) {
        kill(pid, SIGKILL);
        killed = true;
      }
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        alignas(inotify_event) char buf[8192];
        const ssize_t n = read(watch, buf, sizeof(buf));
        for (ssize_t at = 0; at < n;) {
          const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          if (!killed && killAfter >= 0 && seen >= killAfter) break;
          ++seen;
          // A folder made in the POS folder (the commit's own) is watched too.
          if ((e->mask & IN_CREATE) && (e->mask & IN_ISDIR) && e->len > 0) {
            inotify_add_watch(watch, Pos(e->name).c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE);
          }
        }
        continue;
      }
      if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    close(watch);
    return seen;
  }

  std::string disk;
  char oldCwd[PATH_MAX] = "";
};

TEST_F(CgiPosCommitKillTest, AKilledCommitLeavesOneWholeSet) {
  const char* env = getenv("VIGIL_POS_KILLS");
  const int kills = env && *env ? std::max(1, atoi(env)) : 20;
  const Files older = RuleSet("older", ".bak"), old = RuleSet("old"), fresh = RuleSet("new");
  const Files third = RuleSet("third");
  const Files before = Joined(Joined(old, older), InFolder("7", fresh));
  // How many changes a whole commit makes to the POS folder.
  Plant(before);
  const int whole = CommitKilledAfter("7", -1);
  ASSERT_EQ(Joined(fresh, RuleSet("old", ".bak")), Folder()) << "an uncut commit";
  ASSERT_GT(whole, 0);
  int oldKept = 0, newTaken = 0;
  for (int k = 0; k < kills; ++k) {
    const int at = static_cast<int>(static_cast<long long>(whole) * k / kills);
    SCOPED_TRACE("killed after " + std::to_string(at) + " of " + std::to_string(whole) + " changes");
    Plant(before);
    CommitKilledAfter("7", at);
    // The next to look, the web pages' download or the daemon loading a
    // rule file, finds one set whole.
    const Files leftNew = Joined(fresh, RuleSet("old", ".bak"));
    bool taken;
    if (k % 2 == 0) {
      Files shown;
      ASSERT_TRUE(ClientReads(server->Post("cmd=pos_download_setting", Auth()).body, shown));
      taken = shown == fresh;
      ASSERT_TRUE(taken || shown == old) << shown.size()
                                         << " rule files, first: " << (shown.empty() ? "" : shown.begin()->second);
    } else {
      CTagFilterBase rules;
      rules.BuildFilterRule("R00", "3.3.0", FALSE);
      taken = Folder() == leftNew;
    }
    ASSERT_EQ(taken ? leftNew : before, Folder());
    (taken ? newTaken : oldKept)++;
    // The next commit keeps the set it replaces as the backups.
    vigiltest::MakeDirs(Pos("8"));
    for (const auto& f : InFolder("8", third)) WriteFile(Pos(f.first), f.second);
    const vigiltest::HttpReply r = server->Post("cmd=pos_commit_setting", Auth() + "&TransactionID=8");
    ASSERT_NE(std::string::npos, r.body.find("Commit All Files In Pos Folder Done!!"));
    Files after = Joined(third, RuleSet(taken ? "new" : "old", ".bak"));
    if (!taken) after = Joined(after, InFolder("7", fresh));
    ASSERT_EQ(after, Folder());
  }
  printf("%d kills over %d changes: %d left the old set, %d the new one\n", kills, whole, oldKept, newTaken);
}

}  // namespace poskilltest
