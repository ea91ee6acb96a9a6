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
  std::vector<uint8_t> message;
  tolvik::ByteWriter writer(message);
  writer.U32LittleEndian(16).U32(reader.U32()).U32(0);
  writer.U32LittleEndian(reader.rest().size()).Bytes(reader.rest());
  message.shrink_to_fit();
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
