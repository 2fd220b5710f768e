#include "workbook/storage/deferred_saves.hpp"

#include "workbook/workbook_error.hpp"

namespace brondale {

DeferredSaves::DeferredSaves(std::function<void()> before_completing)
    : before_completing_(std::move(before_completing)) {
  worker_ = std::thread([this] { Work(); });
}

DeferredSaves::~DeferredSaves() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  worker_.join();
}

void DeferredSaves::Submit(std::unique_ptr<PendingReplacement> replacement) {
  std::unique_lock lock(mutex_);
  std::string path = replacement->path();
  queue_.push_back({std::move(path), {}, std::move(replacement)});
  changed_.notify_all();
}

void DeferredSaves::Submit(const std::string& path, Prepare prepare) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < kMaxWaiting; });
  queue_.push_back({path, std::move(prepare), nullptr});
  changed_.notify_all();
}

bool DeferredSaves::PendingFor(const std::string& path) const {
  if (running_ && running_->path == path) return true;
  for (const Save& pending : queue_) {
    if (pending.path == path) return true;
  }
  return false;
}

void DeferredSaves::ThrowFailure(std::unique_lock<std::mutex>& lock) {
  if (!failure_) return;
  std::exception_ptr failure = std::move(failure_);
  failure_ = nullptr;
  lock.unlock();
  std::rethrow_exception(failure);
}

void DeferredSaves::WaitFor(const std::string& path) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !PendingFor(path); });
  ThrowFailure(lock);
}

void DeferredSaves::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !running_; });
  ThrowFailure(lock);
}

void DeferredSaves::BeforeCompleting() {
  try {
    before_completing_();
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& error) {
    throw WorkbookError::Save(WorkbookErrorKind::kIoError, running_->path, error.what());
  }
}

void DeferredSaves::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    running_ = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
      if (running_->prepare) running_->replacement = running_->prepare();
      if (before_completing_) BeforeCompleting();
      running_->replacement->Complete();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) {
      // The saves after a failed one are dropped, as if the caller had
      // stopped at it: their files keep their old content.
      if (!failure_) failure_ = failure;
      queue_.clear();
    }
    running_.reset();
    changed_.notify_all();
  }
}

}  // namespace brondale
