/*
 * Tests the lock files that guard settings files, both directly through the lockfile calls and
 * through CIniFile, which takes the lock when it opens. A lock names its owner's process id;
 * whether it still holds depends on that process being alive, on the lock's age when it names no
 * owner, and on the account owning the file. Child processes play live, killed and competing
 * owners, and a manual clock replaces long waits. Several tests end by listing the lock folder,
 * because a leftover file there would be a fault of its own.
 */
#include "base/lockfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/IniFile.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::FileExists;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

// With both flags set the lock holds the process's own id and not the parent's, as the first case
// of the first test shows.
constexpr int kIniFlags = LOCKFILE_FLAG_PID | LOCKFILE_FLAG_PPID;

// Sorted, since a directory is listed in no fixed order and the results are compared as whole
// vectors.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A process id that was just in use and no longer is.
pid_t DeadPid() {
  // The child exits at once and waitpid reaps it. Until it is reaped, its id would still belong to
  // a zombie process and look alive.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A child that holds the settings file's lock through a writer until killed.
pid_t ChildHoldingWriter(const std::string& ini) {
  // The child reports through this pipe after its attempt to open the writer, so the parent does
  // not go on before the lock is really held.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    CIniFile writer(ini.c_str(), INI_MODE_RW);
    char ok = writer.IsOpened() ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    // Never leaves this scope, so the writer's destructor does not run and a SIGKILL leaves the
    // lock file behind.
    for (;;) pause();
  }
  // The parent must drop its own write end; otherwise the read below would wait for ever if the
  // child died without writing.
  close(ready[1]);
  char ok = 0;
  if (read(ready[0], &ok, 1) != 1 || ok != 'y') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  close(ready[0]);
  return pid;
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(LockFile, HoldsOwnerAndLeavesNoTemporaryFile) {
  CTestRoot root;
  std::string lock = LockFileNameFor("schedule.ini");
  EXPECT_EQ(lock, root.Path("/var/run/nvr_lock/schedule.ini.lck"));

  struct Case {
    int flags;
    std::string content;
  };
  // With no flags the content is the character 0 and a zero byte, without a newline, so that
  // string is built with an explicit length of 2.
  const Case cases[] = {
      {kIniFlags, std::to_string(getpid()) + "\n"},
      {LOCKFILE_FLAG_PID, std::to_string(getpid()) + "\n"},
      {LOCKFILE_FLAG_PPID, std::to_string(getppid()) + "\n"},
      {0, std::string("0\0", 2)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(lockfile_create(lock.c_str(), 0, c.flags), LOCKFILE_OK) << c.flags;
    EXPECT_EQ(ReadFile(lock), c.content) << c.flags;
    EXPECT_EQ(Listing(root.Path("/var/run/nvr_lock")), std::vector<std::string>{"schedule.ini.lck"});
    EXPECT_EQ(lockfile_check(lock.c_str(), c.flags), 0);
    EXPECT_EQ(lockfile_touch(lock.c_str()), 0);
    EXPECT_EQ(lockfile_remove(lock.c_str()), 0);
  }
  // Removing a lock that is not there counts as success, while checking or touching it fails.
  EXPECT_EQ(lockfile_remove(lock.c_str()), 0);
  EXPECT_EQ(lockfile_check(lock.c_str(), kIniFlags), -1);
  EXPECT_EQ(lockfile_touch(lock.c_str()), -1);
}

TEST(LockFile, OverLongNamesAreRefusedAndWriteNothing) {
  CTestRoot root;
  std::string folder = root.Path("/var/run/nvr_lock/");
  // The subtraction in the next statement is unsigned and would wrap to a huge length if the
  // folder alone were longer than 96.
  ASSERT_LT(folder.size(), 90u);
  // Pads the path to exactly 96 characters, the longest accepted; one more n gives 97 and
  // ENAMETOOLONG.
  std::string longest = folder + std::string(96 - folder.size(), 'n');
  ASSERT_EQ(longest.size(), 96u);
  EXPECT_EQ(lockfile_create(longest.c_str(), 0, kIniFlags), LOCKFILE_OK);
  EXPECT_EQ(lockfile_remove(longest.c_str()), 0);

  errno = 0;
  EXPECT_EQ(lockfile_create((longest + "n").c_str(), 0, kIniFlags), LOCKFILE_ERR_OTHER);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(lockfile_create(nullptr, 0, kIniFlags), LOCKFILE_ERR_OTHER);

  // A settings file whose lock name would be too long stays closed.
  std::string ini = root.Path("/etc/nvr/") + std::string(100, 'c') + ".ini";
  ASSERT_TRUE(WriteFile(ini, " [A]\n x=1\n"));
  {
    CIniFile writer(ini.c_str(), INI_MODE_RW);
    EXPECT_FALSE(writer.IsOpened());
    EXPECT_FALSE(writer.SetValue("x", "2", "A"));
    EXPECT_FALSE(writer.FlushToFile());
  }
  EXPECT_TRUE(Listing(root.Path("/var/run/nvr_lock")).empty());
  EXPECT_EQ(ReadFile(ini), " [A]\n x=1\n");
  // A reader is refused for its own path here, so the length limit is not only a matter for
  // writers.
  std::string tooLong(600, 'p');
  CIniFile huge(tooLong.c_str(), INI_MODE_RO);
  EXPECT_FALSE(huge.IsOpened());
}

TEST(LockFile, ReaderMeetingAHeldLockGivesUpAfterTenAttempts) {
  CTestRoot root;
  std::string ini = root.Path("/etc/nvr/camera.ini");
  ASSERT_TRUE(WriteFile(ini, " [A]\n x=1\n"));
  CIniFile writer(ini.c_str(), INI_MODE_RW);
  ASSERT_TRUE(writer.IsOpened());

  auto start = std::chrono::steady_clock::now();
  CIniFile reader(ini.c_str(), INI_MODE_RO);
  int64_t waited = ElapsedMs(start);
  EXPECT_FALSE(reader.IsOpened());
  // A reader that could not open hands back the caller's default and not the 1 in the file.
  EXPECT_EQ(reader.GetIntValue("x", "A", 7), 7);
  // The lower bound proves that there were pauses between the attempts, the upper one that the
  // reader does give up.
  EXPECT_GE(waited, 85);
  EXPECT_LT(waited, 2000);

  errno = 0;
  EXPECT_EQ(lockfile_create(LockFileNameFor("camera.ini").c_str(), 1, kIniFlags), LOCKFILE_ERR_BUSY);
  EXPECT_EQ(errno, EAGAIN);

  ASSERT_TRUE(writer.SetValue("x", "2", "A"));
  // Flushing also releases the lock: the writer object is still in scope, yet the next reader
  // opens and the lock folder is empty.
  ASSERT_TRUE(writer.FlushToFile());
  CIniFile after(ini.c_str(), INI_MODE_RO);
  EXPECT_EQ(after.GetValue("x", "A"), "2");
  EXPECT_EQ(Listing(root.Path("/var/run/nvr_lock")), std::vector<std::string>{});
}

TEST(LockFile, LiveOwnerIsNeverTakenOverDeadOwnerAtOnce) {
  CTestRoot root;
  std::string ini = root.Path("/etc/nvr/camera.ini");
  std::string lock = LockFileNameFor("camera.ini");
  ASSERT_TRUE(WriteFile(ini, " [A]\n x=1\n"));
  pid_t holder = ChildHoldingWriter(ini);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(ReadFile(lock), std::to_string(holder) + "\n");

  // However old the lock looks, a living owner keeps it.
  struct timespec old[2] = {{time(nullptr) - 100000, 0}, {time(nullptr) - 100000, 0}};
  // The file's time goes back 100000 seconds and the clock below goes forward by as many, so the
  // lock seems 200000 seconds old, far beyond the limit for ownerless locks.
  ASSERT_EQ(utimensat(AT_FDCWD, lock.c_str(), old, 0), 0);
  {
    CQvManualClock clock(1000, (static_cast<int64_t>(time(nullptr)) + 100000) * 1000000000LL);
    CQvClockOverride use(&clock);
    EXPECT_EQ(lockfile_check(lock.c_str(), kIniFlags), 0);
    CIniFile writer(ini.c_str(), INI_MODE_RW);
    EXPECT_FALSE(writer.IsOpened());
  }

  kill(holder, SIGKILL);
  // The killed child must be reaped before the check, as its id exists until then.
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(lockfile_check(lock.c_str(), kIniFlags), -1);
  auto start = std::chrono::steady_clock::now();
  CIniFile writer(ini.c_str(), INI_MODE_RW);
  EXPECT_TRUE(writer.IsOpened());
  // No waiting out a dead owner's lock (the age rule would take minutes);
  // the bound leaves room for a loaded machine.
  EXPECT_LT(ElapsedMs(start), 1000);
  // The new writer has put its own id in place of the dead one.
  EXPECT_EQ(ReadFile(lock), std::to_string(getpid()) + "\n");
}

TEST(LockFile, OwnerlessLockExpiresAfterFiveMinutes) {
  CTestRoot root;
  std::string lock = LockFileNameFor("ddns.ini");
  // None of these names a process: text, nothing, a negative number and zero. Such locks can be
  // judged by their age alone.
  for (const char* content : {"garbage\n", "", "-1\n", "0\n"}) {
    ASSERT_TRUE(WriteFile(lock, content));
    int64_t now = static_cast<int64_t>(time(nullptr));
    // The file may have been written just before the second in now began, so its age here is 298
    // or 299 seconds, still below the limit. The later step to two seconds past the limit keeps
    // the same distance on the other side.
    CQvManualClock clock(1000, (now + 298) * 1000000000LL);
    CQvClockOverride use(&clock);
    EXPECT_EQ(lockfile_check(lock.c_str(), kIniFlags), 0) << content;
    EXPECT_EQ(lockfile_create(lock.c_str(), 0, kIniFlags), LOCKFILE_ERR_BUSY) << content;
    clock.SetWallSeconds(now + LOCKFILE_OWNERLESS_MAX_AGE_S + 2);
    EXPECT_EQ(lockfile_check(lock.c_str(), kIniFlags), -1) << content;
    EXPECT_EQ(lockfile_create(lock.c_str(), 0, kIniFlags), LOCKFILE_OK) << content;
    EXPECT_EQ(lockfile_remove(lock.c_str()), 0);
  }
}

TEST(LockFile, ConcurrentWritersInSeveralProcessesLoseNoUpdate) {
  CTestRoot root;
  std::string ini = root.Path("/etc/nvr/counter.ini");
  ASSERT_TRUE(WriteFile(ini, " [Count]\n n=0\n"));
  // Start from a lock left by a dead process, so that several writers race to
  // take it over at once.
  ASSERT_TRUE(WriteFile(LockFileNameFor("counter.ini"), std::to_string(DeadPid()) + "\n"));

  constexpr int kProcesses = 4;
  constexpr int kIncrements = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; p++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child works in a copy of the test process. It must leave through _exit, or it would go
    // on running the test and remove the shared folder when its copy of root is destroyed.
    if (pid == 0) {
      int done = 0;
      while (done < kIncrements) {
        CIniFile writer(ini.c_str(), INI_MODE_RW);
        if (!writer.IsOpened()) continue;  // busy for ten attempts: try again
        // If the value could not be read, this default would spoil the final total by about a
        // million, so such a failure cannot go unnoticed.
        int n = writer.GetIntValue("n", "Count", -1000000);
        if (!writer.SetValue("n", n + 1, "Count") || !writer.FlushToFile()) _exit(2);
        done++;
        // The flush has released the lock, so this process can read back. Its own increment is
        // already in the file, hence a value below 1 means damaged contents; a busy lock just
        // skips the check.
        CIniFile reader(ini.c_str(), INI_MODE_RO);
        if (reader.IsOpened() && reader.GetIntValue("n", "Count", -1) < 1) _exit(3);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The printed status tells the causes apart: exit code 2 is a failed update, 3 a bad read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  CIniFile reader(ini.c_str(), INI_MODE_RO);
  // 4 processes times 25 increments make 100; two writers reading the same n would leave less.
  EXPECT_EQ(reader.GetIntValue("n", "Count", -1), kProcesses * kIncrements);
  EXPECT_EQ(Listing(root.Path("/var/run/nvr_lock")), std::vector<std::string>{});
  // Nothing but the settings file may remain here, so temporary files must be gone too.
  EXPECT_EQ(Listing(root.Path("/etc/nvr")), std::vector<std::string>{"counter.ini"});
}

// All threads share one process id, so the id in the lock cannot tell them apart; a lock with the
// caller's own id must still count as held.
TEST(LockFile, ThreadsOfOneProcessWaitForEachOther) {
  CTestRoot root;
  std::string ini = root.Path("/etc/nvr/counter.ini");
  ASSERT_TRUE(WriteFile(ini, " [Count]\n n=0\n"));
  constexpr int kThreads = 4;
  constexpr int kIncrements = 25;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the vector needs no mutex; it is read after the
  // joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&ini, &failures, t] {
      for (int done = 0; done < kIncrements;) {
        CIniFile writer(ini.c_str(), INI_MODE_RW);
        if (!writer.IsOpened()) continue;
        int n = writer.GetIntValue("n", "Count", -1000000);
        if (!writer.SetValue("n", n + 1, "Count") || !writer.FlushToFile()) failures[t]++;
        done++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  CIniFile reader(ini.c_str(), INI_MODE_RO);
  EXPECT_EQ(reader.GetIntValue("n", "Count", -1), kThreads * kIncrements);
  EXPECT_EQ(Listing(root.Path("/var/run/nvr_lock")), std::vector<std::string>{});
}

// A lock planted by another local account, naming a live process, must not
// lock the settings away; locks of root, of this account and of the web
// server's group are honoured. The folder is closed to other accounts.
TEST(LockFile, LocksOfOtherAccountsAreStaleAndTheFolderIsClosed) {
  CTestRoot root;
  const gid_t web = 33;
  // Comes before the lock name is asked for, because the lock folder is expected below to carry
  // the same group. Changing owners like this needs root rights.
  ASSERT_EQ(chown(root.Path("/etc/nvr").c_str(), 0, web), 0);
  std::string ini = root.Path("/etc/nvr/camera.ini");
  ASSERT_TRUE(WriteFile(ini, " [A]\n x=1\n"));
  std::string lock = LockFileNameFor("camera.ini");
  EXPECT_EQ(lock, root.Path("/var/run/nvr_lock/camera.ini.lck"));
  struct stat dir;
  ASSERT_EQ(stat(root.Path("/var/run/nvr_lock").c_str(), &dir), 0);
  // The wide mask also covers the setuid, setgid and sticky bits, so the mode must be exactly
  // 0770.
  EXPECT_EQ(dir.st_mode & 07777, 0770u);
  EXPECT_EQ(dir.st_uid, 0u);
  EXPECT_EQ(dir.st_gid, web);

  // Owner or group is enough: {1234, web} is honoured for its group alone, while the same user
  // with group 5678 is not.
  const struct {
    uid_t uid;
    gid_t gid;
    bool honoured;
  } cases[] = {{65534, 65534, false}, {1234, 5678, false}, {0, 0, true}, {1234, web, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.uid) + ":" + std::to_string(c.gid));
    // As process 1 is alive, only the account that owns the file can make this lock stale.
    ASSERT_TRUE(WriteFile(lock, "1\n"));  // init lives for ever
    ASSERT_EQ(chown(lock.c_str(), c.uid, c.gid), 0);
    EXPECT_EQ(lockfile_check(lock.c_str(), kIniFlags), c.honoured ? 0 : -1);
    CIniFile reader(ini.c_str(), INI_MODE_RO);
    // A stale lock is passed over and the file can be read; an honoured one keeps the reader out.
    EXPECT_EQ(reader.IsOpened(), !c.honoured);
    if (!c.honoured) {
      EXPECT_EQ(reader.GetIntValue("x", "A", 0), 1);
    }
    EXPECT_EQ(lockfile_remove(lock.c_str()), 0);
  }
}

}  // namespace
