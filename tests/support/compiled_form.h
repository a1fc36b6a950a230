// Test-side readings of compiled expressions: byte strings written as hex, a readable dump
// for failure messages, and a check that a compiled form is well formed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talmo::testing {

// The bytes of a hex text such as "04 61 1c"; spaces are ignored.
std::vector<unsigned char> hexBytes(std::string_view hex);

// One element per line-free item: "CHAR 'a'", "CHAR* 'b'", "CLASS{2,5} [12:0e]", "END".
std::string describeCompiled(const std::vector<unsigned char>& form);

// The length of the well-formed compiled expression at begin, its OPC_END included.
std::size_t compiledLength(const unsigned char* begin);

// True when form is a sequence of known elements whose single OPC_END is its last byte.
bool isWellFormed(const std::vector<unsigned char>& form);

}  // namespace talmo::testing
