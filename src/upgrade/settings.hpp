// The four settings whose values are fixed when the program is built.
#pragma once

#include <string>

namespace brondale {

struct Settings {
  std::string support_phone;    // ends the completion and error messages
  std::string maker_notice;     // the start-up window's notice
  std::string maker_phone;      // "Telephone - " followed by this
  std::string development_dir;  // a full path ending in "\"
};

// The values this build was configured with (CMake cache variables
// BRONDALE_SUPPORT_PHONE, BRONDALE_MAKER_NOTICE, BRONDALE_MAKER_PHONE and
// BRONDALE_DEVELOPMENT_DIR).
const Settings& BuildSettings();

}  // namespace brondale
