#include "services/DDNSWorker.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/Signals_linux.h"
#include "base/utils.h"

namespace {

// Written by the SIGINT handler.
std::atomic<bool> bRunning{false};
// No settings loaded yet.
bool sm_bFisrtCheck = true;

constexpr DWORD kTurnMs = 1000;

#ifdef VIGIL_TEST_HOOKS

// A wall clock that runs 60000 / minuteMs times faster than the system's
// from the moment it is made; the monotonic clock stays real.
class CFastWallClock : public IQvClock {
 public:
  CFastWallClock(IQvClock* base, long minuteMs)
      : m_base(base), m_startNs(base->WallNs()), m_factor(60000.0L / static_cast<long double>(minuteMs)) {}
  uint64_t MonotonicMs() override { return m_base->MonotonicMs(); }
  int64_t WallNs() override {
    return m_startNs + static_cast<int64_t>(static_cast<long double>(m_base->WallNs() - m_startNs) * m_factor);
  }

 private:
  IQvClock* m_base;
  int64_t m_startNs;
  long double m_factor;
};

// A positive number from the environment; 0 when unset or not one.
long PositiveSetting(const char* name) {
  const char* text = getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  return *end == '\0' && value > 0 ? value : 0;
}

DWORD InstallTestSettings() {
  if (const long minuteMs = PositiveSetting("VIGIL_TEST_DDNS_MINUTE_MS")) {
    // Lives as long as the process.
    static CFastWallClock clock(&QvClock(), minuteMs);
    QvSetClock(&clock);
  }
  const long turnMs = PositiveSetting("VIGIL_TEST_DDNS_TURN_MS");
  return turnMs > 0 ? static_cast<DWORD>(turnMs) : kTurnMs;
}

#else

DWORD InstallTestSettings() { return kTurnMs; }

#endif

// SIGINT: the loop ends at its next test.
void quit_prog(int) { bRunning = false; }

// SIGPIPE: a write to a connection the peer closed fails instead of ending
// the process.
void pipe_prog(int) {}

}  // namespace

int check_ddns(CDDNSUpdater* updater) {
  if (updater == nullptr) return -1;
  // The flag goes before the settings are read, whatever the outcome: a
  // flag dropped while they are read asks for another load.
  const bool flagged = QvTakeFlagFile(QvRootPath("/tmp/ddns_ini_updated").c_str());
  if ((flagged || sm_bFisrtCheck) && updater->LoadSettings()) sm_bFisrtCheck = false;
  return static_cast<int>(updater->Update());
}

int keep_alive() {
  // The folder is world-writable: the file is written without following a
  // link planted there.
  const std::string dir = QvRootPath(PATH_VAR_ZYLO_DIR);
  if (!IsDir(dir.c_str())) QvMakeDir(dir.c_str(), 0777);
  QvString text;
  text.Format("%lu", static_cast<unsigned long>(GetAbsMSCount()));
  QvReplaceFileNoFollow((dir + "/ddns.alive").c_str(), text);
  return 0;
}

void write_status(const CDDNSUpdater& updater) {
  // The folder is world-writable, as for the heartbeat.
  static QvString written;
  static bool once = false;
  const QvString text = updater.StatusText() + "\n";
  if (once && text == written) return;
  const std::string dir = QvRootPath(PATH_VAR_ZYLO_DIR);
  if (!IsDir(dir.c_str())) QvMakeDir(dir.c_str(), 0777);
  if (QvReplaceFileNoFollow((dir + "/ddns.status").c_str(), text)) {
    written = text;
    once = true;
  }
}

int do_ddns_update_worker(int, char**) {
  const DWORD turnMs = InstallTestSettings();
  CDDNSUpdater updater;
  bRunning = true;
  QvSetSignalHandler(SIGINT, quit_prog);
  QvSetSignalHandler(SIGPIPE, pipe_prog);
  check_ddns(&updater);
  while (bRunning) {
    check_ddns(&updater);
    keep_alive();
    write_status(updater);
    // SIGINT cuts the sleep short; the loop test then ends the process.
    SleepMsUntilSignal(turnMs);
  }
  return 0;
}
