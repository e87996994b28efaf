/*
 * Lets a worker block on an answer given on another thread. Ask takes a ticket, posts the question
 * and waits until that ticket is answered or Cancel wakes it; both sides hold the state through a
 * shared pointer.
 */
#include "Vistel/viewer/UiRequest.h"

#include <utility>

namespace vistel {

// Shared with the posted question, which may run after the worker has
// stopped waiting.
struct CUiRequest::State {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;
  // Tickets count from 1, so answered = 0 matches no question.
  unsigned long asked = 0, answered = 0;
  int answer = 0;
};

CUiRequest::CUiRequest() : m_state(std::make_shared<State>()) {}

CUiRequest::~CUiRequest() { Cancel(); }

bool CUiRequest::Ask(const UiPoster& post, Question ask, int& answer) {
  std::shared_ptr<State> s = m_state;
  unsigned long ticket;
  {
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->cancelled || !post) return false;
    ticket = ++s->asked;
  }
  post([s, ticket, ask = std::move(ask)] {
    {
      std::lock_guard<std::mutex> lock(s->mu);
      if (s->cancelled) return;
    }
    // Called without the lock, because a reply given at once takes it itself.
    ask([s, ticket](int a) {
      std::lock_guard<std::mutex> lock(s->mu);
      s->answer = a;
      s->answered = ticket;
      s->cv.notify_all();
    });
  });
  std::unique_lock<std::mutex> lock(s->mu);
  s->cv.wait(lock, [&] { return s->cancelled || s->answered == ticket; });
  // An answer that arrived before the wake-up counts even if a cancel followed.
  if (s->answered != ticket) return false;
  answer = s->answer;
  return true;
}

void CUiRequest::Cancel() {
  std::lock_guard<std::mutex> lock(m_state->mu);
  m_state->cancelled = true;
  m_state->cv.notify_all();
}

bool CUiRequest::IsCancelled() const {
  std::lock_guard<std::mutex> lock(m_state->mu);
  return m_state->cancelled;
}

}  // namespace vistel
