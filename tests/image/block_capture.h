// Runs one of the image report's block printers over a built image and returns its text, so
// that a golden file holds that block alone.
#pragma once

#include <span>
#include <string>

#include "report/output_buffer.h"
#include "common/output.h"
#include "image/image_width.h"
#include "support/bytes.h"
#include "support/image_builder.h"

namespace tarsel::test {

// `print` is called with the PeImage<W> over `file`, its NT headers at e_lfanew (the caller
// knows the file to be an image of width W).
template <class W, class F>
std::string CaptureBlock(std::span<const uint8_t> file, F print) {
    StringSink sink;
    SetOutputSink(&sink);
    ByteView view(file.data(), file.size());
    PeImage<W> image(view, view.At<IMAGE_DOS_HEADER>(0)->e_lfanew);
    print(image);
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}
template <class W, class F>
std::string CaptureBlock(const Bytes& file, F print) {
    return CaptureBlock<W>(file.span(), print);
}

}  // namespace tarsel::test
