// The ASCII rules of letter case that names, extensions and drive letters share: A-Z and a-z
// alone have a case; every other byte, UTF-8 and code pages included, is itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace talmo {

// Whether the byte is one of A-Z and a-z.
constexpr bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The lower case of an ASCII letter; any other byte as it is.
constexpr char toLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the two texts are the same but for the case of ASCII letters.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLower(a[i]) != toLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether the text behind the last "." of name is extension, in any case.
constexpr bool hasExtension(std::string_view name, std::string_view extension) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && equalsIgnoringCase(name.substr(dot + 1), extension);
}

}  // namespace talmo
