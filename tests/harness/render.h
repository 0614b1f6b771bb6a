// The render verb of qvharness: draws through the drawing layer into an image
// and writes it as a PNG.
#pragma once

#include <string>

namespace qvharness {

// Draws the twelve frame styles (3-D, and flat below them), both focus
// rectangles, a coloured button, a small calendar and text; false when the PNG
// cannot be written.
bool RenderFrames(const std::string& pngPath, std::string* error);

}  // namespace qvharness
