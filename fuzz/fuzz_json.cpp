// An arbitrary name written as a JSON name object into exactly the room promised for it (on
// the heap, so that a write past it is caught), then read back by a plain decoder: the text
// with its escapes undone, or the bytes from base64, must give the name again, and the name
// must be text exactly when it is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "match/utf8.h"
#include "printers/json_printer.h"

namespace {

constexpr std::string_view TEXT_OPENING = "{\"text\":\"";
constexpr std::string_view BYTES_OPENING = "{\"bytes\":\"";
constexpr std::string_view CLOSING = "\"}";

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    require(digit >= 'a' && digit <= 'f');
    return digit - 'a' + 10;
}

// The bytes that the content of a JSON string stands for; only escapes that JSON defines, and
// no byte that must be escaped left as it is.
std::string unescaped(std::string_view content) {
    std::string bytes;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto byte = static_cast<unsigned char>(content[i]);
        require(byte >= 0x20 && byte != '"');
        if (byte != '\\') {
            bytes += content[i];
            continue;
        }
        require(i + 1 < content.size());
        const char kind = content[++i];
        if (kind == 'u') {
            require(i + 4 < content.size());
            int value = 0;
            for (int k = 1; k <= 4; ++k) {
                value = value * 16 + hexValue(content[i + k]);
            }
            require(value < 0x80);
            bytes += static_cast<char>(value);
            i += 4;
        } else if (kind == 'n' || kind == 't' || kind == 'r') {
            bytes += kind == 'n' ? '\n' : kind == 't' ? '\t' : '\r';
        } else {
            require(kind == '"' || kind == '\\');
            bytes += kind;
        }
    }
    return bytes;
}

std::string fromBase64(std::string_view text) {
    const std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    require(text.size() % 4 == 0);
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char digit = text[i + k];
            if (digit == '=') {
                require(i + 4 == text.size() && k >= 2);
                ++padding;
                group <<= 6;
                continue;
            }
            require(padding == 0);
            const std::size_t value = digits.find(digit);
            require(value != std::string_view::npos);
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        bytes += static_cast<char>(group >> 16);
        if (padding < 2) {
            bytes += static_cast<char>(group >> 8 & 0xff);
        }
        if (padding < 1) {
            bytes += static_cast<char>(group & 0xff);
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    std::vector<char> room(talmo::jsonNameRoom(name.size()));
    const char* const end = talmo::putJsonName(room.data(), name);
    const std::string_view written(room.data(), static_cast<std::size_t>(end - room.data()));
    require(written.ends_with(CLOSING));
    if (written.starts_with(TEXT_OPENING)) {
        require(talmo::isUtf8(name));
        const std::string_view content = written.substr(
            TEXT_OPENING.size(), written.size() - TEXT_OPENING.size() - CLOSING.size());
        require(unescaped(content) == name);
    } else {
        require(written.starts_with(BYTES_OPENING) && !talmo::isUtf8(name));
        const std::string_view content = written.substr(
            BYTES_OPENING.size(), written.size() - BYTES_OPENING.size() - CLOSING.size());
        require(fromBase64(content) == name);
    }
    return 0;
}
