#include "update/download_target.h"

#include "platform/error.h"
#include "platform/file_mode.h"
#include "platform/file_paths.h"
#include "platform/file_reader.h"
#include "platform/writeback.h"

#include <string_view>
#include <vector>

namespace qv {
namespace {

// The file is synced before it replaces the destination. Handing finished stretches to the
// disk while the transfer goes on keeps that sync short instead of a long wait at the end.
constexpr std::int64_t kWritebackStep = 8 * 1024 * 1024;

Exception CannotCreate(const std::string& path, std::string_view reason) {
    return Exception(ErrorKind::Os, "Cannot create file \"" + file_paths::NativeForm(path) +
                                        "\". " + std::string(reason));
}

// A link of the name is neither followed nor refused: it is replaced like a file.
DestinationState StateOf(const std::string& path) {
    switch (KindOfEntry(path)) {
        case EntryKind::Other:
            return DestinationState::NotAFile;
        case EntryKind::File:
            return file_paths::IsReplaceable(path) ? DestinationState::WritableFile
                                                   : DestinationState::ReadOnlyFile;
        case EntryKind::None:
        case EntryKind::Link:
            break;
    }
    return DestinationState::Free;
}

std::string CheckedPath(const std::string& destination) {
    std::string path = file_paths::AbsolutePath(destination);
    if (const auto refusal = DestinationRefusal(StateOf(path))) throw CannotCreate(path, *refusal);
    return path;
}

}  // namespace

DownloadTarget::DownloadTarget(const std::string& destination, const DownloadExpectation& expected)
    : path_(CheckedPath(destination)), expected_(expected) {
    file_.emplace(path_);
    StartDigest();
}

DownloadTarget::DownloadTarget(const std::string& destination, const DownloadExpectation& expected,
                               const std::string& part)
    : path_(CheckedPath(destination)), expected_(expected) {
    // The part lies beside the destination; '/' separates on every system.
    const std::size_t slash = destination.rfind('/');
    const std::string partPath =
        (slash == std::string::npos ? std::string() : destination.substr(0, slash + 1)) + part;
    // Read through and closed before the part is opened to be written: Windows would refuse
    // a second handle on it.
    {
        std::optional<FileReader> reader = FileReader::Open(partPath);
        if (!reader) throw CannotCreate(path_, "The kept part cannot be read.");
        StartDigest();
        // What is held counts as if it had just arrived: the bound and the digest cover it.
        std::vector<char> buffer(std::size_t{1} << 20);
        while (true) {
            const std::optional<std::size_t> got = reader->Read(buffer.data(), buffer.size());
            if (!got) throw CannotCreate(path_, "The kept part cannot be read.");
            if (*got == 0) break;
            const auto length = static_cast<std::int64_t>(*got);
            if (!expected_.size || written_ + length >= *expected_.size) {
                throw CannotCreate(path_, "The kept part is not a part of the listed file.");
            }
            if (digest_) digest_->Update(buffer.data(), *got);
            written_ += length;
        }
    }
    file_.emplace(path_, part);
    writebackFrom_ = written_;
}

void DownloadTarget::StartDigest() {
    // A program's digest is taken whatever the listing says: it names the build should it not
    // start.
    digest_.reset();
    if (expected_.sha256 || expected_.program) digest_.emplace();
}

void DownloadTarget::Restart() {
    file_.reset();  // its temporary file goes with it
    file_.emplace(path_);
    StartDigest();
    finished_.reset();
    written_ = 0;
    writebackFrom_ = 0;
}

std::string DownloadTarget::KeepPart() {
    return file_ ? file_->KeepPart() : std::string();
}

void DownloadTarget::Write(const char* data, std::size_t size) {
    const auto length = static_cast<std::int64_t>(size);
    // A body longer than the listing says can only be wrong, however long it would go on.
    if (GoesPastBound(expected_, written_, length)) {
        throw Exception(ErrorKind::Transfer, "The server sent more than the expected " +
                                                 std::to_string(*MostBytes(expected_)) +
                                                 " bytes for \"" + file_paths::NativeForm(path_) +
                                                 "\"; the download was stopped.");
    }
    file_->Write(data, size);
    if (digest_) digest_->Update(data, size);
    written_ += length;
    if (written_ - writebackFrom_ >= kWritebackStep) {
        StartWriteback(file_->handle(), writebackFrom_, written_ - writebackFrom_);
        writebackFrom_ = written_;
    }
}

bool DownloadTarget::Matches() {
    if (digest_ && !finished_) finished_ = digest_->Finish();
    return MatchesExpectation(expected_, written_, expected_.sha256 ? finished_ : std::nullopt);
}

bool DownloadTarget::Commit(std::string* kept) {
    // Nothing that fails from here on may cost the old file; the temporary file goes whenever
    // it is not put in place.
    try {
        if (!Matches()) {
            file_->Discard();
            return false;
        }
        // The temporary file was made with the mode of the file it replaces, or as a plain
        // data file when there was none.
        if (GetsProgramMode(expected_, file_->replacesFile())) SetNewProgramMode(file_->handle());
        if (kept) {
            *kept = file_->CommitKeepingReplaced();
        } else {
            file_->Commit();
        }
        return true;
    } catch (const Exception&) {
        file_->Discard();
        return false;
    }
}

}  // namespace qv
