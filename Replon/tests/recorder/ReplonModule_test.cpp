// libreplon.so as a loader sees it: one entry, a control by ProgID. Loaded
// in a test process of its own, before any Qt application exists, as a
// browser would load it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "Replon/control/ReplonDispatch.h"
#include "clientkit/platform/MessageBus.h"
#include "support/QtApp.h"

TEST(ReplonModule, SharedLibraryEntry) {
  // In the test alone: a batched build puts other files after this one.
  using namespace replon;
  if (std::getenv("REPLON_MODULE_CHILD") == nullptr) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("REPLON_MODULE_CHILD", "1", 1);
      execl("/proc/self/exe", "replon_recorder_tests", "--gtest_filter=ReplonModule.SharedLibraryEntry",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return;
  }
  void* lib = dlopen(REPLON_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Create = IScriptControl* (*)(const char*);
  auto create = reinterpret_cast<Create>(dlsym(lib, "ReplonCreateControl"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN6replon9ReplonAppEv"), nullptr) << "nothing else is visible";
  EXPECT_EQ(create("REPLON.ReplonPropPage.1"), nullptr);
  EXPECT_EQ(create(nullptr), nullptr);
  clienttest::EnsureQtApp();
  clientkit::CMessageLoop loop;
  std::unique_ptr<IScriptControl> c(create("REPLON.ReplonCtrl.1"));
  ASSERT_NE(c, nullptr);
  const DispMember check{12, "VC2005Check", MemberKind::kMethod, "L", 'S'};
  CtlValue result;
  std::string error;
  ASSERT_TRUE(c->Invoke(check, false, {CtlValue::Long(0)}, result, error)) << error;
  EXPECT_EQ(result.s, "2005!");
  c.reset();  // the library stays loaded: its threads' code must outlive them
}
