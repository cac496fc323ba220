#pragma once
// The library's own instance handle. Windows gives it to the library's entry routine when it
// loads the library, and the entry routine records it here; every resource, class and dialog
// the library makes for itself names this instance.
#include "platform/win_types.h"

// The library's instance handle; 0 when the library is not loaded (not yet, freed again, or
// its module gone with the module table, even when another module has its number now).
HINSTANCE lv_library_instance();

namespace lv::core {

// Records `instance` as the library's own (its entry routine, once the module is in the
// table): the record names that one load, not merely the number, so a later module that is
// given the same number is not taken for the library. 0 (or a handle not loaded) forgets it
// (its exit routine).
void record_library_instance(HINSTANCE instance);

}  // namespace lv::core
