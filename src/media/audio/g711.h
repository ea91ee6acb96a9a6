// Between 16-bit linear samples, A-law and mu-law (ITU-T G.711).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvik {

// As in ITU-T G.191, the magnitude of a negative sample is its one's complement.
uint8_t LinearToALaw(int16_t sample);
uint8_t LinearToMuLaw(int16_t sample);
int16_t ALawToLinear(uint8_t code);
int16_t MuLawToLinear(uint8_t code);

// Directly from code to code, which for some differs from going through a linear sample.
uint8_t ALawToMuLaw(uint8_t code);
uint8_t MuLawToALaw(uint8_t code);

// Each returns the number of bytes written. All but the decoders can work in place.
size_t EncodeALawBuffer(uint8_t* destination, const int16_t* source, size_t source_bytes);
size_t EncodeMuLawBuffer(uint8_t* destination, const int16_t* source, size_t source_bytes);
size_t DecodeALawBuffer(int16_t* destination, const uint8_t* source, size_t codes);
size_t DecodeMuLawBuffer(int16_t* destination, const uint8_t* source, size_t codes);
size_t ALawToMuLawBuffer(uint8_t* destination, const uint8_t* source, size_t codes);
size_t MuLawToALawBuffer(uint8_t* destination, const uint8_t* source, size_t codes);

}  // namespace tolvik
