// Builds ZIP archives byte by byte, well-formed or not, for the walker's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talmo::testing {

// One member as its local header will describe it; the overrides write local header fields
// that disagree with the member's real bytes. The central directory records the real sizes.
struct ZipMember {
    std::string name{};
    std::string data{};
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::optional<std::uint32_t> compressedSize{};    // written in place of data's size
    std::optional<std::uint32_t> uncompressedSize{};  // written in place of data's size
    std::optional<std::uint16_t> nameLength{};        // written in place of name's length
    std::string extra{};
    std::string descriptor{};  // bytes written right after the data
};

class ZipBuilder {
  public:
    // Appends bytes that are not part of any member (a prefix, garbage).
    ZipBuilder& raw(const std::string& bytes);
    // Appends a local header, the name, the extra field, the data and the descriptor.
    ZipBuilder& add(const ZipMember& member);
    // Adds a directory record for the member added last once more, under name: both records
    // lead to the same local header, as in an overlapping-members zip bomb.
    ZipBuilder& recordAgain(const std::string& name);
    // Directory offsets count from here on, as when an archive is simply appended to a prefix.
    ZipBuilder& archiveStartsHere();
    // The bytes so far, followed by a central directory of every member and its end record.
    std::string withCentralDirectory() const;
    // The same with a Zip64 end record and locator, the end record's fields all 0xFF.
    std::string withZip64CentralDirectory() const;
    // The bytes so far, nothing appended.
    const std::string& bytes() const { return content; }

  private:
    struct CentralEntry {
        ZipMember member;
        std::uint64_t offset;
    };
    std::string directory() const;

    std::string content;
    std::vector<CentralEntry> entries;
    std::uint64_t base = 0;
};

// A member as a writer to a pipe leaves it: sizes 0 in the local header, a 16-byte data
// descriptor behind the data; the central directory records the real sizes.
ZipMember streamedMember(const std::string& name, const std::string& data);

// Little-endian field writers, for hand-built records.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string le64(std::uint64_t value);

// A DOS date and time.
std::uint16_t dosDate(int year, int month, int day);
std::uint16_t dosTime(int hours, int minutes, int seconds);

}  // namespace talmo::testing
