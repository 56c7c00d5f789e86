/*
 * Keeps a small record file for a partly downloaded file in the working folder, and clears away
 * records that no longer match the listing. A record is found by the name PartialRecordName
 * derives from the file, and it names the part that holds the bytes. RemoveUnlistedParts goes the
 * other way, from the folder's names back to files, and tests each record against the listed name,
 * length and digest.
 */
#include "update/partial_files.h"

#include "platform/error.h"
#include "platform/file_entry.h"
#include "platform/file_paths.h"
#include "platform/file_reader.h"
#include "platform/replacing_file.h"
#include "update/sha256.h"
#include "update/whole_number.h"

#include <algorithm>

namespace qv::partial_files {
namespace {

// Far more than a record holds: a larger file is no record of ours.
constexpr std::size_t kMostRecordBytes = 4096;

// An absent length and one that cannot be read both give nullopt.
std::optional<std::int64_t> LengthOf(const ListedFile& file) {
    return file.length ? ReadWholeNumber64(*file.length) : std::nullopt;
}

// The listed digest as a record spells it; empty when none can be read.
std::string DigestOf(const ListedFile& file) {
    const std::optional<Sha256Digest> digest =
        file.sha256 ? ReadSha256Hex(*file.sha256) : std::nullopt;
    return digest ? Sha256Hex(*digest) : std::string();
}

}  // namespace

std::string RecordText(const std::string& name) {
    std::optional<FileReader> reader = FileReader::Open(name);
    if (!reader) return {};
    // One byte beyond the limit is asked for, so a file of 4097 bytes or more shows itself as too
    // large without being read whole.
    std::string text(kMostRecordBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const std::optional<std::size_t> got = reader->Read(text.data() + size, text.size() - size);
        if (!got) return {};
        if (*got == 0) break;
        size += *got;
    }
    if (size > kMostRecordBytes) return {};
    text.resize(size);
    return text;
}

std::optional<PartialRecord> ReadRecord(const std::string& file) {
    // A missing or oversized record reaches the parser as empty text.
    return ReadPartialRecord(RecordText(PartialRecordName(file)), file);
}

bool WriteRecord(const std::string& file, const PartialRecord& record) {
    try {
        ReplacingFile written(PartialRecordName(file));
        const std::string text = PartialRecordText(record);
        written.Write(text.data(), text.size());
        written.Commit();
        return true;
    } catch (const Exception&) {
        // Failures of type Exception become false; other exception types pass through to the
        // caller.
        return false;
    }
}

void RemoveUnlistedParts(std::span<const ListedFile> listed) {
    for (const std::string& name : file_entry::NamesIn(".")) {
        const std::optional<std::string> file = FileOfPartialRecord(name);
        if (!file) continue;
        const std::optional<PartialRecord> record = ReadRecord(*file);
        const bool fits =
            record && std::any_of(listed.begin(), listed.end(), [&](const ListedFile& f) {
                return f.name == *file && RecordFits(*record, LengthOf(f), DigestOf(f));
            });
        // A record that cannot be read fits nothing and is removed, but no part goes with it,
        // since the part's name is unknown then.
        if (!fits) RemoveRecord(*file, record, true);
    }
}

void RemoveRecord(const std::string& file, const std::optional<PartialRecord>& record,
                  bool withPart) {
    // The record goes first: a part without one is an ordinary leftover, removed at start.
    file_paths::RemoveFile(PartialRecordName(file));
    if (withPart && record) file_paths::RemoveFile(record->part);
}

}  // namespace qv::partial_files
