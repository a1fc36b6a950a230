// The one file that knows RE2. An expression is compiled twice: for names that are UTF-8, and
// in Latin-1, where every byte is one character, for the names that are not (a CP437 name),
// so that those are still found by their bytes. Since a search costs RE2 some 50 ns however
// short the name, the strings that RE2's prefilter finds every match to hold one of are looked
// for first, and a name that holds none of them is refused without a search.
#include "match/extended_expression.h"

#include "path/ascii.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "match/utf8.h"

namespace talmo {
namespace {

// RE2's view of the same bytes.
re2::StringPiece pieceOf(std::string_view text) {
    return re2::StringPiece(text.data(), text.size());
}

// How RE2 reads an expression for names of one encoding.
re2::RE2::Options optionsFor(LetterCase letterCase, re2::RE2::Options::Encoding encoding) {
    re2::RE2::Options options;
    options.set_encoding(encoding);
    options.set_case_sensitive(letterCase == LetterCase::exact);
    // A name is no line of text: "." matches a line end in it too.
    options.set_dot_nl(true);
    options.set_never_capture(true);
    // RE2 would write the reason to standard error itself.
    options.set_log_errors(false);
    return options;
}

// The program, which holds RE2's reason when the text is no expression in that encoding.
std::unique_ptr<const re2::RE2> compileProgram(std::string_view text, LetterCase letterCase,
                                               re2::RE2::Options::Encoding encoding) {
    return std::make_unique<const re2::RE2>(pieceOf(text), optionsFor(letterCase, encoding));
}

// The prefilter's strings are the required strings lower-cased, so they may be looked for by
// ASCII comparisons without regard to case only where the text names nothing but ASCII
// characters: inline flags such as "(?i)" fold beyond ASCII, and a character above ASCII,
// written out or as an escape ("\x{212A}", "\351"), may have an ASCII lower case (U+212A's
// is "k") or be another byte in Latin-1 than in UTF-8.
bool prefilterFits(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (static_cast<unsigned char>(ch) >= 0x80 ||
            (text.compare(i, 2, "(?") == 0 && text.compare(i, 3, "(?:") != 0)) {
            return false;
        }
        if (ch == '\\' && i + 1 < text.size()) {
            const char escaped = text[++i];
            if (escaped == 'x' || (escaped >= '0' && escaped <= '9')) {
                return false;
            }
        }
    }
    return true;
}

// Folded, RE2 matches "k" to the Kelvin sign U+212A and "s" to the long s U+017F, the only
// ASCII letters whose case orbits leave ASCII; an ASCII comparison would miss those.
bool foldsBeyondAscii(const std::string& atom) {
    return atom.find_first_of("ks") != std::string::npos;
}

// Shorter strings occur in too many names to refuse any; beyond the most, looking for them all
// costs more than the search they would spare.
constexpr int SHORTEST_ATOM = 2;
constexpr std::size_t MOST_ATOMS = 4;

// The strings, lower-cased, of which every match holds at least one; none when the prefilter
// cannot be used or finds no such strings.
std::vector<std::string> prefilterAtoms(std::string_view text, LetterCase letterCase) {
    std::vector<std::string> atoms;
    if (!prefilterFits(text)) {
        return atoms;
    }
    re2::FilteredRE2 prefilter(SHORTEST_ATOM);
    int id = 0;
    if (prefilter.Add(pieceOf(text), optionsFor(letterCase, re2::RE2::Options::EncodingUTF8),
                      &id) != re2::RE2::NoError) {
        return atoms;
    }
    prefilter.Compile(&atoms);
    if (atoms.size() > MOST_ATOMS || (letterCase == LetterCase::folded &&
                                      std::any_of(atoms.begin(), atoms.end(), foldsBeyondAscii))) {
        atoms.clear();
    }
    return atoms;
}

// Whether the atom, after its first character, stands at the place, compared without regard
// to case.
bool restOfAtomAt(const char* place, std::string_view atom) {
    for (std::size_t k = 1; k < atom.size(); ++k) {
        if (toLower(place[k]) != atom[k]) {
            return false;
        }
    }
    return true;
}

// Whether the name holds the lower-case atom, letters compared without regard to case.
bool holdsAtom(std::string_view name, std::string_view atom) {
    if (atom.empty()) {
        return true;
    }
    if (atom.size() > name.size()) {
        return false;
    }
    const char first = atom[0];
    const char* place = name.data();
    const char* const end = name.data() + (name.size() - atom.size()) + 1;
    if (first >= 'a' && first <= 'z') {
        for (; place != end; ++place) {
            if (toLower(*place) == first && restOfAtomAt(place, atom)) {
                return true;
            }
        }
        return false;
    }
    // Not a letter: memchr finds its one case.
    for (place = static_cast<const char*>(std::memchr(place, first, end - place)); place != nullptr;
         place = static_cast<const char*>(std::memchr(place + 1, first, end - place - 1))) {
        if (restOfAtomAt(place, atom)) {
            return true;
        }
    }
    return false;
}

// The programs and atoms of one expression, fixed when it is compiled.
class Re2Expression final : public ExtendedExpression {
  public:
    Re2Expression(std::unique_ptr<const re2::RE2> utf8, std::unique_ptr<const re2::RE2> bytes,
                  std::vector<std::string> required)
        : forUtf8(std::move(utf8)), forBytes(std::move(bytes)), atoms(std::move(required)) {}

    bool matches(std::string_view name) const override {
        return mayMatch(name) && re2::RE2::PartialMatch(pieceOf(name), programFor(name));
    }

  private:
    // False only for a name that holds none of the atoms.
    bool mayMatch(std::string_view name) const {
        return atoms.empty() || std::any_of(atoms.begin(), atoms.end(), [name](const auto& atom) {
                   return holdsAtom(name, atom);
               });
    }

    // The UTF-8 program for a UTF-8 name, the Latin-1 one for any other, where both exist.
    const re2::RE2& programFor(std::string_view name) const {
        if (forBytes == nullptr) {
            return *forUtf8;
        }
        return forUtf8 == nullptr || !isUtf8(name) ? *forBytes : *forUtf8;
    }

    // Null when the expression's own text is not UTF-8: it is then matched by its bytes
    // against every name.
    std::unique_ptr<const re2::RE2> forUtf8;
    // Null when Latin-1 cannot hold the expression (a character above U+00FF): names that are
    // not UTF-8 then go to forUtf8, where only their UTF-8 parts can match.
    std::unique_ptr<const re2::RE2> forBytes;
    // Every match holds one of these, lower-cased; none when that is not known.
    std::vector<std::string> atoms;
};

}  // namespace

ExtendedCompilation compileExtendedExpression(std::string_view text, LetterCase letterCase) {
    auto utf8 = compileProgram(text, letterCase, re2::RE2::Options::EncodingUTF8);
    auto bytes = compileProgram(text, letterCase, re2::RE2::Options::EncodingLatin1);
    if (!utf8->ok() && utf8->error_code() != re2::RE2::ErrorBadUTF8) {
        return {ExtendedOutcome::badExpression, nullptr, utf8->error()};
    }
    if (!utf8->ok()) {
        if (!bytes->ok()) {
            return {ExtendedOutcome::badExpression, nullptr, bytes->error()};
        }
        utf8.reset();
    } else if (!bytes->ok()) {
        bytes.reset();
    }
    return {ExtendedOutcome::compiled,
            std::make_unique<const Re2Expression>(std::move(utf8), std::move(bytes),
                                                  prefilterAtoms(text, letterCase)),
            {}};
}

}  // namespace talmo
