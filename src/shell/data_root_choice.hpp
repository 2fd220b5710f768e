// Where the windows find the data set when the command line names none: the
// working directory when it holds comp.vts, otherwise the folder the person
// chooses. The data root used last is kept in the platform's settings store
// and is where the chooser starts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "upgrade/front_end.hpp"
#include "upgrade/run_state.hpp"
#include "upgrade/settings.hpp"

namespace brondale {

// The chooser's caption.
inline constexpr char kChooseDataRootCaption[] = "Choose the folder that holds the Brondale data set (comp.vts)";

// A folder chooser starting at `start`: the chosen folder, or nullopt when
// the person cancels.
using ChooseFolder = std::function<std::optional<std::string>(const std::string& start)>;

// Leaves BaseDir as it is when it holds comp.vts. Otherwise asks `choose`,
// starting at the remembered data root (or the working directory); a chosen
// folder without comp.vts is said so through `front_end` and the chooser
// opens again there. The chosen folder becomes the working directory and
// BaseDir (as if the program had started in it) and is remembered. False
// when the person cancels the chooser, with nothing read.
bool FindDataRoot(RunState& state, const Settings& settings, FrontEnd& front_end, const ChooseFolder& choose);

// The platform's folder chooser, under kChooseDataRootCaption.
std::optional<std::string> ChooseFolderInDialog(const std::string& start);

// The data root used last, if one was kept; and keeping one, written through
// at once (the program ends without running destructors).
std::optional<std::string> RememberedDataRoot();
void RememberDataRootOf(const RunState& state);

}  // namespace brondale
