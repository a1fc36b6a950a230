// Turns one expression into its compiled byte form: opcode elements ended by OPC_END.
#pragma once

#include <cstddef>

#include "match/letter_case.h"

namespace talmo {

// Element kinds: the opcode byte with its two low bits cleared.
inline constexpr unsigned char OPC_CHAR = 4;
inline constexpr unsigned char OPC_ANY = 8;
inline constexpr unsigned char OPC_CLASS = 12;
inline constexpr unsigned char OPC_OPEN = 16;
inline constexpr unsigned char OPC_CLOSE = 20;
inline constexpr unsigned char OPC_EOS = 24;
inline constexpr unsigned char OPC_END = 28;

// Flags in the two low bits of OPC_CHAR, OPC_ANY and OPC_CLASS.
inline constexpr unsigned char OPF_REPEAT = 1;
inline constexpr unsigned char OPF_COUNTED = 2;
// Clears the flags of an opcode byte, leaving its kind.
inline constexpr unsigned char OPC_KIND_MASK = 0xFC;

// The maximum count byte that stands for no upper bound, and the largest count written.
inline constexpr unsigned COUNT_UNBOUNDED = 255;

// A class bitmap has one bit for each of the 256 byte values.
inline constexpr std::size_t CLASS_BITMAP_SIZE = 32;
// The mask of byte value c within bitmap byte c >> 3.
inline constexpr unsigned char bitTable[8] = {1, 2, 4, 8, 16, 32, 64, 128};

inline constexpr int COMPILE_ERROR_COUNT = 11;

// The error number of the last compilation, 0 on success.
extern int compileError;
// The fixed text of each error number.
extern const char* const compileErrorText[COMPILE_ERROR_COUNT];
// Compiles the expression at source, which ends at NUL or delimiter, into out..bound (both
// included). Gives the position after OPC_END, or null with compileError set; stopAt, when
// given, receives where compilation stopped, and anchored whether the expression began with
// "^" (so that it matches only at the start of a name), failed or not. Folded, a literal
// letter compiles as the class of its two cases (33 bytes) and every class holds both cases
// of each letter it holds before it is negated, so the matcher compares bytes exactly either
// way.
unsigned char* compileExpression(const char* source, unsigned char* out, unsigned char* bound,
                                 char delimiter, const char** stopAt, bool* anchored,
                                 LetterCase letterCase = LetterCase::exact);

}  // namespace talmo
