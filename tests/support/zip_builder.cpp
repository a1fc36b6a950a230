/*
 * Assembles archives as byte strings: each added member goes straight into the content, and its
 * offset is remembered for the central directory. The two finishing methods append that directory
 * and its end records to a copy, so the builder can be used further. Offsets written there count
 * from the base, not from the first byte.
 */
#include "support/zip_builder.h"

namespace talmo::testing {

std::string le16(std::uint16_t value) {
    // Low byte first: 0x1234 becomes 34 12. The wider writers put the low half first in the same
    // way.
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(std::uint32_t value) {
    return le16(static_cast<std::uint16_t>(value)) + le16(static_cast<std::uint16_t>(value >> 16));
}

std::string le64(std::uint64_t value) {
    return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}

std::uint16_t dosDate(int year, int month, int day) {
    // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F. Years before 1980 have no valid form.
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

std::uint16_t dosTime(int hours, int minutes, int seconds) {
    // Seconds are kept in steps of two: 13:45:31 stores 15 and gives 0x6DAF.
    return static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | (seconds / 2));
}

ZipMember streamedMember(const std::string& name, const std::string& data) {
    return {.name = name,
            .data = data,
            .flags = 8,
            .compressedSize = 0,
            .uncompressedSize = 0,
            .descriptor = "PK\x07\x08" + std::string(12, '\0')};
}

namespace {

std::uint32_t sizeOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(bytes.size());
}

// The run of fields that local and central headers share, from the flags to the name length. The
// checksum is written as 0, and a nameLength override lands in both headers.
std::string commonFields(const ZipMember& m, std::uint32_t compressed, std::uint32_t uncompressed) {
    return le16(m.flags) + le16(m.method) + le16(m.modTime) + le16(m.modDate) + le32(0) +
           le32(compressed) + le32(uncompressed) +
           le16(m.nameLength.value_or(static_cast<std::uint16_t>(m.name.size())));
}

}  // namespace

ZipBuilder& ZipBuilder::raw(const std::string& bytes) {
    content += bytes;
    return *this;
}

ZipBuilder& ZipBuilder::archiveStartsHere() {
    // Belongs before the first add: the offset of an earlier member would fall below the base and
    // wrap around.
    base = content.size();
    return *this;
}

ZipBuilder& ZipBuilder::add(const ZipMember& member) {
    // The offset is taken before the header is appended, so it points at the signature.
    entries.push_back({member, content.size()});
    const std::uint32_t size = sizeOf(member.data);
    content += "PK\x03\x04" + le16(20) +
               commonFields(member, member.compressedSize.value_or(size),
                            member.uncompressedSize.value_or(size)) +
               le16(static_cast<std::uint16_t>(member.extra.size())) + member.name + member.extra +
               member.data + member.descriptor;
    return *this;
}

ZipBuilder& ZipBuilder::recordAgain(const std::string& name) {
    // Needs an earlier add, as back() on an empty list is undefined. The copy keeps the offset and
    // changes the name alone.
    CentralEntry again = entries.back();
    again.member.name = name;
    entries.push_back(again);
    return *this;
}

std::string ZipBuilder::directory() const {
    std::string records;
    for (const CentralEntry& entry : entries) {
        const ZipMember& m = entry.member;
        const std::uint32_t size = sizeOf(m.data);
        records += "PK\x01\x02" + le16(20) + le16(20) + commonFields(m, size, size) +
                   le16(static_cast<std::uint16_t>(m.extra.size())) + le16(0) + le16(0) + le16(0) +
                   le32(0) + le32(static_cast<std::uint32_t>(entry.offset - base)) + m.name +
                   m.extra;
    }
    return records;
}

std::string ZipBuilder::withCentralDirectory() const {
    const std::string records = directory();
    const auto count = static_cast<std::uint16_t>(entries.size());
    return content + records + "PK\x05\x06" + le16(0) + le16(0) + le16(count) + le16(count) +
           le32(sizeOf(records)) + le32(static_cast<std::uint32_t>(content.size() - base)) +
           le16(0);
}

std::string ZipBuilder::withZip64CentralDirectory() const {
    const std::string records = directory();
    const std::uint64_t directoryOffset = content.size() - base;
    // The locator needs the place of the Zip64 end record, which directly follows the directory
    // records.
    const std::uint64_t zip64End = directoryOffset + records.size();
    // 44 is the size of the rest of this record after the size field: 2 + 2 + 4 + 4 + 4 * 8.
    return content + records + "PK\x06\x06" + le64(44) + le16(45) + le16(45) + le32(0) + le32(0) +
           le64(entries.size()) + le64(entries.size()) + le64(records.size()) +
           le64(directoryOffset) + "PK\x06\x07" + le32(0) + le64(zip64End) + le32(1) +
           "PK\x05\x06" + le16(0xFFFF) + le16(0xFFFF) + le16(0xFFFF) + le16(0xFFFF) +
           le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le16(0);
}

}  // namespace talmo::testing
