// The command entry behind QbFun1: the table of operation codes, the integrity gate, the
// state kept between calls, and the library's load and unload steps.
#pragma once
#include <cstdint>
#include <string>

namespace qb {

// Runs one call as QbFun1 does; never raises.
int32_t Dispatch(int32_t funCode, const char* inText, char* ioText);

// -1 until the gate has let a call through; 1 switched off by configuration; 2 passed.
int32_t& CrcGateState();
std::string& CodecResult();

// Load: creates the service object and names the application "Quenby".
void LibraryAttach();
// Unload, in reverse order of loading.
void LibraryDetach();

}  // namespace qb
