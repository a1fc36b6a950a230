// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace talmo {

// The length of the well-formed UTF-8 sequence that begins at text[at] (1 for an ASCII byte),
// or 0 when none begins there.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);
// Whether the bytes are well-formed UTF-8.
bool isUtf8(std::string_view text);

}  // namespace talmo
