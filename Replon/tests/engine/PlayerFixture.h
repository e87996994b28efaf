// Shared pieces of the engine tests: a decoder that decodes at once on the
// caller's thread (each video packet becomes a small planar picture whose
// luma is the packet's number, each audio packet a block of PCM), record
// files from the playback server tests' writer, an engine driven tick by
// tick on a clock the test moves, and a window that keeps the engine's
// messages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Replon/engine/H264Player.h"
#include "base/QvClock.h"
#include "clientkit/platform/MessageBus.h"
#include "servers/QvppTestSupport.h"
#include "support/ClientTestRoot.h"

namespace playertest {

using qvpptest::Bytes;
using qvpptest::FixtureFile;
using qvpptest::FixturePacket;
using qvpptest::Gop;
using qvpptest::Payload;

// Decodes synchronously; no worker thread, so a drain query answers at once.
// Its queue (of a decoder made with a worker) is counted as the real
// decoders count it: of an H.264 stream a picture of several slices once.
class CInstantDecoder : public clientkit::CAVDecoder {
 public:
  CInstantDecoder(void* owner, int width, int height, bool refuse = false) : m_w(width), m_h(height), m_refuse(refuse) {
    m_owner = owner;
  }
  ~CInstantDecoder() override = default;

  BOOL Open(const BYTE* header, int length) override {
    if (m_refuse || !header || length < 4) return FALSE;
    SetSlicedVideo(memcmp(header, "H264", 4) == 0);
    return TRUE;
  }
  BOOL Start() override { return TRUE; }
  BOOL Stop() override { return TRUE; }
  BOOL Close() override { return TRUE; }
  BOOL SetOption(const char*, int) override { return TRUE; }
  int GetHeaderSize() override { return 64; }
  BOOL GetVideoSize(int* w, int* h) override {
    *w = m_w;
    *h = m_h;
    return TRUE;
  }
  BOOL InputData(const BYTE* data, int length, int, const std::vector<DWORD>& times) override {
    ++inputs;
    size_t at = 0, video = 0;
    while (at + 12 <= static_cast<size_t>(length)) {
      WORD type;
      DWORD size;
      memcpy(&type, data + at + 2, 2);
      memcpy(&size, data + at + 8, 4);
      if (at + 12 + size > static_cast<size_t>(length)) break;
      int number = 0;
      if (size >= 4) memcpy(&number, data + at + 12, 4);
      const DWORD time = video < times.size() ? times[video] : (times.empty() ? 0 : times.back());
      clientkit::AVFrameInfo info = {};
      info.word[6] = time;
      if (IsVideoPacketType(type)) {
        std::vector<BYTE> pic(static_cast<size_t>(m_w) * m_h * 3 / 2, 128);
        memset(pic.data(), number & 0xFF, static_cast<size_t>(m_w) * m_h);
        info.word[0] = 1;
        info.word[2] = m_w;
        info.word[3] = m_h;
        info.word[4] = 30000;
        Deliver(pic.data(), static_cast<int>(pic.size()), &info, 0, 0);
        ++video;
      } else {
        std::vector<BYTE> pcm(320, static_cast<BYTE>(number));
        info.word[3] = 16;
        Deliver(pcm.data(), static_cast<int>(pcm.size()), &info, 1, 8000);
      }
      at += 12 + size;
    }
    return TRUE;
  }
  int inputs = 0;

 protected:
  bool HasCodec() override { return true; }
  void DecodeFrame(BYTE*, int, int, const std::vector<DWORD>&) override {}
  bool DecodeVideoPacket(WORD, DWORD, BYTE*, int, int, DWORD) override { return true; }
  BYTE* OutputBuffer(int* size) override {
    *size = 0;
    return nullptr;
  }

