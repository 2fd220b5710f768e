#include "workbook/formula/recalculation.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <span>
#include <vector>

#include "workbook/formula/formula_ast.hpp"
#include "workbook/formula/formula_evaluator.hpp"
#include "workbook/formula/formula_lexer.hpp"
#include "workbook/formula/formula_parser.hpp"
#include "workbook/formula/formula_printer.hpp"
#include "workbook/formula/precedents.hpp"
#include "workbook/formula/unreadable_formula.hpp"
#include "workbook/formula/utf8_text.hpp"
#include "workbook/model/cell_name.hpp"

namespace brondale {
namespace {

// What a formula uses that recomputing cannot evaluate, in a user's words,
// with the part of the formula that writes it: a reference that reaches
// outside this workbook.
std::string DescribeUnevaluable(const Node& node) {
  std::string written = PrintFormula(node);
  if (!node.blanks.empty()) written.erase(0, node.blanks[0].size());
  return "a reference to another workbook (" + written + ")";
}

struct FormulaCell {
  int32_t sheet;
  uint32_t row;  // 0-based
  uint16_t col;  // 0-based
  uint32_t formula;
};

class Recalculation final : public FormulaResults {
 public:
  Recalculation(Book& book, double now) : book_(book), evaluator_(book, *this, now) {}

  void Run() {
    Collect();
    Parse();
    Order();
    for (const auto& group : groups_) {
      if (group.cyclic) {
        for (uint32_t id : group.members) {
          results_[id] = Result{CellKind::kError, static_cast<uint8_t>(kCircularReferenceError), 0};
          state_[id] = kDone;
        }
        continue;
      }
      for (uint32_t id : group.members) EvaluateNode(id);
    }
    Commit();
  }

  EvalValue ResultOf(int32_t sheet, uint32_t, uint16_t, uint32_t formula_index) override {
    const uint32_t id = node_of_formula_[sheet][formula_index];
    if (state_[id] == kEvaluating) return EvalValue::Error(kCircularReferenceError);
    if (state_[id] == kPending) EvaluateNode(id);
    return ValueOf(results_[id]);
  }

 private:
  enum State : uint8_t { kPending, kEvaluating, kDone };
  struct Group {
    std::vector<uint32_t> members;
    bool cyclic = false;
  };

