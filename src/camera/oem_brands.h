// The other names under which these cameras are sold.
#pragma once

#include <array>
#include <string_view>

namespace tolvik {

inline constexpr std::array<std::string_view, 3> kOemBrands = {"DAZE", "Rerozizo", "ZoraZEd"};

}  // namespace tolvik
