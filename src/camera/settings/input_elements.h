// The elements of the Devices document that describe a camera's video input.
#pragma once

#include "camera/model.h"
#include "camera/streams/input.h"
#include "util/xml.h"

namespace tolvik {

// Input, below Video.
void AddVideoInput(TiXmlElement& video, const CInput& input, Family family);

// Input, below Audio. Where the host has given it no name, it gets `default_name`.
void AddAudioInput(TiXmlElement& audio, const CInput& input, std::string_view default_name);
// What the stream says of its audio.
std::string_view DescribeAudioStream(const CInput& input);

// Channel and AudioChannel, below Codec/Encoder.
void AddVideoChannel(TiXmlElement& encoder, const CInput& input);
void AddAudioChannel(TiXmlElement& encoder, const CInput& input);

}  // namespace tolvik
