/*
 * Checks how letters in the TALMO variable and words of the command line become the global
 * settings, and how wrong input ends the process. settingsCases holds runs in which readSettings
 * returns, fatalCases runs in which it exits with a status and a report. Other tests step through
 * nextOption call by call or hand single characters to applyOption. The scan keeps its place in
 * globals such as optionIndex and clusterPosition, so SettingsTest resets them before a test, and
 * a test that scans several argument lists resets them in between.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/console_at_exit.h"
#include "support/environment.h"
#include "support/help_texts.h"

namespace talmo {
namespace {

using testing::captureConsoleAtExit;
using testing::consoleAtExit;

// An argument vector whose element 0 is the program's path, kept alive for the test.
class ArgumentVector {
  public:
    explicit ArgumentVector(const std::vector<std::string>& arguments) : words{"talmo"} {
        words.insert(words.end(), arguments.begin(), arguments.end());
        // Pointers are taken only after words is complete, because growing the vector may move its
        // strings, and the characters of a short string can move with it.
        for (std::string& word : words) {
            pointers.push_back(word.data());
        }
        // The closing null follows the convention for the argv of main. argc() leaves it out: for
        // {"pat"} it gives 2 while argv() holds three pointers.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return pointers.data(); }

  private:
    std::vector<std::string> words;
    // These lead into words of the same object, so a copied ArgumentVector would still point into
    // the original.
    std::vector<char*> pointers;
};

// Clears TALMO for each test (so the developer's own letters never count) and puts it back.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied before the variable is cleared, because the text that getenv returns
        // may not outlive a change to the environment.
        if (const char* value = std::getenv("TALMO")) {
            savedEnvironment = value;
        }
        testing::setEnvironmentVariable("TALMO", std::nullopt);
        // The settings and the scan position are globals that an earlier test in the same process
        // may have changed.
        resetSettings();
    }
    // An empty optional leaves TALMO unset again, so a machine without the variable ends up
    // without it.
    void TearDown() override { testing::setEnvironmentVariable("TALMO", savedEnvironment); }
    // Sets TALMO, or leaves it unset for null.
    static void setEnvironment(const char* letters) {
        // For null nothing needs doing, since SetUp has already cleared the variable. An empty
        // text does get set: that is a case of its own, which the row EnvironmentEmpty covers.
        if (letters != nullptr) {
            testing::setEnvironmentVariable("TALMO", letters);
        }
    }

  private:
    // Holds no value when TALMO was unset, which keeps that apart from a variable set to an empty
    // text.
    std::optional<std::string> savedEnvironment;
};

// The letters of the flags that are on, in the order l z f i n v 2 1 u a C E p 0 r N c.
std::string flagsOn(const Settings& s) {
    // The order of this table, not that of the command line, decides the order of the letters: -au
    // comes out as "lua". Expected texts in the rows have to follow it.
    const std::pair<std::int16_t, char> flags[] = {
        {s.fullListing, 'l'},         {s.zipNamesOnly, 'z'},     {s.entryNamesOnly, 'f'},
        {s.invertMatch, 'i'},         {s.zipAndEntryNames, 'n'}, {s.verbose, 'v'},
        {s.sfxVersion092, '2'},       {s.sfxVersion102, '1'},    {s.unzipMatches, 'u'},
        {s.askBeforeUnzip, 'a'},      {s.foldCase, 'C'},         {s.extendedSyntax, 'E'},
        {s.zipAndEntryPaths, 'p'},    {s.nulEndedLines, '0'},    {s.searchDirectories, 'r'},
        {s.searchInnerArchives, 'N'}, {s.directoryOnly, 'c'},
    };
    std::string letters;
    for (const auto& [value, letter] : flags) {
        // Any value but 0 would count as on below, so a flag that holds 2 would go unnoticed
        // without this check. It is an expectation because the assertion macros need a function
        // that returns void.
        EXPECT_TRUE(value == 0 || value == 1) << letter << " holds " << value;
        if (value) {
            letters += letter;
        }
    }
    return letters;
}

// A table row's test name.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& row) {
    // googletest takes only letters, digits and underscores in such a name and wants each one once
    // per suite, so the name fields of the tables have to keep to that.
    return row.param.name;
}

struct SettingsCase {
    // Also what PrintTo shows for the row in a failure message.
    const char* name;
    const char* environment;  // null: TALMO unset
    std::vector<std::string> arguments;
    // "l" is part of the text whenever no other listing mode is chosen, so a run without options
    // gives "l", not an empty text.
    const char* flags;  // flagsOn after readSettings
    // Empty when u was not given, but also when its path is an empty word or when it came from
    // TALMO without one; the flags tell these cases apart.
    std::string unzipPath;
    // Index in argv of the first word not taken as an option. The program is element 0, so {"-u",
    // "C:\\OUT", "pat"} gives 3, and {"--", "-x"} gives 2 because the dashes are skipped.
    int optionIndex;
    // Zero when the command line gives no count. The default lets rows without one leave it out.
    int searchThreads = 0;
};

// Letters in TALMO apply before the command line. A repeated v, r, N, c, C, E or 0 turns its flag
// off again, also across the two sources: "v" in TALMO with -v gives "l". A repeated a stays on. A
// listing mode replaces the earlier one, and z or p given twice falls back to l. The value of u or
// j is the rest of its word, or else the next word whatever it looks like: -uav sets the path
// "av", and -u -- sets "--". In TALMO u and j take no value. Counts are decimal, so "08" is 8.
const SettingsCase settingsCases[] = {
    {"NoOptions", nullptr, {"pat"}, "l", "", 1},
    {"OptionsOnlyLeaveIndexAtTheEnd", nullptr, {"-v"}, "lv", "", 2},
    {"OptionsAfterThePatternAreNotRead", nullptr, {"pat", "-v"}, "l", "", 1},
    {"ClusterLv", nullptr, {"-lv", "pat"}, "lv", "", 2},
    {"ClusterVi", nullptr, {"-vi", "pat"}, "liv", "", 2},
    {"VTwiceCancels", nullptr, {"-v", "-v", "pat"}, "l", "", 3},
    {"VInClusterTwiceCancels", nullptr, {"-vv", "pat"}, "l", "", 2},
    {"EnvironmentVThenCommandLineV", "v", {"-v", "pat"}, "l", "", 2},
    {"EnvironmentLv", "lv", {"pat"}, "lv", "", 1},
    {"EnvironmentEmpty", "", {"pat"}, "l", "", 1},
    {"EnvironmentZThenCommandLineF", "z", {"-f", "pat"}, "f", "", 2},
    {"EnvironmentOneThenCommandLineTwo", "1", {"-2", "pat"}, "l21", "", 2},
    {"EnvironmentOne", "1", {"pat"}, "l1", "", 1},
    {"EnvironmentU", "u", {"pat"}, "lu", "", 1},
    {"EnvironmentAThenCommandLineA", "a", {"-a", "pat"}, "la", "", 2},
    {"OneAndTwoOnTheCommandLine", nullptr, {"-1", "-2", "pat"}, "l21", "", 3},
    {"L", nullptr, {"-l", "pat"}, "l", "", 2},
    {"LTwice", nullptr, {"-l", "-l", "pat"}, "l", "", 3},
    {"NThenL", nullptr, {"-n", "-l", "pat"}, "l", "", 3},
    {"ZTwice", nullptr, {"-z", "-z", "pat"}, "l", "", 3},
    {"ZThenF", nullptr, {"-z", "-f", "pat"}, "f", "", 3},
    {"Z", nullptr, {"-z", "pat"}, "z", "", 2},
    {"N", nullptr, {"-n", "pat"}, "n", "", 2},
    {"FThenI", nullptr, {"-fi", "pat"}, "fi", "", 2},
    {"PathInTheSameWord", nullptr, {"-uC:\\OUT", "pat"}, "lu", "C:\\OUT", 2},
    {"PathInTheNextWord", nullptr, {"-u", "C:\\OUT", "pat"}, "lu", "C:\\OUT", 3},
    {"PathTakesTheRestOfTheCluster", nullptr, {"-uav", "pat"}, "lu", "av", 2},
    {"LettersBeforeU", nullptr, {"-au", "X", "pat"}, "lua", "X", 3},
    {"PathThatLooksLikeAnOption", nullptr, {"-u", "-l", "pat"}, "lu", "-l", 3},
    {"PathThatLooksLikeTheEndOfOptions", nullptr, {"-u", "--", "pat"}, "lu", "--", 3},
    {"PathThatBeginsWithSlash", nullptr, {"-u", "/tmp", "pat"}, "lu", "/tmp", 3},
    {"EmptyPathWord", nullptr, {"-u", "", "pat"}, "lu", "", 3},
    {"SecondUReplacesThePath", nullptr, {"-uLONGER", "-uS", "pat"}, "lu", "S", 3},
    {"LongPathIsKeptWhole",
     nullptr,
     {"-u" + std::string(300, 'd'), "pat"},
     "lu",
     std::string(300, 'd'),
     2},
    {"ATwiceStaysOn", nullptr, {"-a", "-a", "pat"}, "la", "", 3},
    {"RAndNInACluster", nullptr, {"-rNf", "pat"}, "frN", "", 2},
    {"RTwiceCancels", nullptr, {"-r", "-Nr", "pat"}, "lN", "", 3},
    {"NTwiceCancels", nullptr, {"-NN", "pat"}, "l", "", 2},
    {"EnvironmentRAndN", "rN", {"pat"}, "lrN", "", 1},
    {"EnvironmentNThenCommandLineN", "N", {"-N", "-r", "pat"}, "lr", "", 3},
    {"LowerC", nullptr, {"-fc", "pat"}, "fc", "", 2},
    {"LowerCTwiceCancels", nullptr, {"-c", "-c", "pat"}, "l", "", 3},
    {"EnvironmentLowerCThenCommandLineLowerC", "c", {"-c", "pat"}, "l", "", 2},
    {"EnvironmentLowerC", "fc", {"pat"}, "fc", "", 1},
    {"LowerAndUpperCAreTwoLetters", nullptr, {"-cC", "pat"}, "lCc", "", 2},
    {"DoubleDashEndsAndIsSkipped", nullptr, {"--", "-x"}, "l", "", 2},
    {"DoubleDashAfterOptions", nullptr, {"-v", "--", "-l"}, "lv", "", 3},
    {"LoneDashEndsAndIsSkipped", nullptr, {"-", "-x"}, "l", "", 2},
    {"LoneDashAfterOptions", nullptr, {"-i", "-", "-l"}, "li", "", 3},
    {"SlashEndsAndIsThePattern", nullptr, {"-v", "/x", "-l"}, "lv", "", 2},
    // The letters that came after the design's: C, E and 0 turn their flags over, p is a fifth
    // listing mode.
    {"C", nullptr, {"-C", "pat"}, "lC", "", 2},
    {"CTwiceCancels", nullptr, {"-CC", "pat"}, "l", "", 2},
    {"EnvironmentCThenCommandLineC", "C", {"-C", "pat"}, "l", "", 2},
    {"E", nullptr, {"-E", "pat"}, "lE", "", 2},
    {"ETwiceCancels", nullptr, {"-E", "-E", "pat"}, "l", "", 3},
    {"EnvironmentE", "E", {"pat"}, "lE", "", 1},
    {"Zero", nullptr, {"-0", "pat"}, "l0", "", 2},
    {"EnvironmentZeroThenCommandLineZero", "0", {"-0", "pat"}, "l", "", 2},
    {"EnvironmentEveryNewLetter", "CEp0", {"pat"}, "CEp0", "", 1},
    {"NewLettersInACluster", nullptr, {"-vC0Ei", "pat"}, "livCE0", "", 2},
    {"ZeroAfterUIsThePath", nullptr, {"-u0", "pat"}, "lu", "0", 2},
    {"P", nullptr, {"-p", "pat"}, "p", "", 2},
    {"PVerbose", nullptr, {"-pv", "pat"}, "vp", "", 2},
    {"PTwiceIsTheFullListing", nullptr, {"-pp", "pat"}, "l", "", 2},
    {"PThenF", nullptr, {"-p", "-f", "pat"}, "f", "", 3},
    {"FThenP", nullptr, {"-f", "-p", "pat"}, "p", "", 3},
    {"ZThenPThenN", nullptr, {"-zpn", "pat"}, "n", "", 2},
    {"PThenL", nullptr, {"-p", "-l", "pat"}, "l", "", 3},
    {"EnvironmentPThenCommandLineZ", "p", {"-z", "pat"}, "z", "", 2},
    {"EnvironmentPThenCommandLineP", "p", {"-p", "pat"}, "l", "", 2},
    {"ThreadsInTheSameWord", nullptr, {"-j4", "pat"}, "l", "", 2, 4},
    {"ThreadsInTheNextWord", nullptr, {"-j", "12", "pat"}, "l", "", 3, 12},
    {"ThreadsTakeTheRestOfTheCluster", nullptr, {"-zj2", "pat"}, "z", "", 2, 2},
    {"ThreadsAtTheMost", nullptr, {"-j64", "pat"}, "l", "", 2, 64},
    {"ThreadsWithALeadingZero", nullptr, {"-j", "08", "pat"}, "l", "", 3, 8},
    {"LaterThreadsReplaceEarlier", nullptr, {"-j3", "-j5", "pat"}, "l", "", 3, 5},
    {"EnvironmentJIsTheDefault", "jf", {"pat"}, "f", "", 1, 0},
    {"EnvironmentJBeforeCommandLineJ", "j", {"-j6", "pat"}, "l", "", 2, 6},
    // Long options set what their letters turn over, and never turn it off.
    {"EveryLongFlag",
     nullptr,
     {"--invert-match", "--verbose", "--offset-092", "--offset-102", "--ask", "--ignore-case",
      "--extended-regexp", "--null", "--recursive", "--nested", "--central-directory", "pat"},
     "liv21aCE0rNc",
     "",
     12},
    {"LongFull", nullptr, {"--full", "pat"}, "l", "", 2},
    {"LongFilesWithMatches", nullptr, {"--files-with-matches", "pat"}, "z", "", 2},
    {"LongMemberNames", nullptr, {"--member-names", "pat"}, "f", "", 2},
    {"LongShortNames", nullptr, {"--short-names", "pat"}, "n", "", 2},
    {"LongPaths", nullptr, {"--paths", "pat"}, "p", "", 2},
    {"LongModeTwiceStaysOn", nullptr, {"--paths", "--paths", "pat"}, "p", "", 3},
    {"LongModeAfterALetterMode", nullptr, {"-z", "--paths", "pat"}, "p", "", 3},
    {"LongFullAfterLetterL", nullptr, {"-l", "--full", "pat"}, "l", "", 3},
    {"LongFullAfterZ", nullptr, {"-z", "--full", "pat"}, "l", "", 3},
    {"LongAfterTheLetterKeepsItOn", nullptr, {"-v", "--verbose", "pat"}, "lv", "", 3},
    {"LetterAfterTheLongTurnsItOff", nullptr, {"--verbose", "-v", "pat"}, "l", "", 3},
    {"LongTwiceStaysOn", nullptr, {"--nested", "--nested", "pat"}, "lN", "", 3},
    {"LongAfterTheEnvironmentKeepsItOn", "N", {"--nested", "pat"}, "lN", "", 2},
    {"UniquePrefixes", nullptr, {"--ign", "--nes", "--nu", "--rec", "pat"}, "lC0rN", "", 5},
    {"ExtractValueAfterEquals", nullptr, {"--extract=out", "pat"}, "lu", "out", 2},
    {"ExtractValueInTheNextWord", nullptr, {"--extract", "out", "pat"}, "lu", "out", 3},
    {"ExtractValueHoldsEquals", nullptr, {"--extract=a=b", "pat"}, "lu", "a=b", 2},
    {"ExtractEmptyValue", nullptr, {"--extract=", "pat"}, "lu", "", 2},
    {"ExtractValueThatLooksLikeTheEnd", nullptr, {"--extract", "--", "pat"}, "lu", "--", 3},
    {"JobsAfterEquals", nullptr, {"--jobs=4", "pat"}, "l", "", 2, 4},
    {"JobsInTheNextWord", nullptr, {"--jobs", "12", "pat"}, "l", "", 3, 12},
    {"JobsByPrefix", nullptr, {"--jo=3", "pat"}, "l", "", 2, 3},
    {"DoubleDashAfterLongOptions", nullptr, {"--paths", "--", "--paths"}, "p", "", 3},
};

// Rows show by name in test output, not as bytes.
void PrintTo(const SettingsCase& row, std::ostream* stream) {
    *stream << row.name;
}

// The parameter interface is added to SettingsTest instead of deriving from TestWithParam, which
// would bring in a second ::testing::Test base.
class ReadSettingsTest : public SettingsTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ReadSettingsTest, FillsSettingsAndStopsOnThePattern) {
    const SettingsCase& row = GetParam();
    // Has to come before readSettings, which reads TALMO itself.
    setEnvironment(row.environment);
    ArgumentVector arguments(row.arguments);
    readSettings(arguments.argc(), arguments.argv());
    EXPECT_EQ(flagsOn(settings), row.flags);
    EXPECT_EQ(settings.unzipPath, row.unzipPath);
    // Shows where the caller finds the pattern; for a row with options only it equals argc.
    EXPECT_EQ(optionIndex, row.optionIndex);
    EXPECT_EQ(settings.searchThreads, row.searchThreads);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadSettingsTest, ::testing::ValuesIn(settingsCases),
                         rowName<SettingsCase>);

TEST_F(SettingsTest, ReadSettingsStartsFromTheInitialSettings) {
    // These stand for leftovers of an earlier run. Without a reset inside readSettings a "v" would
    // show among the flags, and a start at index 3, which is argc here, would never reach -i.
    settings.verbose = 1;
    settings.unzipPath = "old";
    optionIndex = 3;
    ArgumentVector arguments({"-i", "pat"});
    readSettings(arguments.argc(), arguments.argv());
    EXPECT_EQ(flagsOn(settings), "li");
    EXPECT_EQ(settings.unzipPath, "");
    EXPECT_EQ(optionIndex, 2);
}

// One call of nextOption and what it leaves behind.
struct ScanStep {
    // The letter of the option, also for a long one; -1 at the end of the options; '?' for a word
    // or letter that is refused.
    int result;
    // Moves on only when a word is used up: in "-lv" the l leaves it at 1 and the v takes it to 2.
    int optionIndex;
    const char* optionArgument;  // null when none
    // Whether clusterPosition is set. That is so while letters of a word remain, and also after a
    // refused letter or a missing value, where the scan stops inside the word.
    bool insideCluster;
};

// Calls nextOption once per step and compares the globals after each call. The scan goes on from
// wherever those globals stand, so a second use within a test needs resetSettings first; otherwise
// clusterPosition could still point into the words of the earlier call, which are gone by then.
void expectSteps(const std::vector<std::string>& words, const char* letters,
                 const std::vector<ScanStep>& steps) {
    ArgumentVector arguments(words);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nextOption(arguments.argc(), arguments.argv(), letters), steps[i].result);
        EXPECT_EQ(optionIndex, steps[i].optionIndex);
        if (steps[i].optionArgument == nullptr) {
            EXPECT_EQ(optionArgument, nullptr);
        } else {
            // Leaves the function when a value is missing, so the text comparison below has a real
            // text to work on.
            ASSERT_NE(optionArgument, nullptr);
            EXPECT_STREQ(optionArgument, steps[i].optionArgument);
        }
        EXPECT_EQ(clusterPosition != nullptr, steps[i].insideCluster);
    }
}

TEST_F(SettingsTest, NextOptionWalksClustersAndArguments) {
    // The value "Y Z" is one word in spite of its blank, and "-u" with it uses up two words, from
    // index 4 to 6. The last two steps show that a call after the end gives -1 again and leaves
    // the index alone.
    expectSteps({"-lv", "-uX", "-a", "-u", "Y Z", "pat"}, OPTION_LETTERS,
                {{'l', 1, nullptr, true},
                 {'v', 2, nullptr, false},
                 {'u', 3, "X", false},
                 {'a', 4, nullptr, false},
                 {'u', 6, "Y Z", false},
                 {-1, 6, nullptr, false},
                 {-1, 6, nullptr, false}});
}

TEST_F(SettingsTest, NextOptionAnswersQuestionMarkForWhatIsNoLetter) {
    // A refused letter leaves the index on its word, here 1. In the cases below where u or j lacks
    // its value, the index has already moved past the word, to 2.
    expectSteps({"-x"}, OPTION_LETTERS, {{'?', 1, nullptr, true}});
    resetSettings();
    // In the letter string a colon says that the letter before it takes a value, so it must not be
    // found there as an option of its own.
    expectSteps({"-:"}, OPTION_LETTERS, {{'?', 1, nullptr, true}});
    resetSettings();
    // The accepted letters come from the argument alone: 1 is in OPTION_LETTERS but not in this
    // string, so it is refused.
    expectSteps({"-1"}, "lzfinv2hu:a", {{'?', 1, nullptr, true}});
    resetSettings();
    expectSteps({"-lu"}, OPTION_LETTERS, {{'l', 1, nullptr, true}, {'?', 2, nullptr, true}});
    resetSettings();
    expectSteps({"-j"}, OPTION_LETTERS, {{'?', 2, nullptr, true}});
}

TEST_F(SettingsTest, NextOptionReadsLongOptionsAndTheirValues) {
    // Long options come back as the letters they stand for, and the prefix "--p" is enough for p.
    // The word "--" ends the scan but is used up, which moves the index from 6 to 7.
    expectSteps({"--verbose", "--extract=X", "--jobs", "3", "--p", "--", "pat"}, OPTION_LETTERS,
                {{'v', 2, nullptr, false},
                 {'u', 3, "X", false},
                 {'j', 5, "3", false},
                 {'p', 6, nullptr, false},
                 {-1, 7, nullptr, false}});
}

TEST_F(SettingsTest, NextOptionSaysWhatIsWrongWithALongOption) {
    // The problem texts carry no program name, since endWithBadOption puts that in front. The
    // candidates for "--n" come with --null before --nested, so they are not sorted by alphabet.
    const std::pair<std::vector<std::string>, const char*> rows[] = {
        {{"--nope"}, "unknown option --nope"},
        {{"--n"}, "option --n is ambiguous: --null, --nested"},
        {{"--ask=yes"}, "option --ask takes no argument"},
        {{"--extract"}, "option --extract requires an argument"},
    };
    for (const auto& [words, problem] : rows) {
        SCOPED_TRACE(problem);
        resetSettings();
        // Unlike a refused letter, a refused long option uses up its whole word: the index is 2
        // and no cluster is left open.
        expectSteps(words, OPTION_LETTERS, {{'?', 2, nullptr, false}});
        EXPECT_EQ(optionProblem, problem);
    }
}

TEST_F(SettingsTest, NextOptionGivesHighLetterCodesAsUnsigned) {
    // Where char is signed, the byte 0xe9 read as it stands would be -23. The byte 0xff would even
    // be -1, the same as the answer for the end, so the code has to be made unsigned first.
    expectSteps({"-\xe9"}, "\xe9", {{0xe9, 2, nullptr, false}});
}

TEST_F(SettingsTest, NextOptionEndsAtTheEndOfTheArguments) {
    // argc is 1 here, so the starting index is already at the end and the first call answers -1.
    expectSteps({}, OPTION_LETTERS, {{-1, 1, nullptr, false}});
}

using ReportMatcher = ::testing::Matcher<const std::string&>;

// A run that ends the process: its exit status and what each stream received.
struct FatalCase {
    const char* name;
    const char* environment;  // null: TALMO unset
    std::vector<std::string> arguments;
    // 0 after --help and --version, 1 after the tutorial, 2 for a run without arguments or with a
    // wrong option.
    int status;
    // A matcher instead of a text, because the tutorial rows compare only the beginning and the
    // end of what was written.
    ReportMatcher expectedReport;
};

// "talmo: PROBLEM" and the long usage on standard error.
ReportMatcher badOptionReport(const std::string& problem) {
    // The comparison covers both streams, so stray text on standard output fails as well.
    return ::testing::Eq(
        consoleAtExit("", "talmo: " + problem + "\n" + testing::expectedLongUsageText()));
}

// A text that begins with one text and ends with another.
class FramedBy : public ::testing::MatcherInterface<const std::string&> {
  public:
    FramedBy(std::string begin, std::string end) : first(std::move(begin)), last(std::move(end)) {}

    bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener*) const override {
        // The length test keeps the two parts from sharing characters: "abc" starts with "ab" and
        // ends with "bc", but its 3 characters are fewer than the 4 that both need.
        return text.size() >= first.size() + last.size() && text.starts_with(first) &&
               text.ends_with(last);
    }
    // googletest prints this as the expected value when a match fails; PrintToString shows line
    // ends as escapes.
    void DescribeTo(std::ostream* os) const override {
        *os << "begins with " << ::testing::PrintToString(first) << " and ends with "
            << ::testing::PrintToString(last);
    }

  private:
    std::string first;
    std::string last;
};

// The tutorial on standard error, from its first line to its last.
ReportMatcher helpTextReport() {
    // MakeMatcher takes over the object made with new, so it needs no delete here. Only the frame
    // is compared; the lines in between are held by the tests of regexHelpLines.
    return ::testing::MakeMatcher(new FramedBy(consoleAtExit("", testing::REGEX_HELP_FIRST_LINE),
                                               testing::REGEX_HELP_LAST_LINE));
}

ReportMatcher bannerReport() {
    // No "talmo: " line precedes this text, although the run ends with status 2 like a wrong
    // option.
    return ::testing::Eq(consoleAtExit("",
                                       "TALMO.EXE $Revision:   2.1  $\n"
                                       "Written by the talmo developers.\n"
                                       "usage:talmo [-<lzfnvi21hau:path] regexp|#refile "
                                       "<zipfile.[zip|exe]|@listfile...>\n\n"));
}

ReportMatcher optionHelpReport() {
    // The text stands in the first argument, standard output, because the user asked for it; the
    // reports of problems use the second.
    return ::testing::Eq(consoleAtExit(testing::expectedOptionHelpText(), ""));
}

ReportMatcher versionReport() {
    return ::testing::Eq(consoleAtExit("talmo " TALMO_VERSION "\n", ""));
}

// The refused text follows in quotes, so that an empty count shows as "". Rows wrap that part in
// std::string because two character pointers cannot be added.
const char* const BAD_COUNT = "-j (--jobs) takes a count from 1 to 64, not ";

// The first fault ends the run: -x -h reports x, while -hx shows the tutorial without reading the
// x. Without arguments the banner comes before TALMO is read, and so do --help and --version as
// the first word; otherwise a bad letter in TALMO is met before the command line. Its report names
// the letter without a dash and adds "in TALMO". A prefix that fits two long options is refused
// with both names. The reports are built before main starts, so the functions called here must not
// depend on globals that other files set up at run time.
const FatalCase fatalCases[] = {
    {"NoArguments", nullptr, {}, 2, bannerReport()},
    {"NoArgumentsLeavesTheEnvironmentAlone", "x", {}, 2, bannerReport()},
    {"UnknownLetter", nullptr, {"-x", "pat"}, 2, badOptionReport("unknown option -x")},
    {"Colon", nullptr, {"-:", "pat"}, 2, badOptionReport("unknown option -:")},
    {"QuestionMark", nullptr, {"-?", "pat"}, 2, badOptionReport("unknown option -?")},
    {"BlankInsideTheWord", nullptr, {"-l v", "pat"}, 2, badOptionReport("unknown option - ")},
    {"HighByte", nullptr, {"-\xe9", "pat"}, 2, badOptionReport("unknown option -\xe9")},
    {"UnknownAfterGoodLetters", nullptr, {"-lvx", "pat"}, 2, badOptionReport("unknown option -x")},
    {"UnknownEndsBeforeTheRestIsRead",
     nullptr,
     {"-x", "-h"},
     2,
     badOptionReport("unknown option -x")},
    {"ULastWithoutPath",
     nullptr,
     {"-v", "-u"},
     2,
     badOptionReport("option -u requires an argument")},
    {"ULastInClusterWithoutPath",
     nullptr,
     {"-lu"},
     2,
     badOptionReport("option -u requires an argument")},
    {"ThreadsZero", nullptr, {"-j0", "pat"}, 2, badOptionReport(BAD_COUNT + std::string("\"0\""))},
    {"ThreadsPastTheMost",
     nullptr,
     {"-j65", "pat"},
     2,
     badOptionReport(BAD_COUNT + std::string("\"65\""))},
    {"ThreadsFarPastTheMost",
     nullptr,
     {"-j", "99999999999999999999", "pat"},
     2,
     badOptionReport(BAD_COUNT + std::string("\"99999999999999999999\""))},
    {"ThreadsNoNumber",
     nullptr,
     {"-jx", "pat"},
     2,
     badOptionReport(BAD_COUNT + std::string("\"x\""))},
    {"ThreadsNegative",
     nullptr,
     {"-j", "-2", "pat"},
     2,
     badOptionReport(BAD_COUNT + std::string("\"-2\""))},
    {"ThreadsEmpty",
     nullptr,
     {"-j", "", "pat"},
     2,
     badOptionReport(BAD_COUNT + std::string("\"\""))},
    {"ThreadsWithTrailingText",
     nullptr,
     {"-j4x", "pat"},
     2,
     badOptionReport(BAD_COUNT + std::string("\"4x\""))},
    {"JLastWithoutNumber",
     nullptr,
     {"-v", "-j"},
     2,
     badOptionReport("option -j requires an argument")},
    {"EnvironmentJWithNumber", "j4", {"pat"}, 2, badOptionReport("unknown option 4 in TALMO")},
    {"EnvironmentDashV", "-v", {"pat"}, 2, badOptionReport("unknown option - in TALMO")},
    {"EnvironmentBlank", "l v", {"pat"}, 2, badOptionReport("unknown option   in TALMO")},
    {"EnvironmentColon", "u:", {"pat"}, 2, badOptionReport("unknown option : in TALMO")},
    {"EnvironmentHighByte", "\xe9", {"pat"}, 2, badOptionReport("unknown option \xe9 in TALMO")},
    {"EnvironmentBadLetterBeforeCommandLineH",
     "x",
     {"-h", "pat"},
     2,
     badOptionReport("unknown option x in TALMO")},
    {"UnknownLongOption", nullptr, {"--xyz", "pat"}, 2, badOptionReport("unknown option --xyz")},
    {"UnknownLongOptionWithValue",
     nullptr,
     {"--xyz=3", "pat"},
     2,
     badOptionReport("unknown option --xyz")},
    {"LongerThanALongOption",
     nullptr,
     {"--helpme", "-v"},
     2,
     badOptionReport("unknown option --helpme")},
    {"EmptyLongName", nullptr, {"--=x", "pat"}, 2, badOptionReport("unknown option --=x")},
    {"AmbiguousPrefix",
     nullptr,
     {"--e", "pat"},
     2,
     badOptionReport("option --e is ambiguous: --extended-regexp, --extract")},
    {"TwoDashesAndV",
     nullptr,
     {"--v", "-x"},
     2,
     badOptionReport("option --v is ambiguous: --verbose, --version")},
    {"UnknownLongAfterLetters",
     nullptr,
     {"-v", "--recursiv", "--Nested", "pat"},
     2,
     badOptionReport("unknown option --Nested")},
    {"ValueForAFlag",
     nullptr,
     {"--verbose=1", "pat"},
     2,
     badOptionReport("option --verbose takes no argument")},
    {"ValueForAPrefixNamesTheOption",
     nullptr,
     {"--verb=1", "pat"},
     2,
     badOptionReport("option --verbose takes no argument")},
    {"LongWithoutItsValue",
     nullptr,
     {"--jobs"},
     2,
     badOptionReport("option --jobs requires an argument")},
    {"LongBadCount",
     nullptr,
     {"--jobs=0", "pat"},
     2,
     badOptionReport(BAD_COUNT + std::string("\"0\""))},
    {"H", nullptr, {"-h"}, 1, helpTextReport()},
    {"HAfterLetters", nullptr, {"-lh", "pat"}, 1, helpTextReport()},
    {"LettersAfterHAreNotRead", nullptr, {"-hx", "pat"}, 1, helpTextReport()},
    {"WordsAfterHAreNotRead", nullptr, {"-h", "-x"}, 1, helpTextReport()},
    {"EnvironmentH", "h", {"pat"}, 1, helpTextReport()},
    {"EnvironmentHBeforeCommandLineBadLetter", "h", {"-x", "pat"}, 1, helpTextReport()},
    {"SyntaxHelp", nullptr, {"--syntax-help"}, 1, helpTextReport()},
    {"HelpWord", nullptr, {"--help"}, 0, optionHelpReport()},
    {"HelpWordIgnoresTheRest", nullptr, {"--help", "-x", "pat"}, 0, optionHelpReport()},
    {"HelpWordBeforeTheEnvironment", "x", {"--help"}, 0, optionHelpReport()},
    {"HelpByPrefix", nullptr, {"--he"}, 0, optionHelpReport()},
    {"HelpWordAfterOptions", nullptr, {"-v", "--help", "pat"}, 0, optionHelpReport()},
    {"VersionWord", nullptr, {"--version"}, 0, versionReport()},
    {"VersionWordBeforeTheEnvironment", "h", {"--version", "pat"}, 0, versionReport()},
    {"VersionByPrefixAfterOptions", nullptr, {"-f", "--vers", "pat"}, 0, versionReport()},
};

// googletest finds this by the argument's type, so it has to stay in the namespace of FatalCase.
void PrintTo(const FatalCase& row, std::ostream* stream) {
    *stream << row.name;
}

// Inherits the clearing and restoring of TALMO, which matters here since a letter of the
// developer's could end the run early with another report.
class ReadSettingsDeathTest : public SettingsTest,
                              public ::testing::WithParamInterface<FatalCase> {};

TEST_P(ReadSettingsDeathTest, EndsWithItsStatusAndTexts) {
    const FatalCase& row = GetParam();
    // Set outside the block below, so that the child process of the death test starts with it.
    setEnvironment(row.environment);
    ArgumentVector arguments(row.arguments);
    // The block runs in a child process, so the exit and the changed globals do not touch the
    // other tests. It also fails when readSettings returns instead of ending the process.
    EXPECT_EXIT(
        {
            captureConsoleAtExit();
            readSettings(arguments.argc(), arguments.argv());
        },
        ::testing::ExitedWithCode(row.status), row.expectedReport);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadSettingsDeathTest, ::testing::ValuesIn(fatalCases),
                         rowName<FatalCase>);

// Calls applyOption directly, without a scan in front that would refuse such characters, to show
// that it ends the process by itself for a character it does not know.
TEST_F(SettingsTest, ApplyOptionEndsOnEveryCharacterThatIsNoLetter) {
    // Case counts: L, e and P are refused although l, E and p are options. The elements are int so
    // that 0x80 and 0xff stay positive, as nextOption gives them; the report turns them back into
    // single bytes.
    const int notLetters[] = {'?', '-', ':', ' ', 'x', 'L', 'e', 'P', '9', 0x80, 0xff};
    for (const int character : notLetters) {
        SCOPED_TRACE(character);
        // Each character gets its own child process, because the first refused one ends the
        // process.
        EXPECT_EXIT(
            {
                captureConsoleAtExit();
                applyOption(character);
            },
            ::testing::ExitedWithCode(2),
            badOptionReport("unknown option -" + std::string(1, static_cast<char>(character))));
    }
}

}  // namespace
}  // namespace talmo
