// The current archive name, relative to the application path. Only code 100 changes it.
#pragma once
#include <string>

namespace qb {

std::string& DataFileName();  // "ZmData1.dat" at load

}  // namespace qb
