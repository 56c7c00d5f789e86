#include "platform/linux/simdjson_listing_tokens.h"

#include <simdjson.h>

namespace qv::listing {

static_assert(kListingTextPadding >= simdjson::SIMDJSON_PADDING);
static_assert(kListingDepthLimit == simdjson::DEFAULT_MAX_DEPTH);

namespace {

// The largest text after which the parser's document is kept for the next read. A real
// listing holds a handful of entries; one past this size is read once and its document would
// cost more than the text, while below it a process that reads listings again and again (the
// benchmark) is spared making the document anew, which takes several times the read itself.
constexpr std::size_t kKeepDocumentUpTo = 32 * 1024 * 1024;

}  // namespace

ListingTokens FindTokensWithSimdjson(std::string_view text) {
    ListingTokens tokens;
    // The document parser checks the whole text, but keeps values, not the text of numbers, so
    // the reader walks the text itself at the token positions that the parser's first stage
    // found. Kept for the thread's life: its buffers then serve the next listing as they are.
    thread_local simdjson::dom::parser validator;
    simdjson::dom::element root;
    if (const auto error = validator.parse(text.data(), text.size(), false).get(root)) {
        tokens.error = TokenError::InvalidJson;
        tokens.detail = simdjson::error_message(error);
        return tokens;
    }
    simdjson::dom::array array;
    if (root.get_array().get(array)) {
        tokens.error = TokenError::NotAnArray;
        return tokens;
    }
    tokens.elements = array.size();
    // The document's tape and string copies served the check alone; the walk needs only the
    // token positions. For a large listing they would double its cost, so they go before the
    // walk (the next read makes them anew).
    if (text.size() > kKeepDocumentUpTo) {
        [[maybe_unused]] const auto released = validator.doc.allocate(0);  // cannot fail
    }
    const auto& stages = *validator.implementation;
    tokens.positions = {stages.structural_indexes.get(), stages.n_structural_indexes};
    return tokens;
}

}  // namespace qv::listing
