/* A host linked against the library: through the import library libquenby.dll.a (mingw)
   or Quenby.lib (Microsoft linker) on Windows, through -lquenby on Linux.
   Usage: host_linked FOLDER ARCHIVE */
#include <stdio.h>

#include "session.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: host_linked FOLDER ARCHIVE\n");
    return 2;
  }
  return RunSession(QbFun1, argv[1], argv[2]);
}
