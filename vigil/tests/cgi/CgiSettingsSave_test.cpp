// Saves that cannot happen at once or at all: a settings lock another
// writer holds is waited for as long as a save can take, and a page is told
// "busy" when it stays held; a save that fails is answered as failed, and
// the daemon is not told of a change that was not stored.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/lockfile.h"
#include "cgi/CgiRecordingEnv.h"
#include "cgi/CgiTestEnv.h"
#include "support/FakeDaemon.h"

using cgitest::ErrorPage;
using cgitest::HeaderLines;
using vigiltest::CFakeDaemon;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// These tests make saving settings fail in two ways, by a lock this process holds and by a
// read-only settings folder, and check what the CGI answers. CHeldLock takes the lock that belongs
// to a settings file and either lets it go after a delay or keeps it until destroyed. Tables of
// queries and exact replies cover the pages, and the rows for a lock that stays held run side by
// side in rounds. ReadOnlyRun starts the CGI in a mount namespace of its own where files can be
// written but not replaced. After a refusal or a failed save the file must be unchanged and the
// fake daemon must have received nothing.
class CgiSettingsSaveTest : public cgitest::CgiTest {
 protected:
  std::string Etc(const std::string& name) const { return root.Path("/etc/nvr/" + name); }
  // The CGI with the settings folder read-only but the files named still
  // writable in place: they open for writing, and a save, which replaces
  // the file through a new one beside it, fails.
  std::string ReadOnlyRun(const std::string& query, const std::vector<std::string>& files = {}) {
    const std::string dir = Etc("");
    // Binding the folder onto itself makes it a mount of its own. Only then can the second mount
    // turn just this folder read-only and leave the file system around it as it was.
    std::string script = "mount --bind '" + dir + "' '" + dir + "' && mount -o remount,bind,ro '" + dir + "'";
    // Each file named is bound onto itself and made writable again, on top of the read-only
    // folder. It has to exist beforehand, since a bind mount needs its target. Creating a file
    // beside it still fails.
    for (const std::string& f : files)
      script += " && mount --bind '" + Etc(f) + "' '" + Etc(f) + "' && mount -o remount,bind,rw '" + Etc(f) + "'";
    // sh -c passes the words that follow the script as $0 and $@, so the shell replaces itself
    // with the CGI once the mounts are made. The && chain means that the CGI does not run at all
    // if a mount fails.
    script += " && exec \"$0\" \"$@\"";
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
    // unshare -m gives the child its own mount namespace, so the mounts vanish with it and the
    // test itself can go on writing to the folder.
    return vigiltest::RunCgi(
        VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=" + query, "REMOTE_USER=admin"},
        "", {}, nullptr, {"unshare", "-m", "sh", "-c", script});
  }
};

// The lock held by a live process (this one) for a while, then let go.
class CHeldLock {
 public:
  // Failure to get the lock is only recorded, not reported, so a test has to ask Held() before
  // relying on it.
  explicit CHeldLock(const std::string& file) : m_lock(LockFileNameFor(file)) {
    m_held = lockfile_create(m_lock.c_str(), 0, LOCKFILE_FLAG_PID) == LOCKFILE_OK;
  }
  // The join comes first for two reasons: the thread still uses m_lock, and destroying a joinable
  // std::thread ends the program. With no release planned, the removal here is what frees the
  // lock.
  ~CHeldLock() {
    if (m_releaser.joinable()) m_releaser.join();
    lockfile_remove(m_lock.c_str());
  }
  bool Held() const { return m_held; }
  // Returns at once and lets a thread do the waiting, because the caller is about to block in the
  // CGI run. Call it at most once for each object: assigning to a thread that is still joinable
  // ends the program.
  void ReleaseAfter(int ms) {
    m_releaser = std::thread([this, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      lockfile_remove(m_lock.c_str());
    });
  }

 private:
  std::string m_lock;
  // The result of the constructor only. It stays true after the timed release.
  bool m_held = false;
  std::thread m_releaser;
};

