#include "platform/windows/system_error_text.h"

#include "platform/windows/local_memory.h"
#include "platform/windows/wide_text.h"

#include <memory>
#include <string_view>

namespace qv::win {

std::string SystemErrorText(DWORD code, FullStop stop, HMODULE messages) {
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS |
                        (messages != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length =
        ::FormatMessageW(flags, messages, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const LocalMemory<wchar_t> owned(buffer);
    std::wstring_view words(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
    const std::wstring_view ending = stop == FullStop::Dropped ? L"\r\n ." : L"\r\n ";
    const std::size_t last = words.find_last_not_of(ending);
    words = words.substr(0, last == std::wstring_view::npos ? 0 : last + 1);
    return FromWide(words);
}

}  // namespace qv::win
