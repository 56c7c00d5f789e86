#pragma once
// The form a service address must have before the program sends anything to it.

#include <string_view>

namespace qv {

/// True for an absolute "https://" address (UTF-8) with a host, no user name or password, no
/// fragment, no white space, and nothing that would have to be percent-encoded or repaired
/// before it could be sent: a port from 0 to 65535; a host that is a DNS name (ASCII labels of
/// letters, digits, "-" and "_", at most 63 characters, no "-" at either end; international
/// labels at most 63 characters once encoded; no empty label but a final dot), an IPv4 address
/// in any form inet_aton reads, an IPv6 literal in brackets (with an optional "%25" zone) or an
/// IPvFuture literal; a path and query free of controls, `"<>\^`{|}` and stray "%" signs.
bool IsPlainHttpsAddress(std::string_view text);

}  // namespace qv
