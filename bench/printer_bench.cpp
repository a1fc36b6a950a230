// Members printed per second, and bytes made, by the JSON printer and by the text printer's -p
// lines: W1-like member names (20 to 60 bytes of paths) into a listing whose text is dropped,
// so the figures are the formatting alone, without the way of the bytes to a pipe or a file.
// Names that need escapes and names that are not UTF-8 (base64) show the slower paths.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_records.h"
#include "printers/json_printer.h"
#include "printers/listing_output.h"
#include "printers/printer.h"
#include "printers/text_printer.h"

namespace {

constexpr std::size_t MEMBER_COUNT = 4096;

// Counts the bytes that the listing hands on, and drops them.
class CountedText final : public talmo::TextReceiver {
  public:
    void receive(std::string_view text) override { bytes += text.size(); }
    std::uint64_t bytes = 0;
};

enum class Names {
    plain,    // paths as W1 holds them
    escaped,  // one quote in each
    notUtf8,  // one byte 0xff in each
};

struct Member {
    std::string name;
    talmo::LocalHeader header;
};

// Members as W1 holds them: paths of 20 to 60 bytes, stored, with small sizes and a CRC.
std::vector<Member> makeMembers(Names names) {
    std::mt19937 random(20240501);
    const std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789_-";
    std::vector<Member> members(MEMBER_COUNT);
    for (Member& member : members) {
        const std::size_t length = 20 + random() % 41;
        for (std::size_t i = 0; i < length; ++i) {
            member.name += i % 9 == 8 ? '/' : letters[random() % letters.size()];
        }
        if (names != Names::plain) {
            member.name[length / 2] = names == Names::escaped ? '"' : '\xff';
        }
        member.header.uncompressedSize = member.header.compressedSize = random() % 64;
        member.header.crc = static_cast<std::uint32_t>(random());
        member.header.modDate = static_cast<std::uint16_t>(random());
        member.header.modTime = static_cast<std::uint16_t>(random() & 0xbfff);
    }
    return members;
}

void printMembers(benchmark::State& state, const talmo::PrintSettings& print, Names names) {
    const std::vector<Member> members = makeMembers(names);
    CountedText listing;
    CountedText messages;
    talmo::ListingOutput out(listing, false);
    talmo::ListingOutput err(messages, true);
    const auto printer = talmo::makePrinter(print, out, err, false, false);
    for (auto _ : state) {
        for (const Member& member : members) {
            printer->printEntry({"w1.zip", {}, member.name, member.header});
        }
    }
    out.flush();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(members.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(listing.bytes));
}

talmo::PrintSettings jsonLines() {
    talmo::PrintSettings print;
    print.jsonLines = true;
    return print;
}

talmo::PrintSettings archiveAndMember() {
    talmo::PrintSettings print;
    print.mode = talmo::ListingMode::archiveAndMember;
    return print;
}

BENCHMARK_CAPTURE(printMembers, JsonPlainNames, jsonLines(), Names::plain);
BENCHMARK_CAPTURE(printMembers, JsonEscapedNames, jsonLines(), Names::escaped);
BENCHMARK_CAPTURE(printMembers, JsonNotUtf8Names, jsonLines(), Names::notUtf8);
BENCHMARK_CAPTURE(printMembers, ArchiveAndMemberLines, archiveAndMember(), Names::plain);

}  // namespace

BENCHMARK_MAIN();
