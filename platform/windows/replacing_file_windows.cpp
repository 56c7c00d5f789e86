#include "platform/replacing_file.h"

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/temporary_name.h"
#include "platform/windows/files_support.h"
#include "platform/windows/in_use_retry_windows.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace qv {
namespace {

// The wording the user is shown: "Cannot create file "PATH". System text".
Exception Failure(const char* what, const std::string& shownPath, DWORD error) {
    return Exception(ErrorKind::Os,
                     std::string(what) + " \"" + shownPath + "\". " + win::SystemText(error));
}

std::string TemporaryNameFor(const std::string& path) {
    return file_paths::TemporaryNameFor(path, "/\\");
}

}  // namespace

EntryKind KindOfEntry(const std::string& path) {
    if (path.empty()) return EntryKind::None;
    const DWORD attributes = ::GetFileAttributesW(win::WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::None;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Link;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return EntryKind::Other;
    }
    return EntryKind::File;
}

struct ReplacingFile::State {
    std::string path;
    std::string shownPath;  // absolute and native, as UTF-8 for messages
    std::optional<std::string> temporary;
    win::UniqueHandle file;
    bool replacesFile = false;
};

ReplacingFile::ReplacingFile(const std::string& path) : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->shownPath = file_paths::NativeForm(file_paths::AbsolutePath(path));
    state_->replacesFile = KindOfEntry(path) == EntryKind::File;
    // CREATE_NEW never opens what is there, a link included; a name taken by chance is drawn
    // again. A new file takes the folder's access rights; only read-only is lent, at the commit.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(path);
        win::UniqueHandle file = win::UniqueHandle(
            ::CreateFileW(win::WidePath(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            throw Failure("Cannot create file", state_->shownPath, error);
        }
        state_->temporary = candidate;
        state_->file = std::move(file);
        break;
    }
    if (!state_->file) throw Failure("Cannot create file", state_->shownPath, ERROR_FILE_EXISTS);
}

ReplacingFile::ReplacingFile(const std::string& path, const std::string& part)
    : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->shownPath = file_paths::NativeForm(file_paths::AbsolutePath(path));
    state_->replacesFile = KindOfEntry(path) == EntryKind::File;
    const std::size_t slash = path.find_last_of("/\\");
    const std::string candidate =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + part;
    // A link of the name is opened itself, and then refused, never followed.
    win::UniqueHandle file(::CreateFileW(
        win::WidePath(candidate).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) throw Failure("Cannot write file", state_->shownPath, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER end{};
    if (!::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        !::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) {
        throw Failure("Cannot write file", state_->shownPath, ERROR_INVALID_HANDLE);
    }
    state_->temporary = candidate;
    state_->file = std::move(file);
}

std::string ReplacingFile::partName() const {
    if (!state_->temporary) return {};
    const std::size_t slash = state_->temporary->find_last_of("/\\");
    return slash == std::string::npos ? *state_->temporary : state_->temporary->substr(slash + 1);
}

std::string ReplacingFile::KeepPart() {
    const std::string name = partName();
    if (name.empty() || !state_->file) return {};
    if (!::FlushFileBuffers(state_->file.get())) {
        Discard();
        return {};
    }
    state_->file.reset();
    state_->temporary.reset();
    return name;
}

ReplacingFile::~ReplacingFile() {
    Discard();
}

void ReplacingFile::Write(const char* data, std::size_t size) {
    if (!state_->file) throw Failure("Cannot write file", state_->shownPath, ERROR_INVALID_HANDLE);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(state_->file.get(), data, chunk, &written, nullptr)) {
            throw Failure("Cannot write file", state_->shownPath, ::GetLastError());
        }
        if (written == 0) throw Failure("Cannot write file", state_->shownPath, ERROR_DISK_FULL);
        data += written;
        size -= written;
    }
}

void ReplacingFile::FlushAndClose() {
    // Flushed before the move, so a power cut cannot leave half a file under the name.
    if (!::FlushFileBuffers(state_->file.get())) {
        const DWORD error = ::GetLastError();
        Discard();
        throw Failure("Cannot write file", state_->shownPath, error);
    }
    state_->file.reset();
}

