#pragma once
// The window test programs' one main: a scratch home, the application
// object, then the tests. A program that needs more before the application
// exists (a display of its own) registers it here from a static initialiser.

namespace orbx::uitest {

// Run once by main, after the scratch home is made and before the
// application object. Returns true, for use in an initialiser.
bool RunBeforeApplication(void (*prepare)());

}  // namespace orbx::uitest
