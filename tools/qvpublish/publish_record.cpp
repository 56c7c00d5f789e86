#include "tools/qvpublish/publish_record.h"

#include "update/whole_number.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace qv::publish {
namespace {

constexpr std::string_view kHeader = "qvpublish-record 1\n";

// Takes the line at the front of `text` (without its LF); nullopt when no LF ends it.
std::optional<std::string_view> TakeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return line;
}

// The number after "NAME " on a line, when the line is exactly that and the number is >= 0.
std::optional<std::int64_t> NamedNumber(std::string_view line, std::string_view name) {
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ' ')
        return std::nullopt;
    const std::string_view digits = line.substr(name.size() + 1);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    const std::optional<std::int64_t> value = ReadWholeNumber64(digits);
    if (!value || *value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::string RecordPathFor(const std::string& sourceFolder) {
    std::string trimmed = sourceFolder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed + ".publish-record";
}

std::string WriteRecord(const PublishRecord& record) {
    std::string text(kHeader);
    text += "highest-serial " + std::to_string(record.highestSerial) + '\n';
    text += record.lastSigned ? "last-publish signed\n" : "last-publish unsigned\n";
    if (record.listingRecord) {
        // The signature file's own line form, so the one reader checks both.
        const std::string line = WriteSignatureFile({&*record.listingRecord, 1});
        text += "listing-record " + line.substr(kSignatureFileHeader.size() + 1);
    }
    text += "listing " + std::to_string(record.listing.size()) + '\n';
    text += record.listing;
    return text;
}

std::optional<PublishRecord> ReadRecord(std::string_view text) {
    if (!text.starts_with(kHeader)) return std::nullopt;
    text.remove_prefix(kHeader.size());
    PublishRecord record;
    const auto serialLine = TakeLine(text);
    const auto serial = serialLine ? NamedNumber(*serialLine, "highest-serial") : std::nullopt;
    if (!serial) return std::nullopt;
    record.highestSerial = *serial;
    const auto lastLine = TakeLine(text);
    if (lastLine == "last-publish signed") {
        record.lastSigned = true;
    } else if (lastLine != "last-publish unsigned") {
        return std::nullopt;
    }
    auto line = TakeLine(text);
    if (line && line->starts_with("listing-record ")) {
        const std::string asFile =
            std::string(kSignatureFileHeader) + '\n' + std::string(line->substr(15)) + '\n';
        const auto records = ReadSignatureFile(asFile);
        // A signature is 64 bytes: 88 characters of base64.
        if (!records || records->size() != 1 || records->front().signatureBase64.size() != 88)
            return std::nullopt;
        record.listingRecord = records->front();
        line = TakeLine(text);
    }
    const auto size = line ? NamedNumber(*line, "listing") : std::nullopt;
    if (!size || std::uint64_t(*size) != text.size()) return std::nullopt;
    record.listing = std::string(text);
    return record;
}

SerialChoice ChooseSerial(std::int64_t recorded, std::int64_t inSignatureFile,
                          std::optional<std::int64_t> requested) {
    const std::int64_t highest = std::max(recorded, inSignatureFile);
    if (requested) {
        if (*requested <= highest) {
            return {0, "--serial " + std::to_string(*requested) + " is not above " +
                           std::to_string(highest) +
                           ", the highest publish serial signed so far; launchers that used it "
                           "would refuse the listing. Leave --serial out to take " +
                           (highest == std::numeric_limits<std::int64_t>::max()
                                ? std::string("the next one")
                                : std::to_string(highest + 1)) +
                           ", or give a higher one"};
        }
        return {*requested, {}};
    }
    if (highest == std::numeric_limits<std::int64_t>::max())
        return {0, "the publish serials are used up"};
    return {highest + 1, {}};
}

std::string UnsignedProblem(bool lastSigned, bool allowUnsigned, std::string_view whereSeen) {
    if (!lastSigned || allowUnsigned) return {};
    return "the last publish was signed (" + std::string(whereSeen) +
           "), and this one is not: every launcher built or set up with the public key would "
           "refuse the listing and update nothing. Publish with --sign KEY-FILE, or with "
           "--unsigned if that is meant";
}

}  // namespace qv::publish