void ReplacingFile::Commit() {
    if (!state_->temporary || !state_->file) {
        throw Failure("Cannot write file", state_->shownPath, ERROR_INVALID_HANDLE);
    }
    FlushAndClose();
    const std::wstring destination = win::WidePath(state_->path);
    // A read-only file is replaced as on Linux, where the folder alone decides: the attribute
    // is taken off for the move and lent to the new file, as Linux lends the old mode.
    const DWORD replaced =
        state_->replacesFile ? ::GetFileAttributesW(destination.c_str()) : INVALID_FILE_ATTRIBUTES;
    const bool readOnly =
        replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly)
        ::SetFileAttributesW(destination.c_str(), replaced & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // The move replaces a link itself, never what it leads to, and returns once it is on disk.
    // A scanner that holds either file refuses it for a while: it is tried again meanwhile.
    const std::wstring temporary = win::WidePath(*state_->temporary);
    const DWORD error = win::TryWhileInUse([&] {
        return ::MoveFileExW(temporary.c_str(), destination.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    });
    if (error != ERROR_SUCCESS) {
        if (readOnly) ::SetFileAttributesW(destination.c_str(), replaced);
        Discard();
        throw Failure("Cannot create file", state_->shownPath, error);
    }
    state_->temporary.reset();
    if (readOnly) ::SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_READONLY);
}

bool ReplacingFile::replacesFile() const {
    return state_->replacesFile;
}

std::intptr_t ReplacingFile::handle() const {
    return reinterpret_cast<std::intptr_t>(state_->file.get());
}

void ReplacingFile::Discard() {
    state_->file.reset();
    if (state_->temporary) {
        // Nothing may stay beside the entry: a scanner that holds the file delays its removal.
        const std::wstring temporary =
            win::WidePath(*std::exchange(state_->temporary, std::nullopt));
        win::TryWhileInUse([&] { return ::DeleteFileW(temporary.c_str()) != FALSE; });
    }
}

std::string ReplacingFile::CommitKeepingReplaced() {
    if (!state_->temporary || !state_->file) {
        throw Failure("Cannot write file", state_->shownPath, ERROR_INVALID_HANDLE);
    }
    if (KindOfEntry(state_->path) == EntryKind::None) {
        Commit();
        return {};
    }
    FlushAndClose();
    // What stands there moves aside under a name of our own, read-only attribute and all;
    // the name is then free for the new file, which only takes the attribute over.
    const std::wstring destination = win::WidePath(state_->path);
    const DWORD replaced = ::GetFileAttributesW(destination.c_str());
    // A scanner that holds either file refuses each move for a while: each is tried again
    // meanwhile, as a plain replacement is.
    std::string kept;
    for (int attempt = 0; kept.empty() && attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(state_->path);
        const std::wstring aside = win::WidePath(candidate);
        const DWORD error = win::TryWhileInUse([&] {
            return ::MoveFileExW(destination.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) !=
                   FALSE;
        });
        if (error == ERROR_SUCCESS) {
            kept = candidate;
            break;
        }
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        Discard();
        throw Failure("Cannot create file", state_->shownPath, error);
    }
    const std::wstring temporary = win::WidePath(*state_->temporary);
    const DWORD moved = kept.empty() ? ERROR_FILE_EXISTS : win::TryWhileInUse([&] {
        return ::MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_WRITE_THROUGH) !=
               FALSE;
    });
    if (moved != ERROR_SUCCESS) {
        if (!kept.empty()) {
            const std::wstring back = win::WidePath(kept);
            win::TryWhileInUse(
                [&] { return ::MoveFileExW(back.c_str(), destination.c_str(), 0) != FALSE; });
        }
        Discard();
        throw Failure("Cannot create file", state_->shownPath, moved);
    }
    state_->temporary.reset();
    if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_READONLY);
    return kept;
}

bool PutBackKept(const std::string& kept, const std::string& path) {
    if (kept.empty()) return false;
    // The file there now is replaced, read-only or not, as a download replaces it.
    const std::wstring destination = win::WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(destination.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly)
        ::SetFileAttributesW(destination.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    const std::wstring source = win::WidePath(kept);
    if (win::TryWhileInUse([&] {
            return ::MoveFileExW(source.c_str(), destination.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        }) == ERROR_SUCCESS) {
        return true;
    }
    if (readOnly) ::SetFileAttributesW(destination.c_str(), attributes);
    return false;
}

std::string MoveAside(const std::string& path) {
    const std::wstring source = win::WidePath(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(path);
        const std::wstring aside = win::WidePath(candidate);
        // A scanner that holds the file refuses the move for a while.
        const DWORD error = win::TryWhileInUse([&] {
            return ::MoveFileExW(source.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
        });
        if (error == ERROR_SUCCESS) return candidate;
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

}  // namespace qv
