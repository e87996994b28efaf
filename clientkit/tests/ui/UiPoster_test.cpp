// The one hand-off to a window's thread, for both kinds of window: posts
// from a worker run on the window's thread in posting order, and those
// still queued when the window goes are dropped, never run.
#include "clientkit/ui/UiPoster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "clientkit/platform/MessageBus.h"

namespace {

using clientkit::UiPoster;

struct Posts {
  std::vector<int> ran;
  std::vector<std::thread::id> on;
  // Posts 1, 2, 3 from a worker, then *token from here.
  void FromWorker(const UiPoster& post, const std::shared_ptr<int>& token) {
    std::thread worker([&] {
      for (int i = 1; i <= 3; ++i)
        post([this, i] {
          ran.push_back(i);
          on.push_back(std::this_thread::get_id());
        });
    });
    worker.join();
    post([this, token] { ran.push_back(*token); });
  }
};

TEST(UiPoster, EachKindOfWindowRunsPostsInOrderOnItsThreadAndDropsThemWhenItGoes) {
  clienttest::EnsureQtApp();
  const std::vector<int> three{1, 2, 3};
  const std::vector<std::thread::id> here(3, std::this_thread::get_id());
  {
    SCOPED_TRACE("a window of the message bus");
    clientkit::CMessageLoop loop;
    Posts p;
    const clientkit::HWND window = clientkit::CreateMessageWindow(
        loop, [&](clientkit::HWND, UINT msg, clientkit::WPARAM w, clientkit::LPARAM) -> clientkit::LRESULT {
          clientkit::RunPostedFunction(msg, w);
          return 0;
        });
    auto token = std::make_shared<int>(4);
    p.FromWorker(clientkit::WindowPoster(window), token);
    loop.DispatchPending();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), p.ran);
    p.ran.clear();
    clientkit::WindowPoster(window)([&p, token] { p.ran.push_back(*token); });
    ASSERT_TRUE(clientkit::DestroyMessageWindow(window));
    loop.DispatchPending();
    EXPECT_TRUE(p.ran.empty());
    EXPECT_EQ(1, token.use_count()) << "the dropped post is freed";
    EXPECT_EQ(here, std::vector<std::thread::id>(p.on.begin(), p.on.begin() + 3));
  }
  {
    SCOPED_TRACE("a Qt object");
    Posts p;
    auto* object = new QObject;
    auto token = std::make_shared<int>(4);
    p.FromWorker(clientkit::ObjectPoster(object), token);
    ASSERT_TRUE(uitest::WaitUntil([&] { return p.ran.size() == 4; }));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), p.ran);
    EXPECT_EQ(here, std::vector<std::thread::id>(p.on.begin(), p.on.begin() + 3));
    p.ran.clear();
    clientkit::ObjectPoster(object)([&p, token] { p.ran.push_back(*token); });
    delete object;
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.ran.empty());
    EXPECT_EQ(1, token.use_count()) << "the dropped post is freed";
  }
  {
    SCOPED_TRACE("the application");
    Posts p;
    p.FromWorker(clientkit::ObjectPoster(nullptr), std::make_shared<int>(4));
    ASSERT_TRUE(uitest::WaitUntil([&] { return p.ran.size() == 4; }));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), p.ran);
  }
}

}  // namespace
