// The metadata track, from its chunks to the host's documents. Each chunk follows its length, in
// two bytes. If their top bit is set, the chunk is a type and a payload and gets a header that
// fits, which a fuzzer is slow to keep right by itself.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "camera/streams/input.h"
#include "util/bytes.h"

namespace {

std::vector<uint8_t> WithHeader(tolvik::ByteView bytes) {
  tolvik::ByteReader reader(bytes);
  const uint32_t words[] = {16, reader.U32LittleEndian(), 0,
                            static_cast<uint32_t>(reader.rest().size())};
  const auto* header = reinterpret_cast<const uint8_t*>(words);
  std::vector<uint8_t> message(sizeof words + reader.rest().size());
  std::copy(reader.rest().begin(), reader.rest().end(),
            std::copy_n(header, sizeof words, message.begin()));
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  CInput input(1, 0, {{0, {"gate", "line"}}, {1, {"gate", "zone"}}, {2, {"tamper", "tamper"}}});
  for (ByteReader reader({data, size}); !reader.empty();) {
    const uint16_t length = reader.U16();
    const ByteView bytes = reader.Take(std::min<size_t>(length & 0x7FFF, reader.rest().size()));
    // An allocation of its own, so that the sanitizer sees a read past either end.
    const auto chunk =
        length & 0x8000 ? WithHeader(bytes) : std::vector(bytes.begin(), bytes.end());
    input.OnMetadata(chunk, {});
    input.ProcessFdSets({});
  }
  return 0;
}
