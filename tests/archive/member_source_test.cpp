/*
 * Opens members inside a parent source and checks which bytes they serve or why they could not be
 * opened. Each test gives MemberSource.open a hand-made header, the position of the data in the
 * parent, the fixture's inflater and a 1 MiB limit. Stored data is read where it lies in the
 * parent, while deflated data is inflated into memory first. Tests that need real inflation are
 * skipped without libdeflate; refusals that can be decided without inflating are checked in both
 * builds.
 */
#include "archive/member_source.h"

#include <gtest/gtest.h>

#include <string>

#include "support/info_zip.h"
#include "support/python_writer.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

#ifdef TALMO_HAVE_LIBDEFLATE
constexpr bool BUILT_WITH_LIBDEFLATE = true;
#else
constexpr bool BUILT_WITH_LIBDEFLATE = false;
#endif

constexpr std::uint64_t MIB = 1024 * 1024;

// The data of a member as the walk describes it: where it lies in the parent, how it is
// stored and its sizes.
LocalHeader headerOf(std::uint16_t method, std::uint64_t compressed, std::uint64_t uncompressed,
                     std::uint16_t flags = 0) {
    // The remaining fields keep their defaults; the position of the data is not taken from the
    // header but passed to open separately.
    LocalHeader header;
    header.method = method;
    header.flags = flags;
    header.compressedSize = compressed;
    header.uncompressedSize = uncompressed;
    return header;
}

// Every byte of a source, read through its windows.
std::string allBytesOf(ByteSource& source) {
    std::string bytes;
    // A window may begin before the byte asked for and reach past it, so the copy starts at that
    // byte's place inside the window and takes the rest. Each round adds at least one byte.
    while (bytes.size() < source.size()) {
        const ByteWindow window = source.windowAt(bytes.size(), 1);
        // Stopping here keeps a source that fails to deliver from looping forever; the short
        // result then fails the caller's comparison.
        if (!windowHolds(window, bytes.size(), 1)) {
            break;
        }
        const auto from = static_cast<std::size_t>(bytes.size() - window.start);
        bytes.append(reinterpret_cast<const char*>(window.bytes) + from, window.length - from);
    }
    return bytes;
}

