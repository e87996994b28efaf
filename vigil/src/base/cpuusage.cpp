#include "base/cpuusage.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/PathConst.h"

namespace {

// Opened at the first use and kept open: the sample rewinds them. A file is
// opened again when VIGIL_ROOT moved (tests).
struct ProcFile {
  explicit ProcFile(const char* fileName) : name(fileName) {}
  const char* name;
  std::string path;
  FILE* fp = nullptr;

  FILE* Get() {
    std::string want = QvRootPath(PATH_PROC_DIR) + name;
    if (fp != nullptr && want != path) {
      fclose(fp);
      fp = nullptr;
    }
    if (fp == nullptr) {
      fp = fopen(want.c_str(), "re");
      path = want;
    } else {
      rewind(fp);
      fflush(fp);
    }
    return fp;
  }
  void Close() {
    if (fp) fclose(fp);
    fp = nullptr;
  }
};

ProcFile g_stat{"/stat"};
ProcFile g_meminfo{"/meminfo"};
CPU_t cpuusage_cput[2];
bool cpuusage_firstcall = true;

// The change of a counter; one that went backwards (a reset or a bad read)
// counts as no change.
uint64_t Delta(uint64_t now, uint64_t saved) { return now >= saved ? now - saved : 0; }

}  // namespace

CPU_t* cpus_refresh(CPU_t* cpus) {
  FILE* fp = g_stat.Get();
  if (fp == nullptr) {
    printf("Failed /proc/stat open\n");
    return nullptr;
  }
  char line[128];
  if (fgets(line, sizeof(line), fp) == nullptr) {
    printf("failed /proc/stat read\n");
    return nullptr;
  }
  uint64_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int got =
      sscanf(line, "cpu %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64,
             &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  if (got < 4) {
    printf("failed /proc/stat read");
    fflush(stdout);
    return nullptr;
  }
  cpus->u = v[0], cpus->n = v[1], cpus->s = v[2], cpus->i = v[3];
  cpus->w = v[4], cpus->x = v[5], cpus->y = v[6], cpus->z = v[7];
  return cpus;
}

void summaryhlp(CPU_t* cpu, CpuMemUsage* u) {
  const uint64_t du = Delta(cpu->u, cpu->u_sav), dn = Delta(cpu->n, cpu->n_sav), ds = Delta(cpu->s, cpu->s_sav),
                 di = Delta(cpu->i, cpu->i_sav), dw = Delta(cpu->w, cpu->w_sav), dx = Delta(cpu->x, cpu->x_sav),
                 dy = Delta(cpu->y, cpu->y_sav), dz = Delta(cpu->z, cpu->z_sav);
  // No time counted since the previous sample: nothing was busy either.
  const uint64_t total = du + dn + ds + di + dw + dx + dy + dz;
  float busy = total == 0 ? 0.0f : static_cast<float>(total - di) * (100.0f / static_cast<float>(total));

  unsigned memTotal = 0, memFree = 0;
  FILE* fp = g_meminfo.Get();
  if (fp == nullptr) {
    printf("Failed /proc/meminfo open\n");
  } else {
    char line[256];
    if (fgets(line, sizeof(line), fp) == nullptr) {
      printf("failed /proc/meminfo read\n");
    } else {
      sscanf(line, "MemTotal: %u kB", &memTotal);
      if (fgets(line, sizeof(line), fp) != nullptr) sscanf(line, "MemFree: %u kB", &memFree);
    }
  }

  u->cpu_usage = busy;
  u->mem_free = memFree;
  u->mem_total = memTotal;
  cpu->u_sav = cpu->u, cpu->s_sav = cpu->s, cpu->n_sav = cpu->n, cpu->i_sav = cpu->i;
  cpu->w_sav = cpu->w, cpu->x_sav = cpu->x, cpu->y_sav = cpu->y, cpu->z_sav = cpu->z;
}

void GetCpuMemUsage(CpuMemUsage* u) {
  if (u == nullptr) return;
  if (cpuusage_firstcall) memset(cpuusage_cput, 0, sizeof(cpuusage_cput));
  CPU_t* cpu = &cpuusage_cput[0];
  if (cpus_refresh(cpu) == nullptr) {
    // Nothing new: the counters stay as they were, so the change is zero.
    cpu->u = cpu->u_sav, cpu->n = cpu->n_sav, cpu->s = cpu->s_sav, cpu->i = cpu->i_sav;
    cpu->w = cpu->w_sav, cpu->x = cpu->x_sav, cpu->y = cpu->y_sav, cpu->z = cpu->z_sav;
    summaryhlp(cpu, u);
    u->cpu_usage = 0;
    return;
  }
  summaryhlp(cpu, u);
  if (cpuusage_firstcall) {
    u->cpu_usage = 0;
    cpuusage_firstcall = false;
  }
}

void CpuUsageReset() {
  g_stat.Close();
  g_meminfo.Close();
  memset(cpuusage_cput, 0, sizeof(cpuusage_cput));
  cpuusage_firstcall = true;
}
