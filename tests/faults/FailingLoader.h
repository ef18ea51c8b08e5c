// File: FailingLoader.h
// The test program's own dlopen, dlsym and dlerror (FailingLoader.cpp) can
// make one chosen library load or symbol lookup of the engine library fail,
// with a reason that dlerror then reports as the dynamic loader's would.
// Calls from anywhere else (the C++ runtime, the sanitizers, the test) are
// passed on uncounted.
#ifndef TESK_TESTS_FAULTS_FAILINGLOADER_H
#define TESK_TESTS_FAULTS_FAILINGLOADER_H

#include <string>

namespace faults {

// From now on the engine's iNth dlopen or dlsym call (1 the next one) fails,
// once. 0 stops counting; what the functions below say stays.
void failLoaderCall(int iNth);
int loaderCallsCounted();
bool loaderCallFailed();
// The failed call: "dlopen" or "dlsym '<symbol>'", and the library's path.
const std::string& failedCall();
const std::string& failedLibrary();
// The reason the failed call's dlerror gives.
const char* injectedReason();

}  // namespace faults

#endif
