// Names matched per second: typical patterns over archive-like member names, in the default
// syntax (exact and folded case) and as extended expressions through RE2, and the
// repetition-heavy patterns over long runs of one letter.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "match/compiler.h"
#include "match/expression_list.h"
#include "match/extended_expression.h"
#include "match/matcher.h"

namespace {

// There are 5 × 5 × 7 = 175 mixes of folder, stem and extension, and 1000 numbers. The pair
// repeats only after lcm(175, 1000) = 7000 names, so all 4096 differ.
constexpr std::size_t NAME_COUNT = 4096;

// Member names as archives hold them: folders, mixed case, digits, a few extensions.
const std::vector<std::string>& memberNames() {
    // Built on the first call and kept. Every benchmark takes its reference before its timed loop,
    // so building the names is not measured.
    static const std::vector<std::string> names = [] {
        static const char* const folders[] = {"src/", "docs/manual/", "lib/x86_64/", "",
                                              "test/data/"};
        static const char* const stems[] = {"readme", "Makefile", "parser", "image_0",
                                            "Report-2023"};
        static const char* const extensions[] = {".txt", ".c", ".h", ".png", ".TXT", ".cpp", ""};
        std::vector<std::string> made;
        for (std::size_t i = 0; i < NAME_COUNT; ++i) {
            char number[16];
            // 7919 shares no factor with 1000, so the numbers jump about and take every value
            // before one returns. For i = 1 it gives 919 and the name "docs/manual/readme919.txt".
            std::snprintf(number, sizeof number, "%zu", i * 7919 % 1000);
            made.push_back(std::string(folders[i % 5]) + stems[i / 5 % 5] + number +
                           extensions[i / 25 % 7]);
        }
        return made;
    }();
    return names;
}

struct CompiledPattern {
    unsigned char area[talmo::WORK_BUFFER_SIZE];
    bool isAnchored = false;

    explicit CompiledPattern(const char* source,
                             talmo::LetterCase letterCase = talmo::LetterCase::exact) {
        // A null result means failure, and compileError then picks the message. Whether the
        // expression is anchored comes back beside the compiled bytes, so findMatch must be given
        // both.
        if (talmo::compileExpression(source, area, area + sizeof area - 1, '\0', nullptr,
                                     &isAnchored, letterCase) == nullptr) {
            std::fprintf(stderr, "%s: %s\n", source, talmo::compileErrorText[talmo::compileError]);
        }
    }
};

// Items are names; "matched" is the share of them selected.
void countNames(benchmark::State& state, int found) {
    // This has to come first, because the share below divides by items_processed(). found adds up
    // over all iterations, as the items do: 1024 matches a pass over 10 passes give 10240 / 40960
    // = 0.25.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(memberNames().size()));
    state.counters["matched"] =
        static_cast<double>(found) / static_cast<double>(state.items_processed());
}

// The pattern is compiled once, ahead of the loop, so only findMatch is timed.
void matchMemberNames(benchmark::State& state, const char* source, talmo::LetterCase letterCase) {
    const CompiledPattern pattern(source, letterCase);
    const std::vector<std::string>& names = memberNames();
    talmo::MatchState matchState;
    int found = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            found += talmo::findMatch(name.c_str(), pattern.area, pattern.isAnchored, matchState);
        }
    }
    countNames(state, found);
}

constexpr talmo::LetterCase exact = talmo::LetterCase::exact;
constexpr talmo::LetterCase folded = talmo::LetterCase::folded;

BENCHMARK_CAPTURE(matchMemberNames, Literal, "parser", exact);
// No name ends in .log, so this measures names that all fail.
BENCHMARK_CAPTURE(matchMemberNames, LogSuffix, "\\.log$", exact);
BENCHMARK_CAPTURE(matchMemberNames, TxtSuffix, ".*\\.txt$", exact);
// Only the Report-2023 stem can match, as in "src/Report-2023380.txt". Names under lib/x86_64/
// fail because the leading class takes neither digits nor the underscore.
BENCHMARK_CAPTURE(matchMemberNames, ClassHeavy,
                  "^[a-z/]*[A-Z][a-z]*-[0-9]\\{4\\}[0-9]*\\.[tT][xX][tT]$", exact);
