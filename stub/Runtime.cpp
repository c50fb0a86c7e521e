// The pieces of the C++ runtime that stub.exe brings itself. The program is
// built without exceptions, but the runtime library is not: its own throw
// helpers, operator new and its std::string would drag the unwinder, the
// exception classes and a second string class into every setup. Here they
// end the process instead: nothing in the stub reaches them but a small
// allocation that fails, which no code could answer better (memory whose
// size comes from outside is a checked allocation, util/ByteBuffer.h).
#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

// The exit code of a process that ran out of memory or met a broken rule of
// the library (what "terminate" would have been).
constexpr UINT kRuntimeFailure = 255;

[[noreturn]] void EndProcess() { ExitProcess(kRuntimeFailure); }

}  // namespace

namespace std {
void __throw_bad_exception() { EndProcess(); }
void __throw_bad_alloc() { EndProcess(); }
void __throw_bad_array_new_length() { EndProcess(); }
void __throw_bad_cast() { EndProcess(); }
void __throw_bad_typeid() { EndProcess(); }
void __throw_logic_error(const char*) { EndProcess(); }
void __throw_domain_error(const char*) { EndProcess(); }
void __throw_invalid_argument(const char*) { EndProcess(); }
void __throw_length_error(const char*) { EndProcess(); }
void __throw_out_of_range(const char*) { EndProcess(); }
void __throw_out_of_range_fmt(const char*, ...) { EndProcess(); }
void __throw_runtime_error(const char*) { EndProcess(); }
void __throw_range_error(const char*) { EndProcess(); }
void __throw_overflow_error(const char*) { EndProcess(); }
void __throw_underflow_error(const char*) { EndProcess(); }
void __throw_system_error(int) { EndProcess(); }
void __throw_bad_function_call() { EndProcess(); }
void __throw_bad_optional_access() { EndProcess(); }
}  // namespace std

// The default terminate handler prints demangled type names; the stub has
// no console to print to.
namespace __gnu_cxx {
void __verbose_terminate_handler() { EndProcess(); }
}  // namespace __gnu_cxx

void* operator new(size_t n) {
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    EndProcess();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return std::malloc(n != 0 ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

// The string class made here, without exceptions, instead of the library's
// copy, which was built with them.
template class std::__cxx11::basic_string<char>;

// Two helpers of the start-up code, in the library's place. A math error
// would be reported on a console, and the stub has none. Data imported from
// libraries is relocated at start-up, and the stub imports none: should a
// change bring one, start-up ends here rather than run on with an address
// left unrelocated.
struct _exception;
extern "C" {
extern const char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern const char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

int _matherr(_exception*) { return 0; }

void _pei386_runtime_relocator() {
    const char* const end = __RUNTIME_PSEUDO_RELOC_LIST_END__;
    if (__RUNTIME_PSEUDO_RELOC_LIST__ != end) EndProcess();
}
}
