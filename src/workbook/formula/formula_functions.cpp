// The function table (gathered from the family files functions_*.cpp) and
// its lookup by name.
#include "workbook/formula/formula_functions.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "workbook/formula/functions_support.hpp"

namespace brondale {
namespace {

// Function names are short ASCII; a longer name is no function of ours.
constexpr size_t kMaxNameLength = 64;

std::vector<const FunctionInfo*> BuildTable() {
  std::vector<const FunctionInfo*> table;
  for (const auto family : {MathFunctions(), StatisticsFunctions(), ConditionalFunctions(), LogicFunctions(),
                            InformationFunctions(), LookupFunctions(), ReferenceFunctions(), TextFunctions(),
                            TextFormatFunctions(), DateFunctions(), FinanceFunctions(), CharacterFunctions(),
                            AmountTextFunctions(), TextJoinFunctions(), TimeOfDayFunctions(), DateSpanFunctions(),
                            WorkdayFunctions(), XLookupFunctions(), DynamicArrayFunctions(), CellInfoFunctions(),
                            CashflowFunctions(), LoanFunctions(), InterestRateFunctions(), DepreciationFunctions(),
                            ElementaryFunctions(), CombinatoricsFunctions(), MultiplesFunctions(), SumsFunctions(),
                            NumeralsFunctions(), AggregateFunctions(), DescriptiveFunctions(), RegressionFunctions(),
                            DistributionFunctions(), DiscreteFunctions(), HypothesisFunctions(),
                            LeastSquaresFunctions(), DatabaseFunctions(), MatrixFunctions(),
                            FrenchDepreciationFunctions(), CouponFunctions(), SecuritiesFunctions(),
                            OddPeriodFunctions(), ChoiceFunctions(), LetFunctions(), TextSplitFunctions(),
                            ValueTextFunctions(), ThaiBahtFunctions(), ArrayShapeFunctions(), LambdaFunctions(),
                            NumberBaseFunctions(), BitFunctions(), ErrorFunctionFunctions(),
                            ComplexFunctions(), BesselFunctions(), ConvertFunctions()}) {
    for (const FunctionInfo& info : family) table.push_back(&info);
  }
  std::sort(table.begin(), table.end(),
            [](const FunctionInfo* a, const FunctionInfo* b) { return a->name < b->name; });
  return table;
}

const std::vector<const FunctionInfo*>& Table() {
  static const std::vector<const FunctionInfo*> table = BuildTable();
  return table;
}

}  // namespace

const FunctionInfo* FindFunction(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return nullptr;
  std::array<char, kMaxNameLength> buffer;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    buffer[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  const std::string_view upper(buffer.data(), name.size());
  const auto& table = Table();
  const auto it = std::lower_bound(table.begin(), table.end(), upper,
                                   [](const FunctionInfo* info, std::string_view n) { return info->name < n; });
  return it != table.end() && (*it)->name == upper ? *it : nullptr;
}

}  // namespace brondale
