// Archive upload benchmark: a store of nine cameras' record files for
// yesterday (synthetic bytes in the store's layout: the archive copies
// files, it never reads their frames) uploaded by "vigil autobackup" to a
// pyftpdlib server on loopback, and in the same run the same files uploaded
// by curl (--ftp-create-dirs -T, one process per file) to the same server.
// Reports MB/s and processor seconds per GB of both, and their ratio.
//
//   archive_bench [megabytes per camera, default 256] [file size in MB, default 16]
//
// The store and the server's folder lie in /dev/shm, so the disk takes no
// part. The archive's window is the run from its report 1 (run started) to
// its report 5 (run finished): start-up and the wait for the execution
// minute are left out. Waits up to a minute for the next execution minute.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "base/SysVQueue_linux.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Store {
  std::vector<std::string> files;  // relative to the volume
  double bytes = 0;
};

// Yesterday's day folder: per camera an index and files of sizeMb, hour
// after hour from 00:00; one record log.
Store MakeStore(const std::string& volume, int mbPerCamera, int sizeMb) {
  const time_t y = time(nullptr) - 86400;
  tm d;
  localtime_r(&y, &d);
  char day[32];
  snprintf(day, sizeof(day), "%04d%02d%02d", d.tm_year + 1900, d.tm_mon + 1, d.tm_mday);
  char date[32];
  snprintf(date, sizeof(date), "%04d/%02d/%02d", d.tm_year + 1900, d.tm_mon + 1, d.tm_mday);
  std::string chunk(static_cast<size_t>(sizeMb) << 20, '\0');
  std::mt19937 rng(7);
  for (char& c : chunk) c = static_cast<char>(rng());
  Store s;
  std::string log;
  const int perCamera = mbPerCamera / sizeMb;
  for (int cam = 0; cam < 9; ++cam) {
    std::string index;
    char line[200];
    snprintf(line, sizeof(line), "%s,00:00:00,%d,1\n", date, cam);
    log += line;
    for (int f = 0; f < perCamera; ++f) {
      const int h = f % 24, m = (f / 24) * 2, m2 = m + 1;
      char name[64], rel[128];
      snprintf(name, sizeof(name), "C%05dA%s%02d%02d00000.dat", cam, day, h, m);
      snprintf(rel, sizeof(rel), "%s/C%05d/%02d/%s", day, cam, h, name);
      snprintf(line, sizeof(line), "%d,%s,%02d:%02d:00.000,%s,%02d:%02d:00.000,%02d/%s\n", cam, date, h, m, date, h, m2,
               h, name);
      index += line;
      chunk[0] = static_cast<char>(cam), chunk[1] = static_cast<char>(f);
      WriteText(volume + "/" + rel, chunk);
      s.files.push_back(rel);
      s.bytes += static_cast<double>(chunk.size());
    }
    char idx[64];
    snprintf(idx, sizeof(idx), "/%s/C%05d.rcd", day, cam);
    WriteText(volume + idx, index);
  }
  WriteText(volume + "/" + day + "/record.log", log);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int mbPerCamera = argc > 1 ? atoi(argv[1]) : 256;
  const int sizeMb = argc > 2 ? atoi(argv[2]) : 16;
  const std::string top = "/dev/shm/archive_bench." + std::to_string(getpid());
  const std::string root = top + "/root", volume = top + "/volume", serve = top + "/serve";
  setvbuf(stdout, nullptr, _IOLBF, 0);
  fs::create_directories(root + "/etc/nvr");
  // The settings files' lock folder lives under /var/run.
  fs::create_directories(root + "/var/run");
  fs::create_directories(root + "/tmp");
  fs::create_directories(root + "/mnt/HD/HD_a2");
  fs::create_directories(root + "/mnt/HD_a2");
  fs::create_directories(volume);
  fs::create_directories(serve);
  fs::create_directory_symlink(volume, root + "/mnt/HD/HD_a2/VIDEODATA");
  setenv("VIGIL_ROOT", root.c_str(), 1);
  const int keyBase = 47000 + getpid() % 2000 * 4;
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(keyBase).c_str(), 1);

  printf("writing the store: 9 cameras x %d MB in files of %d MB\n", mbPerCamera, sizeMb);
  const Store store = MakeStore(volume, mbPerCamera, sizeMb);
  const double gb = store.bytes / (1024.0 * 1024 * 1024);

  CBenchProcess server;
  const std::string script = std::string(VIGIL_SOURCE_DIR) + "/vigil/tests/FtpClient/tools/ftp_test_server.py";
  // Its output (a line per command) goes to a file: a pipe nobody reads
  // would fill and stop the server.
  const std::string serverOut = top + "/server.out";
  int port = 0;
  if (server.Start({"/usr/bin/python3", script, "--root", serve, "--user", "nvr", "--password", "pw"}, true, serverOut,
                   serverOut)) {
    for (int waited = 0; port == 0 && waited < 20000; waited += 20) {
      std::ifstream in(serverOut);
      std::string line;
      while (std::getline(in, line)) {
        if (line.compare(0, 6, "READY ") == 0) port = atoi(line.c_str() + 6);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (port == 0) {
    fprintf(stderr, "the FTP server did not start\n");
    return 1;
  }

  // Executed in this minute when it has 40 s left, else in the next one.
  time_t now = time(nullptr);
  tm t;
  localtime_r(&now, &t);
  if (t.tm_sec > 20) {
    now += 60;
    localtime_r(&now, &t);
  }
  WriteText(root + "/etc/nvr/autoarchive.ini",
            "[AutoArchive]\nEnableAutoArchive=1\nAutoArchiveTimeHour=" + std::to_string(t.tm_hour) +
                "\nAutoArchiveTimeMinute=" + std::to_string(t.tm_min) +
                "\nAutoArchiveStartTimeHour=0\nAutoArchiveStartTimeMinute=0\nAutoArchiveEndTimeHour=24\n"
                "AutoArchiveEndTimeMinute=0\nCamera01=1\nCamera02=1\nCamera03=1\nCamera04=1\nCamera05=1\n"
                "Camera06=1\nCamera07=1\nCamera08=1\nCamera09=1\n[ArchiveServer]\nServerCount=1\n"
                "[ArchiveServer00]\nHostIP=127.0.0.1\nUsername=nvr\nPassword=pw\nRemoteFolder=/archive\n"
                "ServerType=FTP\nPort=" +
                std::to_string(port) + "\n");
  int daemonQueue = -1;
  QvSysVQueueGet(keyBase, TRUE, 0600, &daemonQueue);

  CBenchProcess archive;
  if (!archive.Start({VIGIL_DAEMON, "autobackup"}, false, top + "/archive.out", top + "/archive.out")) return 1;
  Clock::time_point started{}, finished{};
  double cpuAtStart = 0;
  for (int waited = 0; waited < 600000; waited += 5) {
    char text[16];
    long type = 0;
    if (QvSysVQueueReceive(daemonQueue, 0, text, sizeof(text), TRUE, &type, nullptr) == 0) {
      if (type == 1) {
        started = Clock::now();
        cpuAtStart = ProcessCpuTimes(archive.Pid()).Total();
      } else {
        finished = Clock::now();
        printf("archive report %ld\n", type);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double archiveCpu = ProcessCpuTimes(archive.Pid()).Total() - cpuAtStart;
  archive.Signal(SIGINT);
  archive.Wait(20000);
  const double archiveS = Seconds(started, finished);

  // The baseline: curl, one upload per file, to the same server.
  const Clock::time_point c0 = Clock::now();
  double curlCpu = 0;
  for (const std::string& rel : store.files) {
    CBenchProcess curl;
    curl.Start({"/usr/bin/curl", "-s", "-S", "--ftp-create-dirs", "--user", "nvr:pw", "-T", volume + "/" + rel,
                "ftp://127.0.0.1:" + std::to_string(port) + "/curl/" + rel},
               false);
    curl.Wait(600000);
    curlCpu += curl.Cpu();
  }
  const double curlS = Seconds(c0, Clock::now());
  server.CloseInput();
  server.Wait(5000);

  const double mb = store.bytes / (1024.0 * 1024);
  printf("store: %zu files, %.0f MB\n", store.files.size(), mb);
  printf("vigil autobackup: %.1f s, %.1f MB/s, %.2f CPU s/GB\n", archiveS, mb / archiveS, archiveCpu / gb);
  printf("curl -T:          %.1f s, %.1f MB/s, %.2f CPU s/GB\n", curlS, mb / curlS, curlCpu / gb);
  printf("ratio (vigil/curl): throughput %.2f, CPU per GB %.2f\n", (mb / archiveS) / (mb / curlS),
         (archiveCpu / gb) / (curlCpu / gb));
  QvSysVQueueRemove(daemonQueue);
  fs::remove_all(top);
  return 0;
}
