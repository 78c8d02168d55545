/* A host that loads the library at run time, as most hosts of Quenby.dll do:
   LoadLibrary and GetProcAddress on Windows, dlopen and dlsym on Linux.
   Usage: host_dynamic LIBRARY FOLDER ARCHIVE */
#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "session.h"

int main(int argc, char **argv) {
  int result;
#ifdef _WIN32
  HMODULE library;
  QbFun1Proc qbFun1;
#else
  void *library;
  QbFun1Proc qbFun1;
#endif
  if (argc != 4) {
    fprintf(stderr, "usage: host_dynamic LIBRARY FOLDER ARCHIVE\n");
    return 2;
  }
#ifdef _WIN32
  library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  /* By name; MAKEINTRESOURCEA(1), the ordinal, finds the same function. */
  qbFun1 = (QbFun1Proc)(void (*)(void))GetProcAddress(library, "QbFun1");
#else
  library = dlopen(argv[1], RTLD_NOW);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  *(void **)&qbFun1 = dlsym(library, "QbFun1");
#endif
  if (qbFun1 == NULL) {
    fprintf(stderr, "%s has no QbFun1\n", argv[1]);
    return 1;
  }
  result = RunSession(qbFun1, argv[2], argv[3]);
  /* Unloading runs the library's unload step; no call may be running. */
#ifdef _WIN32
  FreeLibrary(library);
#else
  dlclose(library);
#endif
  return result;
}
