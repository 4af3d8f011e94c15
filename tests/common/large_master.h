// A large master store, for the tests that need a run to spend a while on its file.
#ifndef KESTRUM_TEST_LARGE_MASTER_H
#define KESTRUM_TEST_LARGE_MASTER_H

#include <string>

inline constexpr int largeMasterModules = 4000;

// A master store of `modules` modules of 20 components (about 2.4 kB each: 4000 make some
// 10 MB), written as text, since only its bytes matter to these tests.
std::string largeMasterText(int modules = largeMasterModules);

#endif