  // The formulas that cells hold, in sheet, row and column order; found from
  // the sheets' formula lists, so the cost follows the formulas, not the cells.
  void Collect() {
    node_of_formula_.resize(book_.sheets.size());
    for (size_t s = 0; s < book_.sheets.size(); ++s) {
      const Sheet& sheet = book_.sheets[s];
      for (uint32_t i = 0; i < sheet.formulas().size(); ++i) {
        const Formula& formula = sheet.formulas()[i];
        const CellSlot* slot = sheet.Find(formula.row, formula.col);
        if (slot != nullptr && slot->kind == CellKind::kFormula && slot->id == i) {
          cells_.push_back({static_cast<int32_t>(s), formula.row, formula.col, i});
        }
      }
    }
    std::sort(cells_.begin(), cells_.end(), [](const FormulaCell& a, const FormulaCell& b) {
      if (a.sheet != b.sheet) return a.sheet < b.sheet;
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    for (size_t s = 0; s < book_.sheets.size(); ++s) {
      // Formulas that no cell holds any more keep no node.
      node_of_formula_[s].assign(book_.sheets[s].formulas().size(), UINT32_MAX);
    }
    for (uint32_t id = 0; id < cells_.size(); ++id) node_of_formula_[cells_[id].sheet][cells_[id].formula] = id;
    results_.resize(cells_.size());
    state_.assign(cells_.size(), kPending);
  }

  [[noreturn]] void Fail(const FormulaCell& cell, WorkbookErrorKind kind, const std::string& cause) const {
    throw RecomputeFault{kind, static_cast<size_t>(cell.sheet), cell.row, cell.col, cause};
  }

  void Parse() {
    for (const FormulaCell& cell : cells_) {
      Formula& formula = book_.sheets[cell.sheet].formulas()[cell.formula];
      const std::string_view text = book_.strings.Get(formula.text_id);
      if (!formula.parsed) {
        try {
          formula.parsed = ReadFormula(text);
        } catch (const FormulaSyntaxError& e) {
          Fail(cell, WorkbookErrorKind::kBadValue, DescribeUnreadable(text, e));
        }
      }
      if (const Node* missing = formula.parsed->missing_function) {
        Fail(cell, WorkbookErrorKind::kUnsupported,
             "its formula calls " + CanonicalFunctionName(missing->text) +
                 ", a function this engine does not have");
      }
      if (const std::optional<std::string> fault = evaluator_.references().NameFault(*formula.parsed, cell.sheet)) {
        Fail(cell, WorkbookErrorKind::kUnsupported, "its formula \"=" + std::string(text) + "\" " + *fault);
      }
      if (const Node* unevaluable = evaluator_.references().OutsideReference(*formula.parsed, cell.sheet)) {
        Fail(cell, WorkbookErrorKind::kUnsupported,
             "its formula \"=" + std::string(text) + "\" uses " + DescribeUnevaluable(*unevaluable) +
                 ", which recomputing cannot evaluate yet");
      }
    }
  }

  // The formula cells that `id` reads through the references written in it.
  void Dependencies(uint32_t id, std::vector<uint32_t>& out) {
    out.clear();
    const FormulaCell& cell = cells_[id];
    const Formula& formula = book_.sheets[cell.sheet].formulas()[cell.formula];
    precedents_.clear();
    AppendPrecedents(*formula.parsed, cell.sheet, static_cast<int32_t>(cell.row + 1),
                     static_cast<int32_t>(cell.col + 1), evaluator_.references(), precedents_);
    for (const RangeRef& block : precedents_) {
      const RangeRef* range = &block;
      if (range->IsCell()) {
        const CellSlot* slot = book_.sheets[range->sheet].Find(static_cast<uint32_t>(range->first_row - 1),
                                                               static_cast<uint16_t>(range->first_col - 1));
        if (slot != nullptr && slot->kind == CellKind::kFormula) {
          out.push_back(node_of_formula_[range->sheet][slot->id]);
        }
        continue;
      }
      // cells_ is in sheet, row, column order: scan the block's rows only.
      const FormulaCell low{range->sheet, static_cast<uint32_t>(range->first_row - 1), 0, 0};
      auto it = std::lower_bound(cells_.begin(), cells_.end(), low, [](const FormulaCell& a, const FormulaCell& b) {
        return a.sheet != b.sheet ? a.sheet < b.sheet : a.row < b.row;
      });
      for (; it != cells_.end() && it->sheet == range->sheet &&
             it->row <= static_cast<uint32_t>(range->last_row - 1);
           ++it) {
        if (it->col >= range->first_col - 1 && it->col <= range->last_col - 1) {
          out.push_back(static_cast<uint32_t>(it - cells_.begin()));
        }
      }
    }
  }

  // Tarjan's strongly connected components, without recursion so that long
  // chains of formulas cannot exhaust the stack. Components come out with
  // every component they depend on before them.
  void Order() {
    const uint32_t n = static_cast<uint32_t>(cells_.size());
    constexpr uint32_t kUnvisited = UINT32_MAX;
    std::vector<uint32_t> index(n, kUnvisited), low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<uint32_t> stack;
    // Each node's dependencies, one after the other: node v's are
    // targets[starts[v]] up to targets[starts[v + 1]].
    std::vector<uint32_t> starts(n + 1, 0);
    std::vector<uint32_t> targets;
    targets.reserve(n);
    std::vector<uint32_t> deps;
    for (uint32_t id = 0; id < n; ++id) {
      Dependencies(id, deps);
      targets.insert(targets.end(), deps.begin(), deps.end());
      starts[id + 1] = static_cast<uint32_t>(targets.size());
    }
    const auto edges_of = [&](uint32_t v) {
      return std::span<const uint32_t>(targets.data() + starts[v], starts[v + 1] - starts[v]);
    };
    struct Frame {
      uint32_t node;
      size_t next_edge;
    };
    std::vector<Frame> frames;
    uint32_t counter = 0;
    for (uint32_t start = 0; start < n; ++start) {
      if (index[start] != kUnvisited) continue;
      frames.push_back({start, 0});
      index[start] = low[start] = counter++;
      stack.push_back(start);
      on_stack[start] = true;
      while (!frames.empty()) {
        Frame& frame = frames.back();
        const uint32_t v = frame.node;
        const std::span<const uint32_t> edges = edges_of(v);
        if (frame.next_edge < edges.size()) {
          const uint32_t w = edges[frame.next_edge++];
          if (index[w] == kUnvisited) {
            index[w] = low[w] = counter++;
            stack.push_back(w);
            on_stack[w] = true;
            frames.push_back({w, 0});
          } else if (on_stack[w]) {
            low[v] = std::min(low[v], index[w]);
          }
          continue;
        }
        if (low[v] == index[v]) {
          Group group;
          uint32_t w;
          do {
            w = stack.back();
            stack.pop_back();
            on_stack[w] = false;
            group.members.push_back(w);
          } while (w != v);
          group.cyclic = group.members.size() > 1 || std::find(edges.begin(), edges.end(), v) != edges.end();
          // Members of an acyclic group are single cells; keep sheet order.
          std::reverse(group.members.begin(), group.members.end());
          groups_.push_back(std::move(group));
        }
        frames.pop_back();
        if (!frames.empty()) {
          const uint32_t parent = frames.back().node;
          low[parent] = std::min(low[parent], low[v]);
        }
      }
    }
  }

  void EvaluateNode(uint32_t id) {
    if (state_[id] != kPending) return;
    state_[id] = kEvaluating;
    const FormulaCell& cell = cells_[id];
    const Formula& formula = book_.sheets[cell.sheet].formulas()[cell.formula];
    results_[id] = Keep(evaluator_.EvaluateCell(*formula.parsed->tree, cell.sheet, static_cast<int32_t>(cell.row + 1),
                                           static_cast<int32_t>(cell.col + 1)));
    state_[id] = kDone;
  }

  // A result as the recalculation keeps it: the model's kinds, texts aside.
  struct Result {
    CellKind kind = CellKind::kNumber;
    uint8_t code = 0;      // kBoolean: 0 or 1; kError: an ErrorCode
    double number = 0;     // kNumber; kText: index in texts_
  };

  Result Keep(const EvalValue& value) {
    switch (value.type) {
      case EvalValue::Type::kNumber: return {CellKind::kNumber, 0, value.number};
      case EvalValue::Type::kBoolean: return {CellKind::kBoolean, static_cast<uint8_t>(value.number != 0), 0};
      case EvalValue::Type::kError: return {CellKind::kError, static_cast<uint8_t>(value.error), 0};
      case EvalValue::Type::kText:
        texts_.push_back(value.text);
        return {CellKind::kText, 0, static_cast<double>(texts_.size() - 1)};
      default: return {CellKind::kNumber, 0, 0};
    }
  }

  EvalValue ValueOf(const Result& result) const {
    switch (result.kind) {
      case CellKind::kBoolean: return EvalValue::Boolean(result.code != 0);
      case CellKind::kError: return EvalValue::Error(static_cast<ErrorCode>(result.code));
      case CellKind::kText: return EvalValue::Text(texts_[static_cast<size_t>(result.number)]);
      default: return EvalValue::Number(result.number);
    }
  }

  void Commit() {
    for (size_t id = 0; id < cells_.size(); ++id) {
      const FormulaCell& cell = cells_[id];
      const Result& kept = results_[id];
      Value result;
      result.kind = kept.kind;
      result.code = kept.code;
      if (kept.kind == CellKind::kText) {
        result.string_id = book_.strings.Add(texts_[static_cast<size_t>(kept.number)]);
      } else {
        result.number = kept.number;
      }
      book_.sheets[cell.sheet].formulas()[cell.formula].result = result;
    }
  }

  Book& book_;
  FormulaEvaluator evaluator_;
  std::vector<FormulaCell> cells_;
  std::vector<std::vector<uint32_t>> node_of_formula_;  // by sheet, by formula index
  std::vector<Result> results_;
  std::vector<std::string> texts_;
  std::vector<State> state_;
  std::vector<Group> groups_;
  std::vector<RangeRef> precedents_;  // Dependencies' list, kept to reuse its memory
};

}  // namespace

void RecomputeBook(Book& book, double now) { Recalculation(book, now).Run(); }

double SerialNow() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // Serial 25569 is 1 January 1970 in the 1900 date system.
  const std::time_t as_utc = timegm(&local);
  return 25569.0 + static_cast<double>(as_utc) / 86400.0;
}

}  // namespace brondale
