// The records that a camera writes on its event-notify connection: the tag "DOOFTEN", one
// separator byte, the record's whole length in decimal, and free text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tolvik {

// What a record about the digital inputs says.
struct InputRecord {
  int mask = 0;                 // bit n is input n
  std::optional<int64_t> time;  // seconds since the Unix epoch

  bool operator==(const InputRecord&) const = default;
};

// Calls `handle` for each whole record in `data` that carries an input mask. Returns how many bytes
// are used up: the rest may be the start of a record, and is to be offered again with what follows.
size_t ParseEventRecords(std::string_view data,
                         const std::function<void(const InputRecord&)>& handle);

}  // namespace tolvik
