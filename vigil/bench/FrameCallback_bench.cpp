// The frame callback's cost: ns per frame for MJPEG, H.264 and audio frames
// of 1, 50 and 500 KB on one camera, and nine cameras at 30 frames/s each on
// their own receiver threads (latency percentiles and frames/s).
//
// Second argument 1: the sinks are the live pool and record store stand-ins
// (the pool copies every packet as the real one does; the record store is
// not recording). 0: no live server, so the packets go nowhere and only the
// callback's own work is measured.
// Run: build/release/vigil/bench/frame_callback_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/Globals.h"
#include "core/DataCallback.h"
#include "core/FrameSinks.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"

namespace {

// A driver that only classifies; the benchmark is its receiver.
class CBenchCam : public CIPCamBaseLite {
 public:
  CBenchCam(long id, eCompressType codec, PacketType audio) : m_audio(audio) {
    m_ID = id;
    m_CompressType = codec;
    m_bAudioPacketReady = audio != kPACKET_TYPE_NONE;
  }
  BOOL OnConnect(const LITE_CONNECT_PARAM*) override { return TRUE; }
  BOOL OnDisconnect() override { return TRUE; }
  DWORD EstimateVideoBufferSize() override { return 1 << 20; }
  DWORD EstimateAudioBufferSize() override { return 1 << 16; }
  BOOL GetVideoPacketType(PacketType* type, DWORD w) override {
    if (m_CompressType != COMPRESS_MJPEG || (w & 0xFFFF) != 0xD8FF) return FALSE;
    *type = kPACKET_TYPE_I;
    return TRUE;
  }
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override {
    const DWORD t = H264FrameType(frame, length);
    if (t == kPACKET_TYPE_NONE) return FALSE;
    *type = static_cast<PacketType>(t);
    return TRUE;
  }
  BOOL GetAudioPacketType(PacketType* type) override {
    if (m_audio == kPACKET_TYPE_NONE) return FALSE;
    *type = m_audio;
    return TRUE;
  }

