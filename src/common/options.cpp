// The global option and service records.
#include "common/options.h"

namespace tarsel {

OptionsRecord Options;
OptionalServicesRecord OptionalServices;

}  // namespace tarsel
