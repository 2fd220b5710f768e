#include "upgrade/front_end.hpp"

namespace brondale {

int ExitStatus(EndReason reason) {
  switch (reason) {
    case EndReason::kCompleted: return 0;
    case EndReason::kFailed: return 1;
    case EndReason::kRefused: return 2;
    case EndReason::kDeclined: return 3;
    case EndReason::kBusy: return 75;
  }
  return 1;
}

}  // namespace brondale
