/*
 * Folds case inside a class bitmap, so that a bitmap test alone then accepts a letter in both its
 * cases.
 */
#include "match/letter_case.h"

#include "match/compiler.h"
#include "path/ascii.h"

namespace talmo {
namespace {

// Upper and lower case of a letter differ in this bit alone.
constexpr unsigned char CASE_BIT = 0x20;

// Code 65 ('A') is looked up in byte 8 with entry 1 of bitTable.
bool hasBit(const unsigned char* bitmap, unsigned char code) {
    return (bitmap[code >> 3] & bitTable[code & 7]) != 0;
}

void setBit(unsigned char* bitmap, unsigned char code) {
    bitmap[code >> 3] |= bitTable[code & 7];
}

}  // namespace

bool isFoldableLetter(unsigned char code) {
    return isAsciiLetter(static_cast<char>(code));
}

void foldLetterBits(unsigned char* bitmap) {
    for (unsigned char upper = 'A'; upper <= 'Z'; ++upper) {
        const auto lower = static_cast<unsigned char>(upper | CASE_BIT);
        // Either case sets both, so folding a bitmap twice changes nothing more.
        if (hasBit(bitmap, upper) || hasBit(bitmap, lower)) {
            setBit(bitmap, upper);
            setBit(bitmap, lower);
        }
    }
}

}  // namespace talmo
