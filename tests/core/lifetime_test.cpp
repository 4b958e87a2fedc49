// The lifetime tool: bound work dies with its owner (also when another thread posted it to the
// owner's thread), shared-owned objects are held for the call, subscriptions undo themselves.
#include "core/lifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/task_queue.h"

namespace {

struct Owner {
  int runs = 0;
  utils::LifeAnchor anchor;  // last member: its tokens die before the rest of the owner
};

TEST(LifetimeTest, BoundWorkRunsOnlyWhileItsOwnerLives) {
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  int sum = 0;
  auto add = owner->anchor.Bind([raw, &sum](int a, int b) {
    ++raw->runs;
    sum = a + b;
  });
  const utils::LifeToken token = owner->anchor.GetToken();
  add(2, 3);
  EXPECT_EQ(raw->runs, 1);
  EXPECT_EQ(sum, 5);
  EXPECT_TRUE(token.IsAlive());

  owner.reset();
  add(7, 8);  // ASan reports the use of `raw` if the wrapper let it through
  EXPECT_EQ(sum, 5);
  EXPECT_FALSE(token.IsAlive());
  EXPECT_FALSE(utils::LifeToken().IsAlive());
}

TEST(LifetimeTest, AnEmptyFunctionStaysEmpty) {
  utils::LifeAnchor anchor;
  EXPECT_FALSE(anchor.Bind(std::function<void()>()));
  EXPECT_TRUE(anchor.Bind(std::function<void()>([] {})));
}

// Workers post bound work to the owner's thread (here the test's, draining a task queue) while
// that thread destroys the owner between two drains: what was posted before runs, nothing after.
TEST(LifetimeTest, WorkPostedFromOtherThreadsIsDroppedOnceTheOwnerIsGone) {
  utils::TaskQueue queue;
  auto owner = std::make_unique<Owner>();
  std::atomic<int> posted{0};
  int ran = 0;  // the owner's thread only
  auto post_from = [&queue, &posted, &ran](const utils::LifeToken& token, Owner* raw) {
    queue.Post(std::make_shared<utils::CTask>(token.Bind([raw, &ran] {
      ++raw->runs;
      ++ran;
    })));
    ++posted;
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    // The workers copy and check one token concurrently, as tokens cross threads.
    workers.emplace_back(
        [&post_from, &posted, token = owner->anchor.GetToken(), raw = owner.get()] {
          while (token.IsAlive() || posted < 200) post_from(token, raw);
        });
  }
  while (posted < 100) queue.RunDueTasks();
  queue.RunDueTasks();
  EXPECT_GT(owner->runs, 0);
  // One more posted by another thread and still queued when the owner goes.
  std::thread([&] { post_from(owner->anchor.GetToken(), owner.get()); }).join();
  const int before = ran;
  owner.reset();
  for (std::thread& worker : workers) worker.join();
  queue.RunDueTasks();  // every closure still queued refers to the freed owner: none may run
  EXPECT_EQ(ran, before);
}

// A shared-owned object is held for the call: the last owner letting go on another thread
// waits out the call instead of freeing the object under it.
TEST(LifetimeTest, ASharedOwnedObjectIsHeldForTheCall) {
  struct Counter {
    std::atomic<int> calls{0};
  };
  auto counter = std::make_shared<Counter>();
  std::atomic<bool> inside{false};
  std::atomic<bool> released{false};
  auto work = utils::BindWhileAlive(std::weak_ptr<Counter>(counter), [&](Counter* c) {
    inside = true;
    while (!released) std::this_thread::yield();
    ++c->calls;  // still valid although the only shared_ptr outside was reset meanwhile
  });
  Counter* raw = counter.get();
  std::thread worker([&] { work(raw); });
  while (!inside) std::this_thread::yield();
  const std::weak_ptr<Counter> watch = counter;
  counter.reset();
  EXPECT_FALSE(watch.expired());
  released = true;
  worker.join();
  EXPECT_TRUE(watch.expired());
  int after = 0;
  utils::BindWhileAlive(watch, [&after] { ++after; })();
  EXPECT_EQ(after, 0);
}

TEST(LifetimeTest, ASubscriptionUndoesItsRegistrationOnce) {
  int undone = 0;
  auto subscribe = [&undone] { return utils::Subscription([&undone] { ++undone; }); };
  {
    utils::Subscription sub = subscribe();
    EXPECT_TRUE(sub.IsActive());
  }
  EXPECT_EQ(undone, 1);

  utils::Subscription sub = subscribe();
  sub.Reset();
  sub.Reset();
  EXPECT_FALSE(sub.IsActive());
  EXPECT_EQ(undone, 2);
  { utils::Subscription none; }
  EXPECT_EQ(undone, 2);
}

TEST(LifetimeTest, AMovedSubscriptionUndoesOnceWhereItEndsUp) {
  std::vector<int> undone;
  auto subscribe = [&undone](int id) {
    return utils::Subscription([&undone, id] { undone.push_back(id); });
  };
  std::optional<utils::Subscription> moved;
  {
    utils::Subscription first = subscribe(1);
    moved.emplace(std::move(first));
    EXPECT_FALSE(first.IsActive());  // NOLINT(bugprone-use-after-move): the moved-from state
  }
  EXPECT_TRUE(undone.empty());

  // Assigning over a live subscription undoes the old registration first.
  *moved = subscribe(2);
  EXPECT_EQ(undone, (std::vector<int>{1}));
  utils::Subscription& self = *moved;
  *moved = std::move(self);
  EXPECT_EQ(undone, (std::vector<int>{1}));

  std::vector<utils::Subscription> held;
  held.push_back(std::move(*moved));
  held.push_back(subscribe(3));  // the vector grows: moved elements must not undo
  EXPECT_EQ(undone, (std::vector<int>{1}));
  moved.reset();
  held.clear();
  EXPECT_EQ(undone, (std::vector<int>{1, 2, 3}));
}

}  // namespace