 private:
  PacketType m_audio;
};

std::vector<BYTE> Payload(size_t size, unsigned seed) {
  std::vector<BYTE> f(size);
  std::mt19937 rng(seed);
  // No zero bytes: a payload never holds a start code.
  for (BYTE& b : f) b = static_cast<BYTE>(1 + rng() % 255);
  return f;
}

std::vector<BYTE> MjpegFrame(size_t size) {
  std::vector<BYTE> f = Payload(size, 1);
  f[0] = 0xFF;
  f[1] = 0xD8;
  return f;
}

std::vector<BYTE> H264Frame(size_t size, bool idr) {
  std::vector<BYTE> f = Payload(size, idr ? 2 : 3);
  const BYTE head[6] = {0, 0, 0, 1, static_cast<BYTE>(idr ? 0x65 : 0x41), static_cast<BYTE>(idr ? 0x88 : 0x9A)};
  memcpy(f.data(), head, sizeof(head));
  return f;
}

CQVSPServer* g_live = nullptr;

void Sinks(bool on) {
  if (!g_live) {
    g_systemInfo = new NVRStatusInfo;
    g_live = new CQVSPServer;
    g_pRecordFileManager = new CRecordFileManager;
    DataCallbackInitial();
  }
  g_pQvspServer = on ? g_live : nullptr;
  SetFrameSinks(g_pQvspServer, g_pRecordFileManager->FrameSink());
}

// Keeps the pool from holding more than a few packets of big frames.
void Trim(long id, int64_t i) {
  if ((i & 63) == 63) g_live->GetLiveSource(kLiveSourceOriginal)->ClearPacketQueue(id);
}

void BM_Mjpeg(benchmark::State& state) {
  Sinks(state.range(1) != 0);
  CBenchCam cam(0, COMPRESS_MJPEG, kPACKET_TYPE_NONE);
  {
    CQvAutoLock lock(cam.GetCsData());
    cam.SetFitstI(TRUE);
  }
  std::vector<BYTE> frame = MjpegFrame(state.range(0) * 1024);
  int64_t i = 0;
  for (auto _ : state) {
    DataCallback(frame.data(), static_cast<int>(frame.size()), FALSE, 0, &cam);
    Trim(0, i++);
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}

void BM_H264(benchmark::State& state) {
  Sinks(state.range(1) != 0);
  CBenchCam cam(1, COMPRESS_H264, kPACKET_TYPE_NONE);
  std::vector<BYTE> idr = H264Frame(state.range(0) * 1024, true);
  std::vector<BYTE> p = H264Frame(state.range(0) * 1024, false);
  int64_t i = 0;
  for (auto _ : state) {
    std::vector<BYTE>& f = i % 30 == 0 ? idr : p;  // an I-frame a second at 30 frames/s
    DataCallback(f.data(), static_cast<int>(f.size()), FALSE, 0, &cam);
    Trim(1, i++);
  }
  state.SetBytesProcessed(state.iterations() * p.size());
}

void BM_Audio(benchmark::State& state) {
  Sinks(state.range(1) != 0);
  CBenchCam cam(2, COMPRESS_MJPEG, kPACKET_TYPE_A8KPCM_REV);
  cam.m_iAudio_Package_Count = 5;
  std::vector<BYTE> start = MjpegFrame(64);
  DataCallback(start.data(), static_cast<int>(start.size()), FALSE, 0, &cam);
  std::vector<BYTE> frame = Payload(state.range(0) * 1024, 4);
  int64_t i = 0;
  for (auto _ : state) {
    DataCallback(frame.data(), static_cast<int>(frame.size()), TRUE, 0, &cam);
    Trim(2, i++);
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}

// Nine cameras, each on its own thread at 30 frames/s (fps 0: as fast as
// possible), H.264 frames of the given KB with an I-frame a second; the third
// argument as the second one above.
void BM_NineCameras(benchmark::State& state) {
  Sinks(state.range(2) != 0);
  const size_t kb = state.range(0);
  const int fps = static_cast<int>(state.range(1));
  const int framesPerCamera = fps ? fps * 3 : (kb >= 500 ? 300 : 3000);
  const std::vector<BYTE> idr = H264Frame(kb * 1024, true);
  const std::vector<BYTE> p = H264Frame(kb * 1024, false);
  std::vector<double> latencies;
  double seconds = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> perCamera(MAX_NUM_OF_IPCAM);
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::thread> receivers;
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
      receivers.emplace_back([&, c] {
        CBenchCam cam(c, COMPRESS_H264, kPACKET_TYPE_NONE);
        std::vector<BYTE> iBuf = idr;
        std::vector<BYTE> pBuf = p;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < framesPerCamera; ++i) {
          std::vector<BYTE>& f = i % 30 == 0 ? iBuf : pBuf;
          const auto t0 = std::chrono::steady_clock::now();
          DataCallback(f.data(), static_cast<int>(f.size()), FALSE, 0, &cam);
          const auto t1 = std::chrono::steady_clock::now();
          perCamera[c].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
          Trim(c, i);
          if (fps) {
            next += std::chrono::microseconds(1000000 / fps);
            std::this_thread::sleep_until(next);
          }
        }
      });
    }
    for (std::thread& t : receivers) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (const auto& v : perCamera) latencies.insert(latencies.end(), v.begin(), v.end());
  }
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
  state.counters["frames_per_s"] = latencies.size() / seconds;
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["max_us"] = latencies.back();
}

BENCHMARK(BM_Mjpeg)->ArgsProduct({{1, 50, 500}, {1, 0}});
BENCHMARK(BM_H264)->ArgsProduct({{1, 50, 500}, {1, 0}});
BENCHMARK(BM_Audio)->ArgsProduct({{1, 50, 500}, {1, 0}});
BENCHMARK(BM_NineCameras)
    ->ArgsProduct({{50, 500}, {30, 0}, {1, 0}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A private root: assertion lines and files never reach the real system.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vigil-bench-" + std::to_string(std::random_device{}()));
  for (const char* dir : {"/mnt/HD_a2", "/tmp", "/var/zylo", "/etc/nvr"}) {
    std::filesystem::create_directories(root.string() + dir);
  }
  setenv("VIGIL_ROOT", root.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(root);
  return 0;
}
