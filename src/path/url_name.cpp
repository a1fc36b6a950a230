/*
 * Recognizes http and https URLs by their prefix and cuts URLs up by offsets. Hiding a password
 * and finding the last path segment both rest on the same two helpers, which bound the authority.
 */
#include "path/url_name.h"

namespace talmo {

namespace {

constexpr std::string_view HTTP_PREFIX = "http://";
constexpr std::string_view HTTPS_PREFIX = "https://";

// Where the authority (user, password, host, port) ends: at the path, query or fragment.
std::size_t authorityEnd(std::string_view url, std::size_t start) {
    const std::size_t end = url.find_first_of("/?#", start);
    return end == std::string_view::npos ? url.size() : end;
}

std::size_t authorityStart(std::string_view url) {
    const std::size_t scheme = url.find("://");
    // A name without "://" is treated as if its authority began at its first character.
    return scheme == std::string_view::npos ? 0 : scheme + 3;
}

}  // namespace

bool isRemoteArchiveName(std::string_view name) {
    return name.starts_with(HTTP_PREFIX) || name.starts_with(HTTPS_PREFIX);
}

std::string withPasswordHidden(std::string_view url) {
    const std::size_t start = authorityStart(url);
    const std::size_t end = authorityEnd(url, start);
    // The user information ends at the last "@" of the authority; a password follows its
    // first ":".
    const std::size_t at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t colon = url.substr(start, at).find(':');
    if (colon == std::string_view::npos) {
        return std::string(url);
    }
    std::string shown(url.substr(0, start + colon + 1));
    shown += "***";
    shown += url.substr(start + at);
    return shown;
}

std::string lastPathSegmentOf(std::string_view url) {
    const std::size_t start = authorityStart(url);
    const std::size_t pathStart = authorityEnd(url, start);
    std::size_t pathEnd = url.find_first_of("?#", pathStart);
    if (pathEnd == std::string_view::npos) {
        pathEnd = url.size();
    }
    const std::string_view path = url.substr(pathStart, pathEnd - pathStart);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace talmo
