// How options travel to the RTSP peer's process and its events come back: one value to a line.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tools/camera/rtsp/rtsp_options.h"
#include "util/base64.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::test::wire {

// The server's first line of output.
inline constexpr std::string_view kListening = "listening\n";

// Encoder and Decoder both go through these lists, so the order of the fields is the format. A
// field missing here does not reach the other side.
void Fields(auto& code, sim::RtspMount& m) {
  code(m.path, m.tracks, m.metadata, m.metadata_packet_size, m.back_channel);
}
void Fields(auto& code, sim::RtspOptions& o) {
  code(o.mounts, o.login, o.user, o.password, o.transports, o.session_timeout_seconds,
       o.certificate_file, o.key_file);
}
void Fields(auto& code, sim::RtspEvent& e) {
  code(e.kind, e.bytes, e.method, e.status, e.tunnelled);
}

struct Encoder {
  // The comma fold runs from left to right, which keeps the values in order.
  void operator()(auto&... values) { (Put(values), ...); }

  // Base64 has neither spaces nor newlines, so text cannot break the separators or the line.
  void Put(std::string& text) { line += Base64Encode(AsBytes(text)) + ' '; }
  template <typename T>
  void Put(std::vector<T>& items) {
    // The count goes first, so that the decoder knows how many items to read: a list holding just
    // "a" becomes "1 YQ== ".
    size_t count = items.size();
    Put(count);
    for (T& item : items) Put(item);
  }
  template <typename T>
  void Put(T& value) {
    if constexpr (std::is_class_v<T>) {
      Fields(*this, value);
    } else {
      // Enums and flags travel as whole numbers.
      line += std::to_string(static_cast<int64_t>(value)) + ' ';
    }
  }

  std::string line;
};

// Takes values off the front of the line, so it must ask for them in the order in which Encoder
// put them.
struct Decoder {
  void operator()(auto&... values) { (Get(values), ...); }

  void Get(std::string& text) { text = AsText(Base64Decode(TakeUntil(line, ' '))); }
  template <typename T>
  void Get(std::vector<T>& items) {
    size_t count = 0;
    Get(count);
    items.resize(count);
    for (T& item : items) Get(item);
  }
  template <typename T>
  void Get(T& value) {
    if constexpr (std::is_class_v<T>) {
      Fields(*this, value);
    } else {
      value = static_cast<T>(DecimalOrZero(TakeUntil(line, ' ')));
    }
  }

  std::string_view line;
};

// Takes a copy because Fields wants something it can change, even for encoding.
std::string Encode(auto value) {
  Encoder encoder;
  encoder(value);
  return encoder.line + '\n';
}

template <typename T>
T Decode(std::string_view line) {
  T value;
  Decoder{line}(value);
  return value;
}

}  // namespace tolvik::test::wire
