// Bytes in memory that record the offsets they are asked to have ready ahead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/byte_source.h"

namespace talmo::testing {

class PrefetchRecordingSource final : public ByteSource {
  public:
    // bytes must outlive the source.
    explicit PrefetchRecordingSource(const std::string& bytes)
        : memory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) {}

    std::uint64_t size() const override { return memory.size(); }
    ByteWindow windowAt(std::uint64_t offset, std::size_t size) override {
        return memory.windowAt(offset, size);
    }
    void prefetch(std::span<const std::uint64_t> offsets, std::size_t) override {
        asked.insert(asked.end(), offsets.begin(), offsets.end());
    }

    std::vector<std::uint64_t> asked;  // every offset asked for, in order

  private:
    MemorySource memory;
};

}  // namespace talmo::testing
