// Remote archives end to end: the built binary reading archives from real servers on loopback
// (nginx over HTTP and HTTPS, and the fault server of tests/support) writes what it writes for
// the same archives on disk, and says each failure in one line.
//
// The servers are started by tests/support/start-test-servers (see support/test_servers.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/info_zip.h"
#include "support/python_writer.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/test_servers.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::builtWithCurl;
using testing::RunOptions;
using testing::RunResult;
using testing::runTalmo;
using testing::TempDir;
using testing::TestServers;
using testing::testServers;
using testing::ZipBuilder;
using testing::ZipMember;

// Fixtures from real writers and the builder, written once into a directory of the test's own
// and copied below the served directory (servedFolder), by the same names.
const char* const fixturesScript = R"(import io, os, random, sys, zipfile
out = sys.argv[1]
rng = random.Random(7)
def noise(n):
    return bytes(rng.getrandbits(8) for _ in range(n))
# A directory larger than the first request's tail, members apart enough to be ranges of
# their own.
with zipfile.ZipFile(os.path.join(out, "many.zip"), "w") as z:
    for i in range(2500):
        z.writestr("dir%02d/member-%05d.txt" % (i % 40, i), noise(150 + i % 200))
# A directory of 1.2 MB, larger than a piece of the directory's reading.
with zipfile.ZipFile(os.path.join(out, "wide.zip"), "w") as z:
    for i in range(10000):
        z.writestr("wide/%05d/" % i + "n" * 60, b"")
# Members of 200 KB: a sparse archive, its headers far apart.
with zipfile.ZipFile(os.path.join(out, "sparse.zip"), "w") as z:
    for i in range(12):
        z.writestr("blob%02d.bin" % i, noise(200000))
# Written to a stream that cannot seek back: every member has a data descriptor.
class Unseekable(io.RawIOBase):
    def __init__(self): self.data = bytearray()
    def writable(self): return True
    def write(self, b): self.data += b; return len(b)
stream = Unseekable()
with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(300):
        z.writestr("streamed/%03d.txt" % i, noise(400))
open(os.path.join(out, "streamed.zip"), "wb").write(stream.data)
# Inner archives, stored and deflated, behind a member larger than the tail.
inner = io.BytesIO()
with zipfile.ZipFile(inner, "w") as z:
    z.writestr("inner/a.txt", b"a" * 10)
    z.writestr("inner/b.class", noise(90000))
with zipfile.ZipFile(os.path.join(out, "nested.zip"), "w") as z:
    z.writestr("first.bin", noise(150000))
    z.writestr("stored.zip", inner.getvalue(), zipfile.ZIP_STORED)
    z.writestr("deflated.jar", inner.getvalue(), zipfile.ZIP_DEFLATED)
    z.writestr("last.txt", b"z")
# Cut inside its members: no end record, the walk reads on from the start.
data = open(os.path.join(out, "many.zip"), "rb").read()
open(os.path.join(out, "truncated.zip"), "wb").write(data[: len(data) // 2])
)";

// A member that the directory does not know, between two it knows, behind member data far
// larger than a header: the chain of headers lands on it, and it is listed.
std::string unknownMemberArchive() {
    const std::string padding(100000, 'p');
    ZipBuilder hidden;
    hidden.add({.name = "hidden.txt", .data = "h"});
    ZipBuilder builder;
    builder.add({.name = "known-1.txt", .data = padding});
    builder.raw(hidden.bytes());
    builder.add({.name = "known-2.txt", .data = padding});
    builder.raw(std::string(300, 'j'));  // junk: damage, stepped over to the next known member
    builder.add({.name = "known-3.txt", .data = "3"});
    return builder.withCentralDirectory();
}

const std::vector<std::string> fixtureNames = {"zip.zip",       "many.zip",     "wide.zip",
                                               "sparse.zip",    "streamed.zip", "nested.zip",
                                               "truncated.zip", "unknown.zip",  "empty.zip"};

// Where the fixtures lie on disk; they are written on first use.
const std::string& servedFolder();

const std::string& localFixtures() {
    static const TempDir dir;
    static const std::string path = [] {
        const std::string fixtures = dir.path() + "/fixtures";
        std::filesystem::create_directories(fixtures);
        const std::string script = dir.write("fixtures.py", fixturesScript);
        EXPECT_EQ(testing::runShell("python3 " + script + " " + fixtures).status, 0);
        testing::zipMembers(dir, "fixtures/zip.zip",
                            {{"docs/readme.txt", "read me"},
                             {"src/main.c", "int main;"},
                             {"src/util.h", std::string(70000, 'u')}});
        std::ofstream(fixtures + "/unknown.zip", std::ios::binary) << unknownMemberArchive();
        std::ofstream(fixtures + "/empty.zip", std::ios::binary).flush();
        std::filesystem::copy(fixtures, testServers()->served + "/" + servedFolder(),
                              std::filesystem::copy_options::recursive);
        return fixtures;
    }();
    return path;
}

// The folder below the served directory that holds this test process's fixtures: each process
// of a parallel run writes its own (Info-ZIP's archives hold the time they were made), and
// removes it at its end.
const std::string& servedFolder() {
    struct Folder {
        std::string name = "remote-" + std::to_string(std::random_device{}());
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(testServers()->served + "/" + name, ignored);
        }
    };
    static const Folder folder;
    return folder.name;
}

