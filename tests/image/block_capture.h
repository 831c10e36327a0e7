// Runs one of the image report's block printers over a built image and returns its text, so
// that a golden file holds that block alone.
#pragma once

#include <string>

#include "common/output.h"
#include "image/image_width.h"
#include "support/bytes.h"
#include "support/image_builder.h"

namespace tarsel::test {

// `print` is called with the PeImage<W> over `file` (NT headers where ImageBuilder puts
// them).
template <class W, class F>
std::string CaptureBlock(const Bytes& file, F print) {
    StringSink sink;
    SetOutputSink(&sink);
    PeImage<W> image(ByteView(file.vec().data(), file.size()), ImageBuilder::kNtOffset);
    print(image);
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

}  // namespace tarsel::test
