#include "upgrade/settings.hpp"

namespace brondale {

const Settings& BuildSettings() {
  static const Settings kSettings{BRONDALE_SUPPORT_PHONE, BRONDALE_MAKER_NOTICE, BRONDALE_MAKER_PHONE,
                                  BRONDALE_DEVELOPMENT_DIR};
  return kSettings;
}

}  // namespace brondale