// Saves of a page that meet another writer's lock: the reply once saved,
// and the reply when the lock stays held.
struct LockedSave {
  // The bare name, used both for the path under /etc/nvr and for the name of the lock.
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

// The reply forms of the pages whose failures come with a length line.
std::string LengthedReply(const std::string& sentence, const std::string& message) {
  // The length sent covers the sentence, the message and the closing line feed. For "iobox.ini
  // busy" after the I/O box sentence that is 54 + 14 + 1 = 69 bytes.
  const std::string body = sentence + message + "\n";
  return "Content-type: text/plain\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
         "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n"
         "Pragma: no-cache\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}
// The form belongs to the page and not to the file: iopin_setting_update answers this way even
// when camera.ini is the file that is locked.
std::string BusyIOBoxReply(const std::string& message) {
  return LengthedReply("There are some error when proocessing iobox settings.\n", message);
}
std::string BusySubStreamReply(const std::string& message) {
  return LengthedReply("There are some error when proocessing sub-streaming settings.\n", message);
}
std::string PlainReply(const std::string& line) { return HeaderLines("text/plain") + line; }

// Holds line breaks, brackets and equals signs, so the rows that send it have to pass it through
// FormEncode before it can stand in a query string.
const std::string kHeldSchedule =
    "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>01:00-02:00=A:::0,5,5</Slice>\r\n</DaySchedule>\r\n";

// Every page that gives up on a settings lock another writer keeps, in its
// own reply form. A handler may read other files before the one it is
// refused, or keep one locked while it waits: the rows of one round run
// together holding only the locks of their round, and no row of a round
// needs a file that another row of it keeps.
struct BusyReply {
  // Rounds run one after another from 1 to the highest number found, and the locks of one are gone
  // before the next begins.
  int round;
  const char* file;
  std::string query;
  std::string busy;
};
// The event page shows why rounds are needed. In round 1 it stops at email.ini, so its refusals
// for eventaction.ini and iobox.ini can be seen only in rounds 3 and 4, where email.ini is free.
// In the same way liveserver_xml reaches cmsserver.ini only in round 3, when liveserver.ini is no
// longer held. A new row has to go into a round that holds none of the files its handler needs
// earlier.
const BusyReply kBusyReplies[] = {
    {1, "ddns.ini", "cmd=ddnssetting&ddns_act=update&DDNSServer=DtDNS", PlainReply("request error: ini file busy.\n")},
    {1, "ddns.ini", "cmd=ddnssetting&ddns_act=query", PlainReply("request error: ini file busy.\n")},
    {1, "lenssetting.ini", "cmd=lens_setting_update&ChannelIndex=1&Enable=1&CameraPosition=Wall",
     PlainReply("<html><head><title>Error</title></head><body><H1> Ini file busy!!</H1></body></html>\n")},
    {1, "lenssetting.ini", "cmd=lens_setting",
     HeaderLines("text/html") +
         "<html><head><title>Error</title></head><body><h1>Get IPCam Lens Settings busy</h1></body></html>\n"},
    {1, "email.ini", "cmd=email_xml", ErrorPage("<em>email.ini</em> busy")},
    {1, "email.ini", "cmd=email_update&UpdateSection=SMTP&Address=new.test", ErrorPage("<em>email.ini</em> busy")},
    {1, "email.ini", "cmd=event", ErrorPage("<em>email.ini</em> busy")},
    {1, "recordingmode.ini", "cmd=recordingmode_xml", ErrorPage("<em>recordingmode.ini</em> busy")},
    {1, "recordingmode.ini", "cmd=recordingmode_update&Mode=Always", ErrorPage("<em>recordingmode.ini</em> busy")},
    {1, "recordingmode.ini", "cmd=manual_recording", ErrorPage("<em>recordingmode.ini</em> busy")},
    {1, "recordingmode.ini", "cmd=manual_recording_update&enableManual=1",
     ErrorPage("<em>recordingmode.ini</em> busy")},
    {1, "recordingmode.ini", "cmd=start_always", PlainReply("busy\n")},
    {1, "liveserver.ini", "cmd=liveserver_xml", ErrorPage("<em>liveserver.ini</em> busy")},
    {1, "liveserver.ini", "cmd=liveserver_update&LivePort=5150", ErrorPage("<em>liveserver.ini</em> busy")},
    {1, "cmsserver.ini", "cmd=cmsserver_xml", ErrorPage("<em>cmsserver.ini</em> busy")},
    {1, "cmsserver.ini", "cmd=cmsserver_update&CMSEnable=1", ErrorPage("<em>cmsserver.ini</em> busy")},
    {1, "autoarchive.ini", "cmd=autoarchive", PlainReply("autoarchive.ini busy\r\n")},
    {1, "autoarchive.ini", "cmd=archiveserver", PlainReply("autoarchive.ini busy\r\n")},
    {1, "autoarchive.ini", "cmd=autoarchive_update&sectionCount=1&section1=autoarchive",
     PlainReply("autoarchive.ini busy\r\n")},
    {1, "iobox.ini", "cmd=iobox_setting", BusyIOBoxReply("iobox.ini busy")},
    {1, "iobox.ini", "cmd=iobox_setting_update&clearalliobox=1", BusyIOBoxReply("iobox.ini busy")},
    {1, "iobox.ini", "cmd=iopin_setting", BusyIOBoxReply("iobox.ini busy")},
    {1, "dualstreaming.ini", "cmd=substreaming_setting", BusySubStreamReply("dualstreaming.ini busy")},
    {1, "dualstreaming.ini", "cmd=substreaming_update&channel=1&enable=1",
     BusySubStreamReply("dualstreaming.ini busy")},
    {2, "camera.ini", "cmd=modify", ErrorPage("<em>camera.ini</em> busy")},
    {2, "camera.ini", "cmd=rec_setting", ErrorPage("<em>camera.ini</em> busy")},
    {2, "camera.ini", "cmd=motion_restriction", ErrorPage("<em>camera.ini</em> busy")},
    {2, "camera.ini", "cmd=update_new&ChannelIndex=1&Brand=5&ModelName=TC-131&HostIP=127.0.0.2&Port=80&Protocol=1",
     ErrorPage("<em>camera.ini</em> busy")},
    {2, "camera.ini", "cmd=iopin_setting_update&DeviceCount=0", BusyIOBoxReply("camera.ini busy")},
    {2, "camera.ini", "cmd=ptzsetting&ChannelIndex=1", PlainReply("camera.ini busy\n")},
    {2, "camera.ini", "cmd=status&mode=1", ErrorPage("<em>camera.ini</em> busy")},
    {2, "camera.ini", "cmd=videoparam&ChannelIndex=1", ErrorPage("<em>camera.ini</em> busy")},
    {2, "camera.ini", "cmd=videoparam_update&ChannelIndex=1", ErrorPage("<em>camera.ini</em> busy")},
    {2, "camera.ini", "cmd=schedule", ErrorPage("<em>camera.ini</em> busy")},
    {3, "eventaction.ini", "cmd=event", ErrorPage("<em>eventaction.ini</em> busy")},
    {3, "eventaction.ini", "cmd=event_update&submitData0=%5BKept%5D", PlainReply("eventaction.ini busy\n")},
    {3, "schedule.ini", "cmd=schedule_update&schedule_data=" + cgitest::FormEncode(kHeldSchedule),
     ErrorPage("<em>schedule.ini</em> busy")},
    {3, "schedule.ini",
     "cmd=recordingmode_schedule_update&Mode=Schedule&schedule_data=" + cgitest::FormEncode(kHeldSchedule),
     ErrorPage("<em>schedule.ini</em> busy")},
    {3, "cmsserver.ini", "cmd=liveserver_xml", ErrorPage("<em>cmsserver.ini</em> busy")},
    {4, "iobox.ini", "cmd=event", ErrorPage("<em>iobox.ini</em> busy")},
    {4, "cmsserver.ini", "cmd=liveserver_update&UpdateCMS=1&CMSEnable=1", ErrorPage("<em>cmsserver.ini</em> busy")},
};

TEST_F(CgiSettingsSaveTest, ALockHeldForASecondIsWaitedFor) {
  for (const LockedSave& c : kLockedSaves) {
    WriteFile(Etc(c.file), "");
    CFakeDaemon daemon;
    CHeldLock lock(c.file);
    ASSERT_TRUE(lock.Held());
    // The release is timed before the request starts, as Direct does not return until the CGI is
    // done. The saved reply then shows that the handler kept trying for the rest of that second.
    lock.ReleaseAfter(1000);
    EXPECT_EQ(c.saved, Direct(c.query)) << c.file;
  }
  // The file was emptied before the request, so this exact text, blanks included, is the work of
  // the delayed save alone.
  EXPECT_EQ(" [DDNSSettings]\n DDNSServer=DtDNS\n", ReadFile(Etc("ddns.ini")));
}

TEST_F(CgiSettingsSaveTest, ALockThatStaysHeldIsBusy) {
  // Every file gets the same text, which lets one comparison serve all rows. It has none of the
  // settings the queries send, so any save would alter it.
  const std::string kept = "[Kept]\nA=1\n";
  for (const BusyReply& c : kBusyReplies) WriteFile(Etc(c.file), kept);
  CFakeDaemon daemon;
  // Written once, before the threads start, since all the CGI runs of a round share this root.
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  int rounds = 0;
  for (const BusyReply& c : kBusyReplies) rounds = std::max(rounds, c.round);
  for (int round = 1; round <= rounds; ++round) {
    // Belongs to the round: its end destroys the locks, which frees the files for rows of later
    // rounds that have to read past them.
    std::vector<std::unique_ptr<CHeldLock>> locks;
    std::vector<const BusyReply*> rows;
    for (const BusyReply& c : kBusyReplies) {
      if (c.round != round) continue;
      rows.push_back(&c);
      bool held = false;
      // Several rows may wait on the same file, but it can be locked only once. The current row is
      // already in the list, hence the comparison with &c. The two ddns.ini rows, for example,
      // share the lock taken for the first.
      for (const BusyReply* r : rows) held = held || (r != &c && std::string(r->file) == c.file);
      if (held) continue;
      locks.emplace_back(new CHeldLock(c.file));
      ASSERT_TRUE(locks.back()->Held()) << c.file;
    }
    // Each row waits out the whole lock wait: they wait side by side.
    std::vector<std::string> replies(rows.size());
    // Sized before any thread starts and never resized, so each thread can write to its own slot
    // without a mutex.
    std::vector<std::chrono::steady_clock::duration> waited(rows.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < rows.size(); ++i)
      runs.emplace_back([&, i] {
        // The index is captured by value, because the loop moves on while the thread runs. The
        // rest is captured by reference, which holds only because all threads are joined within
        // the round.
        const auto start = std::chrono::steady_clock::now();
        replies[i] = vigiltest::RunCgi(VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1",
                                                      "QUERY_STRING=" + rows[i]->query, "REMOTE_USER=admin"});
        waited[i] = std::chrono::steady_clock::now() - start;
      });
    // Replies and times may be read only after every thread has ended. The checks then run on the
    // test's own thread, where SCOPED_TRACE can name the query.
    for (std::thread& t : runs) t.join();
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i]->query);
      EXPECT_EQ(rows[i]->busy, replies[i]);
      EXPECT_GE(waited[i], std::chrono::seconds(2));  // a few seconds, not 100 ms
      // The upper bound catches a handler that never gives up. It is generous because round 1
      // starts about two dozen CGI processes at once.
      EXPECT_LT(waited[i], std::chrono::seconds(20));
      EXPECT_EQ(kept, ReadFile(Etc(rows[i]->file)));
    }
  }
  // The server settings that waited on "cmsserver.ini" were not stored either.
  EXPECT_EQ(kept, ReadFile(Etc("liveserver.ini")));
  // A command sent in error may arrive after the reply, so it gets a moment to do so. One fake
  // daemon serves all rounds, so a command from any row would show up here.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(daemon.Commands().empty());
}

