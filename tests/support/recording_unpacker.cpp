#include "support/recording_unpacker.h"

namespace talmo::testing {

namespace {

// Each run appends its word count and then its words, each ended by a NUL, so that words
// holding spaces, line ends or nothing at all come back as they were given.
std::vector<std::string> splitAtNul(const std::string& bytes) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\0'); end != std::string::npos;
         end = bytes.find('\0', start)) {
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace

std::vector<std::vector<std::string>> RecordingUnpacker::runs() const {
    const std::vector<std::string> fields = splitAtNul(readFile(log));
    std::vector<std::vector<std::string>> result;
    for (std::size_t at = 0; at < fields.size();) {
        const std::size_t count = std::stoul(fields[at]);
        if (at + 1 + count > fields.size()) {
            break;
        }
        const auto first = fields.begin() + static_cast<std::ptrdiff_t>(at + 1);
        result.emplace_back(first, first + static_cast<std::ptrdiff_t>(count));
        at += 1 + count;
    }
    return result;
}

}  // namespace talmo::testing
