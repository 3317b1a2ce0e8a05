// The pieces of the C++ runtime the stub needs, without the exception
// machinery that the library's own versions bring along (unwinder, type
// information, exception classes and the strings they hold: more than half
// of the program). The stub is built without exceptions; where the library
// would throw, there is nothing left to do but end the program.

#include <windows.h>

#include <cstddef>
#include <new>

namespace {

[[noreturn]] void OutOfLuck() { ExitProcess(3); }

void* Allocate(std::size_t size) {
    void* p = HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
    if (p == nullptr) OutOfLuck();
    return p;
}

void Release(void* p) {
    if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace std {
[[noreturn]] void __throw_bad_alloc() { OutOfLuck(); }
[[noreturn]] void __throw_bad_array_new_length() { OutOfLuck(); }
[[noreturn]] void __throw_length_error(const char*) { OutOfLuck(); }
[[noreturn]] void __throw_logic_error(const char*) { OutOfLuck(); }
[[noreturn]] void __throw_out_of_range(const char*) { OutOfLuck(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { OutOfLuck(); }
[[noreturn]] void __throw_invalid_argument(const char*) { OutOfLuck(); }
}  // namespace std
