#include "platform/command_line_args.h"

#include <algorithm>

namespace qv::process {

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitParameters(std::string_view parameters) {
    std::vector<std::string> arguments;
    const std::size_t n = parameters.size();
    std::size_t i = 0;
    while (i < n && IsSeparator(parameters[i])) ++i;
    if (i == n) return arguments;

    std::string current;
    // `quotes` counts the quotes of the group under way: odd while inside a group. A third
    // quote in a row stands for a literal quote and starts the count again.
    int quotes = 0;
    std::size_t backslashes = 0;
    while (i < n) {
        const char c = parameters[i];
        if (IsSeparator(c) && quotes == 0) {
            arguments.push_back(std::move(current));
            current.clear();
            backslashes = 0;
            while (i < n && IsSeparator(parameters[i])) ++i;
            if (i == n) return arguments;
        } else if (c == '\\') {
            current.push_back(c);
            ++backslashes;
            ++i;
        } else if (c == '"') {
            // The backslashes just copied halve; an odd one out escapes this quote.
            current.resize(current.size() - backslashes / 2);
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                current.back() = '"';
            }
            backslashes = 0;
            ++i;
            while (i < n && parameters[i] == '"') {
                if (++quotes == 3) {
                    current.push_back('"');
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
        } else {
            current.push_back(c);
            backslashes = 0;
            ++i;
        }
    }
    arguments.push_back(std::move(current));
    return arguments;
}

std::string QuoteArgument(std::string_view argument) {
    const bool plain =
        !argument.empty() && std::none_of(argument.begin(), argument.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"';
        });
    if (plain) return std::string(argument);
    std::string quoted(1, '"');
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled, and one more escapes
        // the quote itself.
        const std::size_t copies = c == '"' ? backslashes * 2 + 1 : backslashes;
        quoted.append(copies, '\\');
        quoted.push_back(c);
        backslashes = 0;
    }
    // The closing quote must stay a quote, so trailing backslashes are doubled.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined.push_back(' ');
        joined += QuoteArgument(arguments[i]);
    }
    return joined;
}

}  // namespace qv::process
