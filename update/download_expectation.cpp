/*
 * Pure decisions over a DownloadExpectation, without file access: DownloadTarget asks for a
 * refusal first, the bound before each write, and the match and mode at commit.
 */
#include "update/download_expectation.h"

namespace qv {

std::optional<std::string_view> DestinationRefusal(DestinationState state) {
    switch (state) {
        case DestinationState::NotAFile:
            return "A folder or other non-file has that name.";
        case DestinationState::ReadOnlyFile:
            return "Permission denied.";
        case DestinationState::Free:
        case DestinationState::WritableFile:
            break;
    }
    return std::nullopt;
}

std::optional<std::int64_t> MostBytes(const DownloadExpectation& expected) {
    // Tests presence, not value: an expected size of 0 gives a bound of 0.
    return expected.size ? expected.size : expected.sizeLimit;
}

bool GoesPastBound(const DownloadExpectation& expected, std::int64_t written, std::int64_t more) {
    const std::optional<std::int64_t> most = MostBytes(expected);
    // Subtracting avoids overflow in written + more; with bound 100 and 90 written, 10 passes and
    // 11 does not.
    return most && more > *most - written;
}

bool MatchesExpectation(const DownloadExpectation& expected, std::int64_t length,
                        const std::optional<Sha256Digest>& digest) {
    if (expected.size && *expected.size != length) return false;
    // An expected digest with none taken is a mismatch.
    return !expected.sha256 || (digest && *digest == *expected.sha256);
}

bool GetsProgramMode(const DownloadExpectation& expected, bool replacesFile) {
    return expected.program && !replacesFile;
}

}  // namespace qv
