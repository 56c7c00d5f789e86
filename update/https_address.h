#pragma once
// The form a service address must have before the program sends anything to it.

#include <string_view>

namespace qv {

/// True for an absolute "https://" address (UTF-8) that can be sent as it is: a host (DNS
/// name, IPv4 as inet_aton reads it, bracketed IPv6 or IPvFuture), no user, password, fragment
/// or white space, a port up to 65535, and nothing that would need percent-encoding or repair.
bool IsPlainHttpsAddress(std::string_view text);

}  // namespace qv
