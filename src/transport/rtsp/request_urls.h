// The URLs that requests name. None of the results holds a blank or a control character.
#pragma once

#include <string>
#include <string_view>

#include "transport/rtsp/message.h"
#include "transport/uri/stream_uri.h"

namespace tolvik::transport {

// Always of the scheme "rtsp": the others only choose our transport, and cameras do not know them.
std::string StreamUrl(QsContentStreamUri uri);

// What the control paths of a description are relative to (RFC 2326 appendix C.1.1).
std::string BaseUrl(const RtspMessage& describe_answer, const std::string& stream_url);

std::string ControlUrl(const std::string& base_url, std::string_view control);

}  // namespace tolvik::transport