class MemberSourceTest : public ::testing::Test {
  protected:
    MemorySource held(const std::string& bytes) {
        return MemorySource(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    testing::TempDir directory;
    Inflater inflater;
};

TEST_F(MemberSourceTest, StoredDataIsServedInPlace) {
    const std::string parent = "headerDATA OF THE MEMBERnext";
    MemorySource source = held(parent);
    MemberSource member;
    // The data starts after the 6 bytes of "header" and is 18 long, so "next" must not show. The
    // pointer check below proves that nothing was copied, and inflatedSize stays 0 because nothing
    // was inflated.
    ASSERT_EQ(MemberOpening::opened,
              member.open(source, headerOf(METHOD_STORED, 18, 18), 6, inflater, MIB));
    EXPECT_EQ(allBytesOf(member.source()), "DATA OF THE MEMBER");
    EXPECT_EQ(member.source().windowAt(0, 1).bytes,
              reinterpret_cast<const unsigned char*>(parent.data()) + 6);
    EXPECT_EQ(member.inflatedSize(), 0u);
}

// Bytes that do not deflate: more deflated bytes than one read window of a file holds.
std::string scrambledBytes(std::size_t count) {
    std::string bytes;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        // A linear congruential generator with a fixed start, so each run gets the same bytes; the
        // unsigned arithmetic wraps. The top byte is used because the low bits of such a generator
        // repeat after short periods.
        state = state * 1103515245 + 12345;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_F(MemberSourceTest, DeflatedDataIsInflatedIntoMemory) {
    if (!BUILT_WITH_LIBDEFLATE) {
        GTEST_SKIP() << "built without libdeflate";
    }
    // In memory the deflated bytes are read in place; from a file they are copied in pieces
    // of the file's read window.
    const std::string text = std::string(200000, 'p') + "end";
    const std::string deflatedText = testing::deflatedBytes(directory, text);
    const std::string memoryParent = "head" + deflatedText + "tail";
    MemorySource inMemory = held(memoryParent);
    const std::string scrambled = scrambledBytes(400000);
    const std::string deflatedScrambled = testing::deflatedBytes(directory, scrambled);
    // Guards the premise of the file case: if the bytes deflated well, the data might fit one
    // window and the copying in pieces would go untested.
    ASSERT_GT(deflatedScrambled.size(), 300000u);
    InputFile file;
    ASSERT_TRUE(file.open(directory.write("parent", std::string(300000, 'x') + deflatedScrambled))
                    .opened());
    FileSource inFile(file);
    struct Case {
        const char* what;
        ByteSource& parent;
        std::uint64_t position;
        std::uint64_t compressed;
        const std::string& inflated;
    };
    // The position skips what stands before the data: 4 bytes of "head" in memory, 300000 of 'x'
    // in the file. The headers announce only 10 bytes, so the sizes checked below must come from
    // the inflated data.
    const Case cases[] = {
        {"in memory", inMemory, 4, deflatedText.size(), text},
        {"in a file", inFile, 300000, deflatedScrambled.size(), scrambled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemberSource member;
        ASSERT_EQ(MemberOpening::opened,
                  member.open(c.parent, headerOf(METHOD_DEFLATED, c.compressed, 10), c.position,
                              inflater, MIB));
        EXPECT_EQ(member.inflatedSize(), c.inflated.size());
        EXPECT_TRUE(allBytesOf(member.source()) == c.inflated);
    }
}

TEST_F(MemberSourceTest, DataThatCannotBeOpenedSaysWhy) {
    if (testing::programOnTestPath("python3").empty()) {
        GTEST_SKIP() << "python3 deflates the test data";
    }
    const std::string zeros = testing::deflatedByPython(directory, "bytes(2 << 20)");
    // The 3 MiB tail leaves room for the row that claims MIB + 1025 bytes; with a shorter parent
    // that row could end as cutShort instead of overLimit.
    const std::string parent = zeros + std::string(3 * MIB, 'x');
    MemorySource source = held(parent);
    struct Case {
        const char* what;
        LocalHeader header;
        std::uint64_t position;
        MemberOpening expected;
        bool needsInflater;
    };
    // Encryption is reported whatever the method. The cutShort row claims 100 bytes with 99 left.
    // Full stored blocks add 5 bytes per 65535, about 85 for 1 MiB, so 1025 extra bytes are
    // already too many before inflating. In the last row the data is all 'x', 0x78, whose low
    // three bits open a stored block; its length 0x7878 is followed by 0x7878 and not by the
    // complement 0x8787.
    const Case cases[] = {
        {"encrypted, stored", headerOf(METHOD_STORED, 10, 10, FLAG_ENCRYPTED), 0,
         MemberOpening::encrypted, false},
        {"encrypted, deflated", headerOf(METHOD_DEFLATED, 10, 10, FLAG_ENCRYPTED), 0,
         MemberOpening::encrypted, false},
        {"bzip2", headerOf(12, 10, 10), 0, MemberOpening::otherMethod, false},
        {"deflate64", headerOf(9, 10, 10), 0, MemberOpening::otherMethod, false},
        {"cut off by the parent's end", headerOf(METHOD_DEFLATED, 100, 10), parent.size() - 99,
         MemberOpening::cutShort, false},
        {"more deflated bytes than the limit and its stored blocks' share",
         headerOf(METHOD_DEFLATED, MIB + 1025, 10), 0, MemberOpening::overLimit, false},
        {"inflating past the limit, as announced", headerOf(METHOD_DEFLATED, zeros.size(), 2 * MIB),
         0, MemberOpening::overLimit, true},
        {"inflating past the limit, though announced below it",
         headerOf(METHOD_DEFLATED, zeros.size(), 100), 0, MemberOpening::overLimit, true},
        {"no deflate stream", headerOf(METHOD_DEFLATED, 100, 100), zeros.size(),
         MemberOpening::corrupt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this row is passed over, so the refusals that need no inflating are still checked
        // in a build without libdeflate.
        if (c.needsInflater && !BUILT_WITH_LIBDEFLATE) {
            continue;
        }
        MemberSource member;
        EXPECT_EQ(c.expected, member.open(source, c.header, c.position, inflater, MIB));
    }
}

// There is no skip here: a deflated member of zero bytes has to open in both builds, so its
// success must not depend on the inflater.
TEST_F(MemberSourceTest, NoDeflatedBytesIsAnEmptyMember) {
    MemorySource source = held("whatever");
    MemberSource member;
    ASSERT_EQ(MemberOpening::opened,
              member.open(source, headerOf(METHOD_DEFLATED, 0, 0), 3, inflater, MIB));
    EXPECT_EQ(member.source().size(), 0u);
}

// The member has two deflated bytes rather than none, since one with no bytes opens even in this
// build.
TEST_F(MemberSourceTest, WithoutLibdeflateDeflatedDataIsNotInflated) {
    if (BUILT_WITH_LIBDEFLATE) {
        GTEST_SKIP() << "built with libdeflate";
    }
    MemorySource source = held(std::string("\x03\x00", 2));
    MemberSource member;
    EXPECT_EQ(MemberOpening::noInflater,
              member.open(source, headerOf(METHOD_DEFLATED, 2, 0), 0, inflater, MIB));
}

}  // namespace
}  // namespace talmo
