// The start-up look-up of the optional services.
#pragma once

#include "common/options.h"

namespace tarsel {

// Looks the services up once, by library and entry name, in the table of services this
// build provides. A library or entry that is not provided leaves its entry empty.
void LookUpOptionalServices();

}  // namespace tarsel
