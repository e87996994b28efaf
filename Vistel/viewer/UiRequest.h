// CUiRequest: a question a worker thread puts to the user-interface thread
// (a login dialog) and waits for. Cancelling it answers the pending
// question with "none" at once and refuses every later one, so a window
// that stops the worker and then waits for it never waits on a worker
// that waits on the window.
//
// Threads: Ask on the worker; Cancel on any thread; the posted question
// runs on the thread the poster delivers to.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "clientkit/ui/UiPoster.h"

namespace vistel {

using clientkit::UiPoster;

class CUiRequest {
 public:
  CUiRequest();
  ~CUiRequest();
  CUiRequest(const CUiRequest&) = delete;
  CUiRequest& operator=(const CUiRequest&) = delete;

  // The question: it calls reply with the answer, at once or later (a
  // dialog that is still open when the question returns).
  using Question = std::function<void(std::function<void(int answer)> reply)>;

  // Posts ask and waits for its answer; false (answer untouched) when the
  // request was cancelled before or while waiting. A question cancelled
  // before it runs is never asked.
  bool Ask(const UiPoster& post, Question ask, int& answer);
  void Cancel();
  bool IsCancelled() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace vistel
