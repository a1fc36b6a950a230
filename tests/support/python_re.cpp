/*
 * Makes random expressions and names, and asks Python's re which names each expression matches.
 * The grammar methods call one another from alternation to sequence to atom and draw from one
 * generator, so each draw shifts those after it. Names and expressions reach the Python script
 * through a file in hex, one per line, and its output lines come back as the answers.
 */
#include "support/python_re.h"

#include <sstream>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo::testing {

namespace {

// Hex keeps a name on one line whatever bytes it holds; an empty name becomes an empty line.
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char ch : bytes) {
        // A plain char may be negative, and shifting it would then index before the digits. As
        // unsigned, 0xC3 gives "c3".
        const auto byte = static_cast<unsigned char>(ch);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// The shell's answer to a command given operands, or why there is none.
RunResult runShellWith(const std::string& command, const std::vector<std::string>& args) {
    // After -c and the command, the shell binds the operands from $0 on, so the first of args is
    // "$0" and the second "$1". Passed this way, paths need no quoting of their own.
    std::vector<std::string> words = {"-c", command};
    words.insert(words.end(), args.begin(), args.end());
    return runProgramCapturing(posixShell(), words);
}

}  // namespace

std::string ExpressionGrammar::expression() {
    // The repeated empty strings are weights: an anchor is drawn about one time in four at either
    // end.
    return pick({"", "", "", "^"}) + alternation(0) + pick({"", "", "", "$"});
}

std::string ExpressionGrammar::pick(std::initializer_list<const char*> choices) {
    // The list must not be empty, as its size is the divisor.
    return *(choices.begin() + random() % choices.size());
}

std::string ExpressionGrammar::alternation(int depth) {
    std::string text = sequence(depth);
    return random() % 4 == 0 ? text + "|" + sequence(depth) : text;
}

std::string ExpressionGrammar::sequence(int depth) {
    std::string text;
    // Draws 0 to 3 atoms, so a sequence can be empty and a group can come out as "(|a)".
    for (std::size_t count = random() % 4; count > 0; --count) {
        text += atom(depth);
        // At most one quantifier follows an atom, which is what keeps them from stacking.
        if (random() % 3 == 0) {
            text += pick({"*", "+", "?", "{2}", "{1,2}", "{0,}", "*?", "+?"});
        }
    }
    return text;
}

std::string ExpressionGrammar::atom(int depth) {
    // Groups are drawn only at depths 0 and 1. At depth 2 the divisor is 2, the default case
    // cannot be reached and the recursion ends.
    switch (random() % (depth < 2 ? 3 : 2)) {
        case 0:
            return pick({"a", "b", "A", "/", "1", "\xC3\xA9", "\\.", "."});
        case 1:
            return pick(
                {"[ab]", "[^a]", "[a-c]", "[\xC3\xA9/]", "[^\xC3\xA9]", "[.1]", "[A-Z]", "\\d"});
        default:
            return pick({"(", "(?:"}) + alternation(depth + 1) + ")";
    }
}

std::vector<std::string> differentialNames() {
    static const char* const pieces[] = {"a", "b",        "A",        "B",    "/",   ".",
                                         "1", "\xC3\xA9", "\xC3\x89", "\x82", "\xE9"};
    std::vector<std::string> names = {"", "caf\x82", "r\x82sum", "docs/README.md"};
    // The fixed seed gives the same names in each run, so a failure can be repeated.
    std::mt19937 random(1402);
    // The 64 include the four names above; a drawn name has 0 to 7 pieces, so empty names and
    // duplicates can occur.
    while (names.size() < 64) {
        std::string name;
        for (std::size_t count = random() % 8; count > 0; --count) {
            name += pieces[random() % std::size(pieces)];
        }
        names.push_back(name);
    }
    return names;
}

bool pythonAvailable() {
    // The null test comes first, so no command is run where there is no shell.
    return posixShell() != nullptr && runShell("command -v python3 >/dev/null").status == 0;
}

std::vector<std::string> pythonReAnswers(const std::vector<std::string>& names,
                                         const std::vector<RePattern>& patterns) {
    // tests/support/re_search.py reads the count of names, the names, then "FOLD PATTERN"
    // lines, all in hex.
    std::ostringstream cases;
    cases << names.size() << "\n";
    for (const std::string& name : names) {
        cases << hexOf(name) << "\n";
    }
    for (const RePattern& pattern : patterns) {
        // A folded "a." is written as "1 612e".
        cases << (pattern.letterCase == LetterCase::folded ? "1 " : "0 ") << hexOf(pattern.text)
              << "\n";
    }
    const TempDir directory;
    const std::string file = directory.write("cases", cases.str());
    const RunResult python = runShellWith("exec python3 \"$0\" \"$1\"",
                                          {TALMO_SOURCE_DIR "/tests/support/re_search.py", file});
    std::vector<std::string> answers;
    if (python.status != 0) {
        return answers;
    }
    std::istringstream lines(python.out);
    for (std::string line; std::getline(lines, line);) {
        answers.push_back(line);
    }
    return answers;
}

}  // namespace talmo::testing
