#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tesk {

// The single-byte encodings guides are written in besides UTF-8, named the way XML
// declarations name them. ISO-8859-1 is read as Windows-1252, its superset, as web
// browsers do: a guide labelled Latin-1 that holds a euro sign or curly quotes means
// them, never the control characters Latin-1 has in their place.
class SingleByteEncoding {
public:
    // The encoding a declaration's name stands for (letter case aside); none for
    // UTF-8 and every name not known here.
    static std::optional<SingleByteEncoding> named(std::string_view name);

    // The character `byte` stands for.
    char16_t character(unsigned char byte) const { return byte < 0x80 ? char16_t(byte) : (*m_high)[byte - 0x80]; }

private:
    using HighHalf = std::array<char16_t, 128>; // the characters of 0x80 to 0xFF
    explicit SingleByteEncoding(const HighHalf *high) : m_high(high) {}

    const HighHalf *m_high;
};

} // namespace tesk
