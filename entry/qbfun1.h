// The library's one export. Hosts call it with stdcall on 32-bit Windows.
#pragma once
#include <cstdint>

#ifdef _WIN32
#define QB_STDCALL __stdcall
#else
#define QB_STDCALL
#endif

extern "C" {
int32_t QB_STDCALL QbFun1(int32_t funCode, const char* inText, char* ioText);
typedef int32_t(QB_STDCALL* QbFun1Proc)(int32_t, const char*, char*);
}
