#include "calling_convention.h"

#include "store/entry_points.h"

#if defined(_WIN32) && defined(__i386__)

namespace
{

// Calls getError(bufferSize, text) with its two arguments pushed right to left, as __stdcall
// does, and answers how far the stack pointer after the call lies below the one before the
// pushes: 0 when the callee removed its arguments (__stdcall), 8 when it left them (__cdecl).
int stackChangeOfGetError(decltype(server.GetError) getError, IviInt32 bufferSize, char *text)
{
    unsigned before = 0;
    unsigned after = 0;
    unsigned size = static_cast<unsigned>(bufferSize);
    char *buffer = text;
    __asm__ volatile("movl %%esp, %%edi\n\t"
                     "pushl %%edx\n\t"
                     "pushl %%ecx\n\t"
                     "call *%%ebx\n\t"
                     "movl %%esp, %%ecx\n\t"
                     "movl %%edi, %%esp\n\t"
                     : "=D"(before), "+c"(size), "+d"(buffer), "+b"(getError)
                     :
                     : "eax", "memory", "cc");
    after = size;
    return static_cast<int>(before - after);
}

} // namespace

ConventionCheck checkCallingConvention()
{
    ConventionCheck check;
    if (server.GetError == nullptr) {
        check.convention = CallingConvention::notChecked;
        return check;
    }
    char text[256] = "";
    check.stackChange = stackChangeOfGetError(server.GetError, sizeof text, text);
    check.convention =
        check.stackChange == 0 ? CallingConvention::stdcall : CallingConvention::notStdcall;
    return check;
}

#else

ConventionCheck checkCallingConvention()
{
    return {};
}

#endif
