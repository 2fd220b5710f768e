// The last steps of saves (the new file's flush, its rename over the old
// file, the folder's flush) run on a worker thread, in the order of the
// saves, while the caller goes on; a save may also leave the making of its
// new file to that thread. Internal to the workbook component; the public
// face is Workbook's SaveBatch.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "workbook/storage/atomic_file.hpp"

namespace brondale {

class DeferredSaves {
 public:
  // `before_completing` as SaveBatch says.
  explicit DeferredSaves(std::function<void()> before_completing = {});
  // Waits for the pending saves; a failure not yet thrown is dropped.
  ~DeferredSaves();
  DeferredSaves(const DeferredSaves&) = delete;
  DeferredSaves& operator=(const DeferredSaves&) = delete;

  // Queues the completion of `replacement`.
  void Submit(std::unique_ptr<PendingReplacement> replacement);
  // Queues the save of the file at `path` whose new file `prepare` makes
  // (on the worker, in turn; it throws as PrepareReplacement does), then
  // its completion. Waits first while kMaxWaiting saves wait already, so
  // that what they hold stays bounded.
  using Prepare = std::function<std::unique_ptr<PendingReplacement>()>;
  void Submit(const std::string& path, Prepare prepare);

  static constexpr size_t kMaxWaiting = 4;
  // Waits until no save of `path` is pending; then throws the failure of
  // any pending save that failed since the last throw.
  void WaitFor(const std::string& path);
  // Waits until every save is complete; then throws as WaitFor.
  void Finish();

 private:
  void Work();
  void BeforeCompleting();  // on the worker, for running_
  bool PendingFor(const std::string& path) const;  // with mutex_ held
  void ThrowFailure(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  // A save waiting or running: its file, and its new file made or to make.
  struct Save {
    std::string path;
    Prepare prepare;
    std::unique_ptr<PendingReplacement> replacement;
  };
  std::deque<Save> queue_;
  std::optional<Save> running_;
  std::exception_ptr failure_;
  std::function<void()> before_completing_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace brondale
