// Whether the library's calls leave the stack as __stdcall does, which only a 32-bit Windows
// program can see. There a function's name does not tell __stdcall from __cdecl, and a library
// of __cdecl functions would corrupt the stack of kestrum (and kestrum-store) at the first call:
// the callee leaves its arguments on the stack for a caller that trusts it to remove them.
//
// The check calls IviConfig_GetError through the declared convention from a few instructions of
// its own that note the stack pointer before the arguments are pushed and after the call
// returns, and put it back either way.
#ifndef KESTRUM_STORE_CALLING_CONVENTION_H
#define KESTRUM_STORE_CALLING_CONVENTION_H

enum class CallingConvention {
    notApplicable, // a 64-bit or a POSIX program: one calling convention only
    notChecked,    // the library has no IviConfig_GetError
    stdcall,
    notStdcall,
};

struct ConventionCheck {
    CallingConvention convention = CallingConvention::notApplicable;
    int stackChange = 0; // bytes the call left on the stack
};

ConventionCheck checkCallingConvention();

#endif
