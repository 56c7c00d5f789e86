// What qvpublish reads from files it did not write itself: its publish record (which an
// operator may have edited or damaged) and every published file's bytes, which the key finder
// and the archive test look through in pieces. Input: a split byte, then the text.

#include "tests/fuzz/fuzz_input.h"
#include "tools/qvpublish/content_checks.h"
#include "tools/qvpublish/publish_record.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (const auto record = qv::publish::ReadRecord(text)) {
        qv::fuzz::Require(qv::publish::ReadRecord(qv::publish::WriteRecord(*record)) == record,
                          "a record read is written back to the same record");
    }

    // Where the file's bytes are cut into reads must not change what is found in them.
    qv::publish::KeySeed seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(i * 7);
    qv::publish::PrivateKeyFinder whole(seed);
    whole.Feed(text);
    qv::publish::PrivateKeyFinder cut(seed);
    const std::size_t split = text.empty() ? 0 : data[0] % (text.size() + 1);
    cut.Feed(text.substr(0, split));
    cut.Feed(text.substr(split));
    // (Which of several forms is named first may follow the reads; that one is found may not.)
    qv::fuzz::Require(whole.Found().has_value() == cut.Found().has_value(),
                      "a key is found however the reads fall");

    (void)qv::publish::ArchiveKind(text);
    return 0;
}
