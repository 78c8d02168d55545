// The shared library's export and its load and unload steps.
#include "entry/dispatch.h"
#include "quenby.h"

__attribute__((visibility("default"))) int QbFun1(int funCode, const char* inText, char* ioText) {
  return qb::Dispatch(funCode, inText, ioText);
}

namespace {

__attribute__((constructor)) void LoadLibraryStep() {
  try {
    qb::LibraryAttach();
  } catch (...) {
  }
}

__attribute__((destructor)) void UnloadLibraryStep() {
  try {
    qb::LibraryDetach();
  } catch (...) {
  }
}

}  // namespace
