#pragma once
// The one owner for memory the system allocated for us with LocalAlloc (a message's text, a
// security identifier spelled out).

#include <windows.h>

#include <memory>

namespace qv::win {

struct LocalFreer {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreer>;

}  // namespace qv::win