// Selects the same names as the exact Literal, so the two differ only in the cost of folding.
BENCHMARK_CAPTURE(matchMemberNames, FoldedLiteral, "PARSER", folded);
// Folding takes in both .txt and .TXT, so about twice as many names match as for TxtSuffix.
BENCHMARK_CAPTURE(matchMemberNames, FoldedTxtSuffix, ".*\\.TXT$", folded);

// The same questions as one extended expression each, through RE2.
void matchExtended(benchmark::State& state, const char* source, talmo::LetterCase letterCase) {
    const talmo::ExtendedCompilation compiled =
        talmo::compileExtendedExpression(source, letterCase);
    // An expression that fails to compile is reported as an error under the benchmark's name, and
    // the return comes before any timing.
    if (compiled.expression == nullptr) {
        state.SkipWithError(compiled.error.c_str());
        return;
    }
    const std::vector<std::string>& names = memberNames();
    int found = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            found += compiled.expression->matches(name) ? 1 : 0;
        }
    }
    countNames(state, found);
}

BENCHMARK_CAPTURE(matchExtended, Literal, "parser", exact);
BENCHMARK_CAPTURE(matchExtended, LogSuffix, "\\.log$", exact);
BENCHMARK_CAPTURE(matchExtended, TxtSuffix, "\\.txt$", exact);
BENCHMARK_CAPTURE(matchExtended, Alternation, "\\.(c|h|txt)$", exact);
// The same ten expressions as TenExpressions below, joined by | and with unescaped braces; keep
// both in step so that they stay comparable.
BENCHMARK_CAPTURE(matchExtended, TenAlternatives,
                  "readme|\\.c$|\\.h$|^src/|[0-9]{3}\\.png$|Makefile|^docs/.*\\.txt$|image_[0-9]*|"
                  "[A-Z][a-z]*-|lib/x86",
                  exact);
BENCHMARK_CAPTURE(matchExtended, FoldedLiteral, "PARSER", folded);

// Names selected by a comma-separated list of expressions in the default syntax.
void selectByList(benchmark::State& state, const char* patternText) {
    talmo::ExpressionList expressions;
    expressions.compile(patternText);
    const std::vector<std::string>& names = memberNames();
    talmo::MatchState matchState;
    int selected = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            selected += expressions.isNameSelected(name, 0, matchState);
        }
    }
    countNames(state, selected);
}

BENCHMARK_CAPTURE(selectByList, ThreeSuffixes, "\\.c$,\\.h$,\\.txt$");
BENCHMARK_CAPTURE(selectByList, TenExpressions,
                  "readme,\\.c$,\\.h$,^src/,[0-9]\\{3\\}\\.png$,Makefile,^docs/.*\\.txt$,"
                  "image_[0-9]*,[A-Z][a-z]*-,lib/x86");

// One name of state.range(0) letters a, which none of these patterns matches.
void matchRunOfA(benchmark::State& state, const char* source) {
    // Every pattern used here ends in b, so the matcher has to rule out each way of sharing the
    // letters among the repetitions before it can fail.
    const CompiledPattern pattern(source);
    const std::string name(static_cast<std::size_t>(state.range(0)), 'a');
    talmo::MatchState matchState;
    int found = 0;
    for (auto _ : state) {
        found += talmo::findMatch(name.c_str(), pattern.area, pattern.isAnchored, matchState);
    }
    benchmark::DoNotOptimize(found);
    // An item is one whole name, whatever its length, so rates for different lengths are not rates
    // per letter.
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(matchRunOfA, Stars, "a*a*a*a*a*a*a*a*a*a*b")->Arg(79)->Arg(1000)->Arg(65535);
BENCHMARK_CAPTURE(matchRunOfA, AnyStars, ".*.*.*.*.*.*.*.*.*.*b")->Arg(79)->Arg(1000)->Arg(65535);
// The three counts take at most 3 × 254 = 762 letters: the run of 79 fits within them, the longer
// two do not.
BENCHMARK_CAPTURE(matchRunOfA, Counts, "a\\{0,254\\}a\\{0,254\\}a\\{0,254\\}b")
    ->Arg(79)
    ->Arg(1000)
    ->Arg(65535);
// The anchor allows a start at the first letter only; set against Stars, this shows what trying
// later starts costs.
BENCHMARK_CAPTURE(matchRunOfA, AnchoredStars, "^a*a*a*a*a*a*a*a*a*a*b")
    ->Arg(79)
    ->Arg(1000)
    ->Arg(65535);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be visible to the
// linker.
BENCHMARK_MAIN();
