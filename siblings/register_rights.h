#pragma once
// Who may change the family's registers (employees, categories): the
// logged user whose rights (has_status) hold the administrator's letter A or
// the manager's letter D. Rights are letters tested anywhere in the text.

#include <string>

#include "framework/settings/globals.h"

namespace till::siblings {

inline bool mayChangeRegisters() {
  const std::string rights = globals::text("has_status");
  return rights.find('A') != std::string::npos || rights.find('D') != std::string::npos;
}

}  // namespace till::siblings
