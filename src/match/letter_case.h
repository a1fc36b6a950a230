// How letters compare: exactly, or with A-Z and a-z folded into each other.
#pragma once

namespace talmo {

// Whether letters match without regard to case.
enum class LetterCase { exact, folded };

// Whether the byte is one of A-Z and a-z, the only bytes that folding touches.
bool isFoldableLetter(unsigned char code);

// Sets, in a class bitmap, the bit of each letter whose other case has its bit set.
void foldLetterBits(unsigned char* bitmap);

}  // namespace talmo
