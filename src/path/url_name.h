// Archives named by http:// and https:// URLs: how such a name is told apart and shown.
#pragma once

#include <string>
#include <string_view>

namespace talmo {

// Whether name is the URL of a remote archive: it begins with "http://" or "https://".
bool isRemoteArchiveName(std::string_view name);
// The URL as messages show it: a password in it replaced by "***".
std::string withPasswordHidden(std::string_view url);
// The last segment of the URL's path, without query or fragment, as -n shows it (its base
// name and extension); empty when the path ends in "/".
std::string lastPathSegmentOf(std::string_view url);

}  // namespace talmo
