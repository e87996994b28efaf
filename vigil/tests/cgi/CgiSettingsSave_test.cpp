// Saves that cannot happen at once or at all: a settings lock another
// writer holds is waited for as long as a save can take, and a page is told
// "busy" when it stays held; a save that fails is answered as failed, and
// the daemon is not told of a change that was not stored.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/lockfile.h"
#include "cgi/CgiTestEnv.h"
#include "support/FakeDaemon.h"

using cgitest::HeaderLines;
using vigiltest::CFakeDaemon;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

class CgiSettingsSaveTest : public cgitest::CgiTest {
 protected:
  std::string Etc(const std::string& name) const { return root.Path("/etc/nvr/" + name); }
  // The CGI with the settings folder read-only but the files named still
  // writable in place: they open for writing, and a save, which replaces
  // the file through a new one beside it, fails.
  std::string ReadOnlyRun(const std::string& query, const std::vector<std::string>& files = {}) {
    const std::string dir = Etc("");
    std::string script = "mount --bind '" + dir + "' '" + dir + "' && mount -o remount,bind,ro '" + dir + "'";
    for (const std::string& f : files)
      script += " && mount --bind '" + Etc(f) + "' '" + Etc(f) + "' && mount -o remount,bind,rw '" + Etc(f) + "'";
    script += " && exec \"$0\" \"$@\"";
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
    return vigiltest::RunCgi(VIGIL_BINARY,
                             {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=" + query,
                              "REMOTE_USER=admin"},
                             "", {}, nullptr, {"unshare", "-m", "sh", "-c", script});
  }
};

// The lock held by a live process (this one) for a while, then let go.
class CHeldLock {
 public:
  explicit CHeldLock(const std::string& file) : m_lock(LockFileNameFor(file)) {
    m_held = lockfile_create(m_lock.c_str(), 0, LOCKFILE_FLAG_PID) == LOCKFILE_OK;
  }
  ~CHeldLock() {
    if (m_releaser.joinable()) m_releaser.join();
    lockfile_remove(m_lock.c_str());
  }
  bool Held() const { return m_held; }
  void ReleaseAfter(int ms) {
    m_releaser = std::thread([this, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      lockfile_remove(m_lock.c_str());
    });
  }

 private:
  std::string m_lock;
  bool m_held = false;
  std::thread m_releaser;
};

// Saves of a page that meet another writer's lock: the reply once saved,
// and the reply when the lock stays held.
struct LockedSave {
  const char* file;
  std::string query;
  std::string saved;
  std::string busy;
};
const LockedSave kLockedSaves[] = {
    {"ddns.ini", "cmd=ddnssetting&ddns_act=update&DDNSServer=DtDNS",
     HeaderLines("text/plain") + "ddns setting update ok.\n",
     HeaderLines("text/plain") + "request error: ini file busy.\n"},
    {"lenssetting.ini", "cmd=lens_setting_update&ChannelIndex=1&Enable=1&CameraPosition=Wall",
     HeaderLines("text/plain") + "Lens Update OK\n",
     HeaderLines("text/plain") +
         "<html><head><title>Error</title></head><body><H1> Ini file busy!!</H1></body></html>\n"},
};

TEST_F(CgiSettingsSaveTest, ALockHeldForASecondIsWaitedFor) {
  for (const LockedSave& c : kLockedSaves) {
    WriteFile(Etc(c.file), "");
    CFakeDaemon daemon;
    CHeldLock lock(c.file);
    ASSERT_TRUE(lock.Held());
    lock.ReleaseAfter(1000);
    EXPECT_EQ(c.saved, Direct(c.query)) << c.file;
  }
  EXPECT_EQ(" [DDNSSettings]\n DDNSServer=DtDNS\n", ReadFile(Etc("ddns.ini")));
}

TEST_F(CgiSettingsSaveTest, ALockThatStaysHeldIsBusy) {
  for (const LockedSave& c : kLockedSaves) {
    WriteFile(Etc(c.file), "[Kept]\nA=1\n");
    CHeldLock lock(c.file);
    ASSERT_TRUE(lock.Held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.busy, Direct(c.query)) << c.file;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(2)) << c.file;  // a few seconds, not 100 ms
    EXPECT_LT(waited, std::chrono::seconds(15)) << c.file;
    EXPECT_EQ("[Kept]\nA=1\n", ReadFile(Etc(c.file)));
  }
}

TEST_F(CgiSettingsSaveTest, AFailedSaveIsAnsweredAsFailed) {
  if (!vigiltest::HaveTool("unshare") || ReadOnlyRun("cmd=testcgi").find("NUM_OF_IPCAM") == std::string::npos)
    GTEST_SKIP() << "no mount namespace for a read-only settings folder";
  const std::string camera = "[Camera02]\nHostIP=127.0.0.1\nBrand=5\nModelName=TC-131\n";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    std::string query;
    std::string failed;  // what the reply says
    std::string ok;      // what it must not say
  } cases[] = {
      {"mail", {{"email.ini", "[SMTP]\nAddress=old.test\n"}}, "cmd=email_update&UpdateSection=SMTP&Address=new.test",
       "Can't save <em>email.ini</em>", "smtp.html"},
      {"lens", {{"lenssetting.ini", "[Camera02]\nEnable=0\n"}},
       "cmd=lens_setting_update&ChannelIndex=1&Enable=1&CameraPosition=Wall", "Ini file Save Fail!!", "OK"},
      {"I/O boxes", {{"iobox.ini", "[INFORMATION]\nIOBOXCount=0\n"}}, "cmd=iobox_setting_update&clearalliobox=1",
       "save iobox.ini failed", "OK"},
      {"I/O pins", {{"camera.ini", camera}, {"iobox.ini", "[INFORMATION]\nIOBOXCount=0\n"}},
       "cmd=iopin_setting_update&DeviceCount=0", "save camera.ini failed", "OK"},
      {"sub-stream", {{"dualstreaming.ini", "[Camera02]\nEnable=0\n"}}, "cmd=substreaming_update&channel=1&enable=1",
       "save dualstreaming.ini failed", "ok"},
      {"camera change", {{"camera.ini", camera}},
       "cmd=update_new&ChannelIndex=1&Brand=5&ModelName=TC-131&HostIP=127.0.0.2&Port=80&Protocol=1&xml=1",
       "Can't save <em>camera.ini</em>", "<IPCamera"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& f : c.files) WriteFile(Etc(f.first), f.second);
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    std::vector<std::string> names;
    for (const auto& f : c.files) names.push_back(f.first);
    const std::string out = ReadOnlyRun(c.query, names);
    EXPECT_NE(std::string::npos, out.find(c.failed)) << out;
    EXPECT_EQ(std::string::npos, out.find(c.ok)) << out;
    for (const auto& f : c.files) EXPECT_EQ(f.second, ReadFile(Etc(f.first)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(daemon.Commands().empty());
  }
}

}  // namespace
