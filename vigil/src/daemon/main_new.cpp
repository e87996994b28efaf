// Program entry: one executable, four roles, each its own process.
#include <cstdio>
#include <cstdlib>

#include "base/Signals_linux.h"
#include "cgi/CgiMain.h"
#include "daemon/IPCamInfoFamily.h"
#include "daemon/VigilRole.h"
#include "daemon/main_lite.h"
#include "services/ArchiveMain.h"
#include "services/DDNSWorker.h"

int main(int argc, char** argv) {
  // Every role answers camera questions (the web commands too).
  InstallShippedFamilies();
  switch (SelectVigilRole(argc, argv, getenv("REQUEST_METHOD") != nullptr)) {
    case VIGIL_ROLE_CGI: cgi_main(argc, argv); break;
    case VIGIL_ROLE_DAEMON:
      // Returns only when start-up failed; its threads may still run, so the
      // process ends without static destructors.
      lite_main(argc, argv);
      QvEndProcess(0);
    case VIGIL_ROLE_ARCHIVE: archivemrg_main(); break;
    case VIGIL_ROLE_DDNS: do_ddns_update_worker(argc, argv); break;
    case VIGIL_ROLE_BAD_PARAMETER: fprintf(stderr, "Bad parameter: %s\n", argv[1]); break;
  }
  // The status says nothing about success: every role ends with 0.
  exit(0);
}
