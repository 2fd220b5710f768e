// Intersection and union of references; see reference_operators.hpp.
#include "workbook/formula/reference_operators.hpp"

#include <algorithm>
#include <vector>

namespace brondale {
namespace {

// The error to give instead of combining `left` and `right`, if any.
const EvalValue* Refused(const EvalValue& left, const EvalValue& right) {
  static const EvalValue kNoReference = EvalValue::Error(ErrorCode::kValue);
  if (left.IsError()) return &left;
  if (right.IsError()) return &right;
  if (!left.IsReference() || !right.IsReference()) return &kNoReference;
  return nullptr;
}

}  // namespace

EvalValue Intersect(const EvalValue& left, const EvalValue& right) {
  if (const EvalValue* refused = Refused(left, right)) return *refused;
  std::vector<RangeRef> shared;
  for (const RangeRef& a : ReferenceAreas(left)) {
    for (const RangeRef& b : ReferenceAreas(right)) {
      if (a.sheet != b.sheet) continue;
      RangeRef both = a;
      both.first_row = std::max(a.first_row, b.first_row);
      both.first_col = std::max(a.first_col, b.first_col);
      both.last_row = std::min(a.last_row, b.last_row);
      both.last_col = std::min(a.last_col, b.last_col);
      if (both.first_row <= both.last_row && both.first_col <= both.last_col) shared.push_back(both);
    }
  }
  if (shared.empty()) return EvalValue::Error(ErrorCode::kNull);
  return EvalValue::Areas(std::move(shared));
}

EvalValue Union(const EvalValue& left, const EvalValue& right) {
  if (const EvalValue* refused = Refused(left, right)) return *refused;
  std::vector<RangeRef> areas(ReferenceAreas(left).begin(), ReferenceAreas(left).end());
  areas.insert(areas.end(), ReferenceAreas(right).begin(), ReferenceAreas(right).end());
  return EvalValue::Areas(std::move(areas));
}

}  // namespace brondale
