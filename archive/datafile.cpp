/*
 * Keeps one string for the whole program, handed out by reference.
 */
#include "archive/datafile.h"

namespace qb {

std::string& DataFileName() {
  static std::string name = "ZmData1.dat";
  return name;
}

}  // namespace qb