// The run's text with every occurrence of from replaced by to.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    // Built by appending, not replaced in place: a listing of many members holds the URL on
    // every line.
    std::string result;
    std::size_t done = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        result.append(text, done, at - done);
        result.append(to);
        done = at + from.size();
    }
    result.append(text, done, std::string::npos);
    return result;
}

RunOptions trustingTheTestCertificate() {
    RunOptions options;
    options.environment["CURL_CA_BUNDLE"] = testServers()->ca;
    return options;
}

// Where the fixtures are served: each location by its name and base URL.
struct Location {
    const char* name;
    std::string base;
};

std::vector<Location> servingLocations() {
    const TestServers& servers = *testServers();
    return {{"ranges", servers.http + "/" + servedFolder() + "/"},
            {"ranges ignored", servers.http + "/noranges/" + servedFolder() + "/"},
            {"one range a request", servers.http + "/oneranges/" + servedFolder() + "/"},
            {"redirected", servers.http + "/moved/" + servedFolder() + "/"},
            {"https", servers.https + "/" + servedFolder() + "/"},
            {"python server", servers.faults + "/good/" + servedFolder() + "/"}};
}

// --json among them: the same member, trouble and summary objects, the URL in the archive's
// name where the local listing has the path.
const std::vector<std::vector<std::string>> modes = {
    {"-v", "."}, {"-cv", "."},       {"-N", "."},           {"-Nc", "."},
    {"-n", "."}, {"-z", "member-0"}, {"--json", "-N", "."}, {"--json", "-c", "."}};

class SameBytesRemotelyTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SameBytesRemotelyTest, EveryModeOverEveryServerWritesWhatTheLocalListingWrites) {
    NEED_TEST_SERVERS();
    const std::string local = localFixtures() + "/" + GetParam();
    for (const Location& location : servingLocations()) {
        for (const std::vector<std::string>& mode : modes) {
            const std::string url = location.base + GetParam();
            SCOPED_TRACE(std::string(location.name) + ": " + mode[0] + " " + url);
            std::vector<std::string> localArgs = mode;
            localArgs.push_back(local);
            std::vector<std::string> remoteArgs = mode;
            remoteArgs.push_back(url);
            const RunResult expected = runTalmo(localArgs);
            const RunResult got = runTalmo(remoteArgs, trustingTheTestCertificate());
            EXPECT_EQ(replaced(got.out, url, local), expected.out);
            EXPECT_EQ(replaced(got.err, url, local), expected.err);
            EXPECT_EQ(got.status, expected.status);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SameBytesRemotelyTest, ::testing::ValuesIn(fixtureNames),
                         [](const auto& row) {
                             std::string name = row.param.substr(0, row.param.find('.'));
                             return name;
                         });

TEST(RemoteArchivesTest, ChainLandsOnAMemberTheDirectoryDoesNotKnow) {
    NEED_TEST_SERVERS();
    localFixtures();
    const std::string url = testServers()->http + "/" + servedFolder() + "/unknown.zip";
    const RunResult got = runTalmo({"-f", ".", url});
    EXPECT_EQ(got.out, "known-1.txt\nhidden.txt\nknown-2.txt\nknown-3.txt\n");
    EXPECT_EQ(got.err, "talmo: " + url + ": damaged\n");
    EXPECT_EQ(got.status, 2);
}

// How many requests for the fixture nginx has logged (its access log lies beside the served
// directory, as start-test-servers lays them out).
int requestsLogged(const std::string& fixture) {
    std::ifstream log(testServers()->served + "/../logs/access.log");
    const std::string asked = "\"GET /" + servedFolder() + "/" + fixture + " HTTP";
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        count += line.find(asked) != std::string::npos ? 1 : 0;
    }
    return count;
}

// A mode, a fixture and the requests that reading it takes, worked out from its layout.
struct RequestsCase {
    const char* name;
    const char* mode;
    const char* fixture;
    int requests;
};

const RequestsCase requestsCases[] = {
    // The whole archive lies in the first request's tail.
    {"SmallArchiveInTheTail", "-c", "zip.zip", 1},
    // A directory of 170 KB and one of 1.2 MB: each read in one request beyond the tail.
    {"DirectoryBeforeTheTail", "-c", "many.zip", 2},
    {"DirectoryOfManyPieces", "-c", "wide.zip", 2},
    // The tail, then the 12 local headers in one request of 12 ranges.
    {"SparseHeadersTogether", "-v", "sparse.zip", 2},
};

class RemoteRequestsTest : public ::testing::TestWithParam<RequestsCase> {};

TEST_P(RemoteRequestsTest, TakesTheRequestsItsLayoutNeeds) {
    NEED_TEST_SERVERS();
    localFixtures();
    const RequestsCase& c = GetParam();
    const int before = requestsLogged(c.fixture);
    const RunResult got =
        runTalmo({c.mode, ".", testServers()->http + "/" + servedFolder() + "/" + c.fixture});
    ASSERT_EQ(got.status, 0) << got.err;
    // nginx logs a request once its answer is sent: a moment after talmo may have read it.
    for (int wait = 0; wait < 100 && requestsLogged(c.fixture) - before < c.requests; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(requestsLogged(c.fixture) - before, c.requests);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RemoteRequestsTest, ::testing::ValuesIn(requestsCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RemoteArchivesTest, ThreadsAndListsWriteWhatOneAtATimeWrites) {
    NEED_TEST_SERVERS();
    const std::string local = localFixtures();
    const TempDir dir;
    std::string lines;
    std::string localLines;
    for (int round = 0; round < 4; ++round) {
        for (const std::string& name : fixtureNames) {
            // URLs and paths mixed.
            const bool remote = (round + name.size()) % 3 != 0;
            lines += (remote ? testServers()->http + "/" + servedFolder() + "/" : local + "/") +
                     name + "\n";
            localLines += local + "/" + name + "\n";
        }
    }
    const std::string list = dir.write("archives.list", lines);
    const std::string localList = dir.write("local.list", localLines);
    const RunResult one = runTalmo({"-j1", "-v", ".", "@" + list});
    const RunResult onDisk = runTalmo({"-j1", "-v", ".", "@" + localList});
    for (const char* jobs : {"-j32", "-j3"}) {
        SCOPED_TRACE(jobs);
        const RunResult many = runTalmo({jobs, "-v", ".", "@" + list});
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.status, one.status);
    }
    const RunResult jsonOne = runTalmo({"-j1", "--json", "-N", ".", "@" + list});
    const RunResult jsonMany = runTalmo({"-j32", "--json", "-N", ".", "@" + list});
    EXPECT_EQ(jsonMany.out, jsonOne.out);
    EXPECT_EQ(jsonMany.err, jsonOne.err);
    EXPECT_EQ(replaced(jsonOne.out, testServers()->http + "/" + servedFolder(), local),
              runTalmo({"-j1", "--json", "-N", ".", "@" + localList}).out);
    // Without -j: the local default first, more threads from the first URL on.
    const RunResult byDefault = runTalmo({"-v", ".", "@" + list});
    EXPECT_EQ(byDefault.out, one.out);
    EXPECT_EQ(byDefault.err, one.err);
    EXPECT_EQ(byDefault.status, one.status);
    EXPECT_EQ(replaced(one.out, testServers()->http + "/" + servedFolder(), local), onDisk.out);
}

// What the fault server answers at path: what it counted.
std::string faultServerSays(const std::string& path) {
    const RunResult got = testing::runShell(
        "python3 -c \"import sys, urllib.request; "
        "sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())\" " +
        testServers()->faults + path);
    EXPECT_EQ(got.status, 0) << got.err;
    return got.out;
}

// The most requests that were in flight at once below the fault server's /counted/KEY/.
int peakInFlight(const std::string& key) {
    return std::atoi(faultServerSays("/peak/" + key).c_str());
}

// A server that ignores ranges sends the whole archive; it is walked as it arrives, so a walk
// that ends at its first member (-z) reads no more of it, and a walk to the end lists what
// the local listing does.
TEST(RemoteArchivesTest, WholeArchiveIsWalkedAsItArrives) {
    NEED_TEST_SERVERS();
    const TempDir dir;
    const std::string name = servedFolder() + "-whole.zip";
    const std::string local =
        dir.write(name, ZipBuilder()
                            .add({.name = "first.txt", .data = "1"})
                            .add({.name = "big.bin", .data = std::string(2000000, 'b')})
                            .add({.name = "last.txt", .data = "z"})
                            .withCentralDirectory());
    std::filesystem::copy(local, testServers()->served + "/" + name);
    const std::string url = testServers()->faults + "/trickle/" + name + "/" + name;
    const RunResult first = runTalmo({"-z", "first", url});
    EXPECT_EQ(first.out, url + "\n");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(faultServerSays("/sent/" + name), "abandoned");

    const RunResult all = runTalmo({"-v", ".", url});
    const RunResult expected = runTalmo({"-v", ".", local});
    EXPECT_EQ(replaced(all.out, url, local), expected.out);
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(faultServerSays("/sent/" + name), "complete");
    std::filesystem::remove(testServers()->served + "/" + name);
}

// URLs that only a list names raise the default count of threads as URL words do (more than
// the local default's 8 requests in flight at once, each held half a second by the server);
// -j still sets it.
TEST(RemoteArchivesTest, UrlsInAListRaiseTheDefaultThreadsAndJobsStillSetsThem) {
    NEED_TEST_SERVERS();
    localFixtures();
    const TempDir dir;
    for (const std::string jobs : {"", "-j4"}) {
        SCOPED_TRACE(jobs);
        const std::string key = servedFolder() + "-list" + jobs;
        // A path first: the run begins with the local default.
        std::string lines = localFixtures() + "/zip.zip\n";
        std::string listed = localFixtures() + "/zip.zip:src/main.c\n";
        const std::string url =
            testServers()->faults + "/counted/" + key + "/" + servedFolder() + "/zip.zip";
        for (int i = 0; i < 16; ++i) {
            lines += url + "\n";
            listed += url + ":src/main.c\n";
        }
        // Built by append: GCC 12 falsely warns (-Wrestrict) of a literal + a temporary.
        std::vector<std::string> args = {"-c", "-p", "main",
                                         std::string("@").append(dir.write("list", lines))};
        if (!jobs.empty()) {
            args.insert(args.begin(), jobs);
        }
        const RunResult got = runTalmo(args);
        EXPECT_EQ(got.out, listed);
        EXPECT_EQ(got.status, 0) << got.err;
        const int peak = peakInFlight(key);
        if (jobs.empty()) {
            EXPECT_GT(peak, 8);
        } else {
            EXPECT_LE(peak, 4);
            EXPECT_GT(peak, 1);
        }
    }
}

TEST(RemoteArchivesTest, NamesOnlyShowTheLastPathSegment) {
    NEED_TEST_SERVERS();
    localFixtures();
    const RunResult got = runTalmo(
        {"-n", "readme", testServers()->http + "/" + servedFolder() + "/zip.zip?version=2#top"});
    EXPECT_EQ(got.out, "zip     .zip:docs/readme.txt\n");
    EXPECT_EQ(got.status, 0);
}

// A failure and the line that says it: the server, the location below it that serves the
// fixtures badly, the fixture, the message after "talmo: URL: " (a prefix where curl words
// the reason), the status.
struct FailureCase {
    const char* name;
    const char* server;  // "http", "https" or "faults"
    const char* location;
    const char* fixture;
    const char* said;
    int status;
    bool trustCertificate = true;
};

const FailureCase failureCases[] = {
    {"NotFound", "http", "", "missing.zip", "cannot open (HTTP 404)", 2},
    {"UntrustedCertificate", "https", "", "zip.zip", "cannot open (TLS: ", 2, false},
    {"BodyCutShort", "faults", "cut/", "many.zip", "the response ended early", 2},
    {"WrongContentRange", "faults", "wrongrange/", "many.zip",
     "the server's Content-Range disagrees with the request", 2},
    {"ChangedBetweenRequests", "faults", "changing/", "many.zip", "changed while being read", 2},
    {"ServiceUnavailableTwice", "faults", "busy/", "zip.zip", "", 0},
    {"RedirectToAnotherProtocol", "http", "toftp/", "", "cannot open (", 2},
};

class RemoteFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RemoteFailureTest, SaysOneLineWithItsStatus) {
    NEED_TEST_SERVERS();
    localFixtures();
    const FailureCase& c = GetParam();
    const TestServers& servers = *testServers();
    const std::string base = std::string(c.server) == "http"    ? servers.http
                             : std::string(c.server) == "https" ? servers.https
                                                                : servers.faults;
    const std::string url =
        base + "/" + c.location + (c.fixture[0] != '\0' ? servedFolder() + "/" + c.fixture : "");
    RunOptions options = c.trustCertificate ? trustingTheTestCertificate() : RunOptions{};
    if (!c.trustCertificate) {
        options.environment["CURL_CA_BUNDLE"] = std::nullopt;
        options.environment["SSL_CERT_FILE"] = std::nullopt;
    }
    const RunResult got = runTalmo({"-z", ".", url}, options);
    EXPECT_EQ(got.status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(got.err, "");
        EXPECT_NE(got.out, "");
        return;
    }
    const std::string start = "talmo: " + url + ": " + c.said;
    EXPECT_EQ(got.err.substr(0, start.size()), start) << got.err;
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
}

INSTANTIATE_TEST_SUITE_P(Failures, RemoteFailureTest, ::testing::ValuesIn(failureCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RemoteArchivesTest, ConnectionRefusedAndPasswordsHidden) {
    NEED_TEST_SERVERS();
    // The fault server's port with a user and password: the message hides the password.
    const std::string withPassword =
        replaced(testServers()->http, "http://", "http://user:secret@") + "/" + servedFolder() +
        "/missing.zip";
    const RunResult hidden = runTalmo({".", withPassword});
    EXPECT_EQ(hidden.err, "talmo: " + replaced(testServers()->http, "http://", "http://user:***@") +
                              "/" + servedFolder() + "/missing.zip: cannot open (HTTP 404)\n");
    // Port 1 on loopback: nothing listens there.
    const RunResult refused = runTalmo({".", "http://127.0.0.1:1/a.zip"});
    EXPECT_EQ(refused.err.rfind("talmo: http://127.0.0.1:1/a.zip: cannot open (", 0), 0u)
        << refused.err;
    EXPECT_EQ(refused.status, 2);
}

TEST(WithoutCurlTest, UrlsAreRefused) {
    if (builtWithCurl) {
        GTEST_SKIP() << "built with libcurl";
    }
    const RunResult got = runTalmo({".", "https://example.org/a.zip", "http://h/b.jar"});
    EXPECT_EQ(got.err,
              "talmo: https://example.org/a.zip: remote archives are not available in this build\n"
              "talmo: http://h/b.jar: remote archives are not available in this build\n");
    EXPECT_EQ(got.status, 2);
}

}  // namespace
}  // namespace talmo
