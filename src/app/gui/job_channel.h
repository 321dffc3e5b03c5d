#pragma once
// How a background job hands lines and results to the window: each post runs
// later on the UI thread, in the order posted, and only while the window
// lives. A worker never touches a control itself.
#include <functional>
#include <mutex>
#include <utility>

#include <QMetaObject>
#include <QObject>

namespace corvane {

class JobChannel {
 public:
  explicit JobChannel(QObject* target) : target_(target) {}

  // Safe from any thread. Qt drops queued calls whose receiver is deleted, and
  // detach() under the same lock keeps a post from racing that deletion.
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (target_) QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
  }
  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* target_;
};

}  // namespace corvane
