/*
 * Controls the playback volume and mute of the default ALSA mixer and reports its change events.
 * Open picks one element and starts a thread that sleeps on the mixer's descriptors and on a pipe.
 * Callers and that thread share one mixer handle, so once the thread runs, m_mu guards the calls
 * on it until the destructor has joined the thread.
 */
#include <alsa/asoundlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Replon/app/Mixer.h"
#include "clientkit/platform/DescriptorWait.h"

namespace replon {

namespace {

class CAlsaMixer : public IMixer {
 public:
  // Also cleans up after an Open that stopped halfway, as the initial values mark what was not
  // reached. The thread is joined before the pipe and the mixer are closed because it uses both.
  ~CAlsaMixer() override {
    if (m_thread.joinable()) {
      const char stop = 1;
      if (write(m_wake[1], &stop, 1) < 0) {
      }
      m_thread.join();
    }
    if (m_wake[0] >= 0) close(m_wake[0]);
    if (m_wake[1] >= 0) close(m_wake[1]);
    if (m_mixer != nullptr) snd_mixer_close(m_mixer);
  }

  bool Open() {
    if (snd_mixer_open(&m_mixer, 0) < 0) return false;
    if (snd_mixer_attach(m_mixer, "default") < 0 || snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(m_mixer) < 0)
      return false;
    // The first name that exists and has a playback volume wins, so "PCM" is used only where
    // "Master" is absent or has none.
    for (const char* name : {"Master", "PCM", "Speaker"}) {
      snd_mixer_selem_id_t* id;
      snd_mixer_selem_id_alloca(&id);
      snd_mixer_selem_id_set_name(id, name);
      snd_mixer_elem_t* e = snd_mixer_find_selem(m_mixer, id);
      if (e != nullptr && snd_mixer_selem_has_playback_volume(e)) {
        m_elem = e;
        break;
      }
    }
    if (m_elem == nullptr) return false;
    snd_mixer_selem_get_playback_volume_range(m_elem, &m_min, &m_max);
    if (pipe(m_wake) != 0) return false;
    // Started last: the thread reads the mixer and the pipe, and Minimum and Maximum read without
    // the lock because the range no longer changes.
    m_thread = std::thread([this] { Watch(); });
    return true;
  }

  int Channels() override {
    std::lock_guard<std::mutex> g(m_mu);
    return snd_mixer_selem_is_playback_mono(m_elem) ? 1 : 2;
  }
  long Minimum() override { return m_min; }
  long Maximum() override { return m_max; }
  bool GetVolume(int channel, long* value) override {
    std::lock_guard<std::mutex> g(m_mu);
    return snd_mixer_selem_get_playback_volume(m_elem, static_cast<snd_mixer_selem_channel_id_t>(channel), value) == 0;
  }
  bool SetVolume(int channel, long value) override {
    std::lock_guard<std::mutex> g(m_mu);
    return snd_mixer_selem_set_playback_volume(m_elem, static_cast<snd_mixer_selem_channel_id_t>(channel), value) == 0;
  }
  bool HasMute() override {
    std::lock_guard<std::mutex> g(m_mu);
    return snd_mixer_selem_has_playback_switch(m_elem) != 0;
  }
  void SetMuted(bool muted) override {
    std::lock_guard<std::mutex> g(m_mu);
    // ALSA's switch means sound on, the reverse of muted.
    snd_mixer_selem_set_playback_switch_all(m_elem, muted ? 0 : 1);
  }
  void SetChangeNotice(std::function<void()> notice) override {
    std::lock_guard<std::mutex> g(m_mu);
    m_notice = std::move(notice);
  }

 private:
  // Waits for the mixer's events; a change of the element is noticed.
  void Watch() {
    for (;;) {
      std::vector<pollfd> fds;
      {
        std::lock_guard<std::mutex> g(m_mu);
        const int n = snd_mixer_poll_descriptors_count(m_mixer);
        // One slot more than the mixer needs: with n = 2 there are three, the pipe in slot 0 and
        // the mixer's from slot 1.
        fds.resize(static_cast<size_t>(n > 0 ? n : 0) + 1);
        if (n > 0) snd_mixer_poll_descriptors(m_mixer, fds.data() + 1, static_cast<unsigned>(n));
      }
      fds[0] = pollfd{m_wake[0], POLLIN, 0};
      if (clientkit::WaitDescriptors(fds.data(), fds.size(), -1) < 0) continue;
      // The pipe is looked at before the mixer's events, so a stop request wins when both are
      // ready.
      if (fds[0].revents != 0) return;
      std::function<void()> notice;
      {
        std::lock_guard<std::mutex> g(m_mu);
        snd_mixer_handle_events(m_mixer);
        // Copied under the lock and called after it is released, so the notice may call GetVolume
        // or SetVolume without deadlock. It runs on this thread.
        notice = m_notice;
      }
      if (notice) notice();
    }
  }

  std::mutex m_mu;
  snd_mixer_t* m_mixer = nullptr;
  snd_mixer_elem_t* m_elem = nullptr;
  long m_min = 0, m_max = 0;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::function<void()> m_notice;
};

}  // namespace

std::unique_ptr<IMixer> OpenAlsaMixer() {
  auto m = std::make_unique<CAlsaMixer>();
  if (!m->Open()) return nullptr;
  return m;
}

}  // namespace replon
