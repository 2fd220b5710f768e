// The table of each family file, gathered into the one function table by
// function_table.cpp. Internal to the function library.
#pragma once

#include <span>

#include "workbook/formula/eval_context.hpp"

namespace brondale {

// One table per family file; a name appears in one table only.
std::span<const FunctionInfo> MathFunctions();
std::span<const FunctionInfo> StatisticsFunctions();
std::span<const FunctionInfo> ConditionalFunctions();
std::span<const FunctionInfo> LogicFunctions();
std::span<const FunctionInfo> InformationFunctions();
std::span<const FunctionInfo> LookupFunctions();
std::span<const FunctionInfo> ReferenceFunctions();
std::span<const FunctionInfo> TextFunctions();
std::span<const FunctionInfo> TextFormatFunctions();
std::span<const FunctionInfo> DateFunctions();
std::span<const FunctionInfo> FinanceFunctions();
std::span<const FunctionInfo> CharacterFunctions();
std::span<const FunctionInfo> AmountTextFunctions();
std::span<const FunctionInfo> TextJoinFunctions();
std::span<const FunctionInfo> TimeOfDayFunctions();
std::span<const FunctionInfo> DateSpanFunctions();
std::span<const FunctionInfo> WorkdayFunctions();
std::span<const FunctionInfo> XLookupFunctions();
std::span<const FunctionInfo> DynamicArrayFunctions();
std::span<const FunctionInfo> CellInfoFunctions();
std::span<const FunctionInfo> CashflowFunctions();
std::span<const FunctionInfo> LoanFunctions();
std::span<const FunctionInfo> InterestRateFunctions();
std::span<const FunctionInfo> DepreciationFunctions();
std::span<const FunctionInfo> FrenchDepreciationFunctions();
std::span<const FunctionInfo> CouponFunctions();
std::span<const FunctionInfo> SecuritiesFunctions();
std::span<const FunctionInfo> OddPeriodFunctions();
std::span<const FunctionInfo> ElementaryFunctions();
std::span<const FunctionInfo> CombinatoricsFunctions();
std::span<const FunctionInfo> MultiplesFunctions();
std::span<const FunctionInfo> SumsFunctions();
std::span<const FunctionInfo> NumeralsFunctions();
std::span<const FunctionInfo> AggregateFunctions();
std::span<const FunctionInfo> DescriptiveFunctions();
std::span<const FunctionInfo> RegressionFunctions();
std::span<const FunctionInfo> LeastSquaresFunctions();
std::span<const FunctionInfo> DistributionFunctions();
std::span<const FunctionInfo> DiscreteFunctions();
std::span<const FunctionInfo> HypothesisFunctions();
std::span<const FunctionInfo> DatabaseFunctions();
std::span<const FunctionInfo> MatrixFunctions();
std::span<const FunctionInfo> ChoiceFunctions();
std::span<const FunctionInfo> LetFunctions();
std::span<const FunctionInfo> TextSplitFunctions();
std::span<const FunctionInfo> ValueTextFunctions();
std::span<const FunctionInfo> ThaiBahtFunctions();
std::span<const FunctionInfo> ArrayShapeFunctions();
std::span<const FunctionInfo> LambdaFunctions();
std::span<const FunctionInfo> NumberBaseFunctions();
std::span<const FunctionInfo> BitFunctions();
std::span<const FunctionInfo> ErrorFunctionFunctions();
std::span<const FunctionInfo> ComplexFunctions();
std::span<const FunctionInfo> BesselFunctions();
std::span<const FunctionInfo> ConvertFunctions();

}  // namespace brondale
