#include "workbook/package/save_plan.hpp"

#include <utility>

namespace brondale {

SavePlan::SavePlan(std::shared_ptr<const Book> book, std::string path)
    : book_(std::move(book)), path_(std::move(path)) {}

void SavePlan::MakeOrWait() {
  std::unique_lock lock(mutex_);
  if (state_ != State::kWaiting) {
    made_.wait(lock, [&] { return state_ == State::kMade; });
    return;
  }
  state_ = State::kMaking;
  lock.unlock();
  // Only the thread that set kMaking reads or releases book_ from here on.
  std::optional<PackagePlan> plan;
  std::exception_ptr failure;
  try {
    plan.emplace(PlanPackage(*book_, path_));
  } catch (...) {
    failure = std::current_exception();
  }
  std::shared_ptr<const Book> book = std::move(book_);
  lock.lock();
  plan_ = std::move(plan);
  failure_ = failure;
  state_ = State::kMade;
  made_.notify_all();
  lock.unlock();
  book.reset();  // perhaps the last hold on it: freed outside the lock
}

void SavePlan::Settle() { MakeOrWait(); }

const PackagePlan& SavePlan::Take() {
  MakeOrWait();
  if (failure_) std::rethrow_exception(failure_);
  return *plan_;
}

}  // namespace brondale
