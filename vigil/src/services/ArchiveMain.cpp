#include "services/ArchiveMain.h"

#include <cstdio>

int archivemrg_main() {
  printf("vigil autobackup: the archive process is not built yet\n");
  return 0;
}
