// The plan of a save through a batch (PlanPackage), made from the book by
// whichever thread needs it first: the batch's worker when the save's turn
// comes, or the workbook's own thread when it is about to touch the book
// before then. Until the plan is made the book must not change; once it is
// made the plan lets go of the book, so a book the workbook has replaced in
// the meantime is freed by the thread that made the plan.
// Internal to the workbook component.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "workbook/model/book_model.hpp"
#include "workbook/package/package_writer.hpp"

namespace brondale {

class SavePlan {
 public:
  SavePlan(std::shared_ptr<const Book> book, std::string path);
  SavePlan(const SavePlan&) = delete;
  SavePlan& operator=(const SavePlan&) = delete;

  // For the workbook's thread: once it returns, the plan no longer reads the
  // book. Makes the plan unless another thread makes or made it, and then
  // waits for it. A failure of the making is kept for Take.
  void Settle();
  // For the worker: the plan, made now unless made already. Throws what
  // PlanPackage threw.
  const PackagePlan& Take();

 private:
  // Makes the plan on this thread, or waits while another makes it.
  void MakeOrWait();

  std::mutex mutex_;
  std::condition_variable made_;
  enum class State { kWaiting, kMaking, kMade } state_ = State::kWaiting;
  std::shared_ptr<const Book> book_;  // until the plan is made
  const std::string path_;
  std::optional<PackagePlan> plan_;
  std::exception_ptr failure_;
};

}  // namespace brondale
