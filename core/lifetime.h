// The program's one lifetime tool: an owner holds a LifeAnchor once; work bound through it
// runs only while the owner lives, and a registration hands back a Subscription that undoes
// itself when it goes.
//
// Threads: an anchor is made and destroyed on its owner's thread (the UI thread for views and
// controllers). Its LifeTokens may be copied, kept and checked on any thread, but a check only
// says the owner lives at that instant: it stays alive for the call only when the check runs
// on the thread that destroys the owner. So a worker never calls a bound function itself; it
// posts it to the owner's thread, and the check happens there. An object owned by a shared_ptr
// needs no anchor: BindWhileAlive on its weak_ptr holds it for the call, on any thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace utils {

// Wraps `body` so that it runs only while `weak` still points at its object, which it keeps
// alive for the call. Any thread.
template <typename T, typename Body>
auto BindWhileAlive(std::weak_ptr<T> weak, Body body) {
  return [weak = std::move(weak), body = std::move(body)](auto&&... args) mutable {
    if (const std::shared_ptr<T> held = weak.lock()) body(std::forward<decltype(args)>(args)...);
  };
}

// A weak view of an owner's life. A default token belongs to nobody and is never alive.
class LifeToken {
 public:
  LifeToken() = default;

  // Any thread; see the header's note for what the answer is worth off the owner's thread.
  bool IsAlive() const { return !life_.expired(); }

  // `body` wrapped to run only while the owner lives. Call the result on the owner's thread.
  template <typename Body>
  auto Bind(Body body) const {
    return BindWhileAlive(life_, std::move(body));
  }

 private:
  friend class LifeAnchor;
  explicit LifeToken(std::weak_ptr<const void> life) : life_(std::move(life)) {}

  std::weak_ptr<const void> life_;
};

// Held once by an owner, as its member; its tokens die with it. Neither copied nor moved: a
// token stands for one owner at one address.
class LifeAnchor {
 public:
  LifeAnchor() = default;
  LifeAnchor(const LifeAnchor&) = delete;
  LifeAnchor& operator=(const LifeAnchor&) = delete;

  LifeToken GetToken() const { return LifeToken(life_); }

  // `body` wrapped to run only while the owner lives; call the result on the owner's thread.
  // An empty std::function stays empty, so "no callback" survives the wrapping.
  template <typename Body>
  auto Bind(Body body) const {
    return GetToken().Bind(std::move(body));
  }
  template <typename R, typename... Args>
  std::function<R(Args...)> Bind(std::function<R(Args...)> body) const {
    if (!body) return {};
    return GetToken().Bind(std::move(body));
  }

 private:
  std::shared_ptr<const void> life_ = std::make_shared<const char>(0);
};

// A registration that undoes itself when it goes (or on Reset). Move-only; a moved-from or
// default one undoes nothing. Destroy it on the thread its registry expects.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> undo) : undo_(std::move(undo)) {}
  Subscription(Subscription&& other) noexcept : undo_(std::exchange(other.undo_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      undo_ = std::exchange(other.undo_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  // Undoes the registration now; later calls do nothing.
  void Reset() {
    if (std::function<void()> undo = std::exchange(undo_, {})) undo();
  }
  bool IsActive() const { return static_cast<bool>(undo_); }

 private:
  std::function<void()> undo_;
};

}  // namespace utils
