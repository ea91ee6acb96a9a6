// Tells how deep TinyXML would recurse into a text, before it does and overflows the stack.
#pragma once

#include <tinyxml.h>

#include <cstddef>

namespace tolvik {

// Whether a parse of `text` would reach an element below level `limit`; the root is at level 1.
// Like TinyXML itself, this may look up to three bytes past the closing zero byte.
bool NestsDeeperThan(size_t limit, const char* text, TiXmlEncoding encoding);

}  // namespace tolvik
