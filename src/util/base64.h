// Base64 (RFC 4648). A function that is given a destination without storage (a null data pointer)
// writes nothing and returns the size that it would need. None writes a terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/bytes.h"

namespace tolvik {

enum class Base64Error { kNone = 0, kBufferTooSmall = 1, kTruncatedInput = 2, kInvalidData = 3 };

// Encoding: each returns the number of characters written, or 0 when they do not fit.

std::string Base64Encode(ByteView source);
size_t Base64Encode(ByteView source, std::span<char> destination);

// With a `line_length` other than 0, CR LF stands between lines of that many characters. Lines
// hold whole groups of four, so another length is rounded down, to no less than one group.
size_t Base64EncodeCore(ByteView source, std::span<char> destination, uint32_t line_length,
                        Base64Error* error = nullptr);

// The low four bits of `mode` choose the line length. 0: `line_length`, or 64 when that is
// negative; 2: 64; 3: 76; any other: no line breaks.
size_t Base64EncodeWithLineMode(ByteView source, std::span<char> destination, unsigned mode,
                                int line_length, Base64Error* error = nullptr);

// Decoding: each returns the number of bytes written, or 0 after an error. Line ends are always
// skipped, as is everything else outside the alphabet unless a flag says otherwise. Padding ends
// the text, and a last group that is neither whole nor padded is dropped unless a flag says
// otherwise.

inline constexpr unsigned kBase64StopOnUnknown = 0x100;
inline constexpr unsigned kBase64StopOnBlank = 0x200;
// A last group of two or three characters without "=" gives the one or two bytes that it would
// give with its padding (RFC 4648 section 3.2). A lone character holds no byte, and is dropped.
inline constexpr unsigned kBase64UnpaddedEnd = 0x400;

struct Base64Failure {
  Base64Error error = Base64Error::kNone;
  size_t position = 0;  // of the character that stopped the decoder
};

std::vector<uint8_t> Base64Decode(std::string_view source, unsigned flags = 0);

// These two ask for room for the longest result that a text of that length can have.
size_t Base64DecodeToBuffer(std::string_view source, std::span<uint8_t> destination);
size_t Base64DecodeWithFlags(std::string_view source, std::span<uint8_t> destination,
                             unsigned flags, Base64Failure* failure = nullptr);

// Needs room only for the bytes that the text really holds.
size_t Base64DecodeCore(std::string_view source, std::span<uint8_t> destination, unsigned flags,
                        Base64Failure* failure = nullptr);

// Empty for a code that is none of the four.
std::string_view GetBase64ErrorText(Base64Error code);
const char* GetBase64ErrorMessage(Base64Error code);
size_t GetBase64ErrorMessageLength(Base64Error code);

}  // namespace tolvik
