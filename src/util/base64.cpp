#include "util/base64.h"

#include <algorithm>
#include <array>

namespace tolvik {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kOutsideAlphabet = 255;

constexpr auto kSextets = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kOutsideAlphabet);
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}();

constexpr size_t DivideRoundingUp(size_t value, size_t divisor) {
  return (value + divisor - 1) / divisor;
}

// Writes the four characters for one to three bytes.
char* EncodeGroup(ByteView bytes, char* out) {
  uint32_t group = 0;
  for (size_t i = 0; i < 3; ++i) group = group << 8 | (i < bytes.size() ? bytes[i] : 0);
  for (size_t i = 0; i < 4; ++i) {
    *out++ = i <= bytes.size() ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : '=';
  }
  return out;
}

uint32_t LineLengthOfMode(unsigned mode, int line_length) {
  switch (mode & 0xF) {
    case 0:
      return line_length < 0 ? 64 : line_length;
    case 2:
      return 64;
    case 3:
      return 76;
    default:
      return 0;
  }
}

// Whether a character outside the alphabet is an error.
bool StopsDecoding(char c, unsigned flags) {
  if (c == '\r' || c == '\n') return false;
  const bool blank = c == '\b' || c == '\t' || c == '\v' || c == ' ';
  return (flags & (blank ? kBase64StopOnBlank : kBase64StopOnUnknown)) != 0;
}

size_t DecodedSizeBound(std::string_view source) { return 3 * DivideRoundingUp(source.size(), 4); }

size_t Fail(Base64Failure* failure, Base64Error error, size_t position) {
  if (failure) *failure = {error, position};
  return 0;
}

}  // namespace

std::string Base64Encode(ByteView source) {
  std::string text(Base64Encode(source, {}), '\0');
  Base64Encode(source, text);
  return text;
}

size_t Base64Encode(ByteView source, std::span<char> destination) {
  return Base64EncodeCore(source, destination, 0);
}

size_t Base64EncodeCore(ByteView source, std::span<char> destination, uint32_t line_length,
                        Base64Error* error) {
  if (error) *error = Base64Error::kNone;
  if (source.empty()) return 0;

  const size_t groups = DivideRoundingUp(source.size(), 3);
  const size_t groups_per_line = line_length == 0 ? groups : std::max(line_length / 4, 1U);
  const size_t needed = 4 * groups + 2 * (DivideRoundingUp(groups, groups_per_line) - 1);
  if (!destination.data()) return needed;
  if (destination.size() < needed) {
    if (error) *error = Base64Error::kBufferTooSmall;
    return 0;
  }

  char* out = destination.data();
  for (size_t group = 0; group < groups; ++group) {
    if (group > 0 && group % groups_per_line == 0) out = std::copy_n("\r\n", 2, out);
    const ByteView rest = source.subspan(3 * group);
    out = EncodeGroup(rest.first(std::min<size_t>(rest.size(), 3)), out);
  }
  return needed;
}

size_t Base64EncodeWithLineMode(ByteView source, std::span<char> destination, unsigned mode,
                                int line_length, Base64Error* error) {
  return Base64EncodeCore(source, destination, LineLengthOfMode(mode, line_length), error);
}

std::vector<uint8_t> Base64Decode(std::string_view source, unsigned flags) {
  std::vector<uint8_t> bytes(DecodedSizeBound(source));
  bytes.resize(Base64DecodeWithFlags(source, bytes, flags));
  return bytes;
}

size_t Base64DecodeToBuffer(std::string_view source, std::span<uint8_t> destination) {
  return Base64DecodeWithFlags(source, destination, 0);
}

size_t Base64DecodeWithFlags(std::string_view source, std::span<uint8_t> destination,
                             unsigned flags, Base64Failure* failure) {
  if (destination.data() && destination.size() < DecodedSizeBound(source)) {
    return Fail(failure, Base64Error::kBufferTooSmall, 0);
  }
  return Base64DecodeCore(source, destination, flags, failure);
}

size_t Base64DecodeCore(std::string_view source, std::span<uint8_t> destination, unsigned flags,
                        Base64Failure* failure) {
  if (failure) *failure = {};
  if (!destination.data()) return DecodedSizeBound(source);

  size_t written = 0;
  uint32_t group = 0;
  int sextets = 0;
  int pads = 0;
  // Writes the first `count` bytes of the group of four sextets.
  const auto write = [&](size_t count, size_t position) {
    if (destination.size() - written < count) {
      Fail(failure, Base64Error::kBufferTooSmall, position);
      return false;
    }
    for (size_t i = 0; i < count; ++i) destination[written++] = group >> (16 - 8 * i) & 0xFF;
    return true;
  };
  for (size_t position = 0; position < source.size(); ++position) {
    const char c = source[position];
    const uint8_t sextet = c == '=' ? 0 : kSextets[static_cast<uint8_t>(c)];
    if (sextet == kOutsideAlphabet) {
      if (StopsDecoding(c, flags)) return Fail(failure, Base64Error::kInvalidData, position);
      continue;
    }
    if (c == '=') ++pads;
    group = group << 6 | sextet;
    if (++sextets < 4) continue;

    if (!write(std::max(3 - pads, 1), position)) return 0;
    if (pads > 0) return written;
    sextets = 0;
  }
  // The padding that a group of two or three characters leaves out holds no bits.
  if ((flags & kBase64UnpaddedEnd) != 0 && sextets - pads >= 2) {
    group <<= 6 * (4 - sextets);
    if (!write(sextets - pads - 1, source.size())) return 0;
  }
  return written;
}

std::string_view GetBase64ErrorText(Base64Error code) { return GetBase64ErrorMessage(code); }

const char* GetBase64ErrorMessage(Base64Error code) {
  switch (code) {
    case Base64Error::kNone:
      return "Operation was successful";
    case Base64Error::kBufferTooSmall:
      return "The given translation buffer was not of sufficient size";
    case Base64Error::kTruncatedInput:
      return "The input did not represent a fully formed stream of octet couplings";
    case Base64Error::kInvalidData:
      return "Invalid data";
  }
  return "";
}

size_t GetBase64ErrorMessageLength(Base64Error code) { return GetBase64ErrorText(code).size(); }

}  // namespace tolvik