 private:
  int m_w, m_h;
  bool m_refuse;
};

// One shown picture, as the engine's show hook saw it.
struct Shown {
  int channel;
  int32_t time;
  int width, height;
  int luma;  // the first luma byte (the packet's number, filtered)
  int chroma;
};

// A window on the test thread's loop that keeps every message.
class CMessageLog {
 public:
  struct Msg {
    UINT msg;
    clientkit::WPARAM w;
    clientkit::LPARAM l;
  };
  CMessageLog() {
    m_hwnd = clientkit::CreateMessageWindow(
        m_loop, [this](clientkit::HWND, UINT msg, clientkit::WPARAM w, clientkit::LPARAM l) -> clientkit::LRESULT {
          if (msg == replon::kMsgStreamHeader) delete reinterpret_cast<int*>(w);
          std::lock_guard<std::mutex> lock(m_mu);
          m_msgs.push_back({msg, w, l});
          return 0;
        });
  }
  ~CMessageLog() {
    Take();  // frees the heap values of what is still queued
    clientkit::DestroyMessageWindow(m_hwnd);
  }
  clientkit::HWND Handle() const { return m_hwnd; }
  std::vector<Msg> Take() {
    m_loop.DispatchPending();
    std::lock_guard<std::mutex> lock(m_mu);
    std::vector<Msg> out;
    out.swap(m_msgs);
    return out;
  }
  static int Count(const std::vector<Msg>& v, UINT msg, clientkit::WPARAM w, clientkit::LPARAM l) {
    int n = 0;
    for (const Msg& m : v) n += m.msg == msg && m.w == w && m.l == l;
    return n;
  }

 private:
  clientkit::CMessageLoop m_loop;
  clientkit::HWND m_hwnd = 0;
  std::mutex m_mu;
  std::vector<Msg> m_msgs;
};

// An engine whose thread is not started: the test runs the queue and the
// tick itself on a manual clock.
class PlayerTest : public testing::Test {
 protected:
  PlayerTest() : m_override(&m_clock) {
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
  }
  ~PlayerTest() override { m_player.reset(); }

  void Wire(replon::CH264Player& p) {
    p.SetWindows(m_log.Handle(), m_log.Handle());
    p.SetDecoderFactory([this](int ch, const std::string& tag) -> std::unique_ptr<clientkit::CAVDecoder> {
      if (tag == "NONE") return nullptr;
      return std::unique_ptr<clientkit::CAVDecoder>(
          new CInstantDecoder(replon::CH264Player::ChannelOwner(ch), m_width, m_height));
    });
    p.SetShowHook([this](int ch, const BYTE* pic, int w, int h, int32_t time) {
      std::lock_guard<std::mutex> lock(m_shownMu);
      m_shown.push_back({ch, time, w, h, pic[0], pic[static_cast<size_t>(w) * h]});
    });
  }

  std::string Path(const std::string& name) { return m_root.Dir() + "/" + name; }

  // A record file of the packets; returns its path.
  std::string WriteFile(const std::string& name, const std::vector<FixturePacket>& packets,
                        const std::string& tag = "H264") {
    FixtureFile f;
    f.tag = tag;
    f.packets = packets;
    const std::string p = Path(name);
    EXPECT_TRUE(f.Write(p));
    return p;
  }

  // Opens the file into the channel through the engine's own open step.
  void Attach(int ch, const std::string& path, int32_t endMs, const std::string& tag = "H264") {
    std::unique_ptr<replon::CFileDataSource> src = replon::CFileDataSource::CreateForTag(tag);
    if (!src) src.reset(new replon::CIPM4FileDataSource);
    src->AddFile(path, fopen(path.c_str(), "rb"), 0);
    src->ReadHeader(0);
    ASSERT_TRUE(m_player->AttachChannel(ch, std::move(src), endMs));
  }

  // Frames every spacing ms, an I-frame every iEvery, numbered from first.
  static std::vector<FixturePacket> Frames(int count, int iEvery, int first, DWORD spacing) {
    std::vector<FixturePacket> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(FixturePacket{static_cast<WORD>(i % iEvery == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P),
                                  i == 0 ? 0u : spacing, Payload(first + i)});
    }
    return out;
  }

  // Runs the queued commands, then one tick after ms on the clock.
  void Tick(int ms = 33) {
    m_player->RunCommands();
    m_clock.Advance(ms);
    m_player->OnTick();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  std::vector<Shown> TakeShown() {
    std::lock_guard<std::mutex> lock(m_shownMu);
    std::vector<Shown> out;
    out.swap(m_shown);
    return out;
  }

  clienttest::CClientTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_override;
  CMessageLog m_log;
  int m_width = 16, m_height = 16;
  std::mutex m_shownMu;
  std::vector<Shown> m_shown;
  std::unique_ptr<replon::CH264Player> m_player;
};

}  // namespace playertest