TEST_F(CgiSettingsSaveTest, AFailedSaveIsAnsweredAsFailed) {
  // A trial run with a harmless query. If the system does not allow the namespace or the mounts,
  // the CGI never starts and its output lacks this name, and the test is skipped rather than
  // failed.
  if (!vigiltest::HaveTool("unshare") || ReadOnlyRun("cmd=testcgi").find("NUM_OF_IPCAM") == std::string::npos)
    GTEST_SKIP() << "no mount namespace for a read-only settings folder";
  const std::string camera = "[Camera02]\nHostIP=127.0.0.1\nBrand=5\nModelName=TC-131\n";
  struct Case {
    const char* what;
    // Used three times: written before the run, made writable inside the read-only folder, and
    // compared afterwards. The I/O pin row lists iobox.ini too, so that file must also come
    // through unchanged.
    std::vector<std::pair<const char*, std::string>> files;
    std::string query;
    std::string failed;  // what the reply says
    // Searched for in the whole output, headers included, and with regard to case: the sub-stream
    // row uses "ok", other rows "OK". Pick a text that occurs in neither the headers nor the
    // failure message.
    std::string ok;      // what it must not say
  } cases[] = {
      {"mail",
       {{"email.ini", "[SMTP]\nAddress=old.test\n"}},
       "cmd=email_update&UpdateSection=SMTP&Address=new.test",
       "Can't save <em>email.ini</em>",
       "smtp.html"},
      {"lens",
       {{"lenssetting.ini", "[Camera02]\nEnable=0\n"}},
       "cmd=lens_setting_update&ChannelIndex=1&Enable=1&CameraPosition=Wall",
       "Ini file Save Fail!!",
       "OK"},
      {"I/O boxes",
       {{"iobox.ini", "[INFORMATION]\nIOBOXCount=0\n"}},
       "cmd=iobox_setting_update&clearalliobox=1",
       "save iobox.ini failed",
       "OK"},
      {"I/O pins",
       {{"camera.ini", camera}, {"iobox.ini", "[INFORMATION]\nIOBOXCount=0\n"}},
       "cmd=iopin_setting_update&DeviceCount=0",
       "save camera.ini failed",
       "OK"},
      {"sub-stream",
       {{"dualstreaming.ini", "[Camera02]\nEnable=0\n"}},
       "cmd=substreaming_update&channel=1&enable=1",
       "save dualstreaming.ini failed",
       "ok"},
      {"camera change",
       {{"camera.ini", camera}},
       "cmd=update_new&ChannelIndex=1&Brand=5&ModelName=TC-131&HostIP=127.0.0.2&Port=80&Protocol=1&xml=1",
       "Can't save <em>camera.ini</em>",
       "<IPCamera"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before ReadOnlyRun, which can bind only files that exist.
    for (const auto& f : c.files) WriteFile(Etc(f.first), f.second);
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    std::vector<std::string> names;
    for (const auto& f : c.files) names.push_back(f.first);
    const std::string out = ReadOnlyRun(c.query, names);
    EXPECT_NE(std::string::npos, out.find(c.failed)) << out;
    EXPECT_EQ(std::string::npos, out.find(c.ok)) << out;
    // The files could be opened for writing, so this also rules out a save that emptied or partly
    // overwrote one before it failed.
    for (const auto& f : c.files) EXPECT_EQ(f.second, ReadFile(Etc(f.first)));
    // Leaves time for a late command, as a daemon told now would load settings that were never
    // stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(daemon.Commands().empty());
  }
}

}  // namespace
