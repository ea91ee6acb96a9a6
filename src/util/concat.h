// Texts put together from pieces: Concat("Ch", 0, ".", name).
#pragma once

#include <concepts>
#include <string>

namespace tolvik {

// A whole number goes in as its decimal digits, whatever the locale.
template <typename... Pieces>
std::string Concat(const Pieces&... pieces) {
  std::string text;
  const auto append = [&text]<typename Piece>(const Piece& piece) {
    if constexpr (std::integral<Piece> && !std::same_as<Piece, char>) {
      text += std::to_string(piece);
    } else {
      text += piece;
    }
  };
  (append(pieces), ...);
  return text;
}

}  // namespace tolvik
