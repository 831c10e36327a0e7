// The image report's routines for the data directories, one .cpp file per table.
//
// Each is a template on the image width (Pe32, Pe64), instantiated for both in its file.
#pragma once

#include <span>

#include "image/image_width.h"

namespace tarsel {

template <class W> void PrintImportTable(const PeImage<W>& image);
template <class W> void PrintDelayImportTable(const PeImage<W>& image, bool isPe32Plus);
template <class W> void PrintBoundImportTable(const PeImage<W>& image);
template <class W> void PrintExportTable(const PeImage<W>& image);
template <class W> void PrintTlsDirectory(const PeImage<W>& image);
template <class W> void PrintLoadConfig(const PeImage<W>& image);
template <class W> void PrintClrHeader(const PeImage<W>& image);
template <class W> void PrintCertificates(const PeImage<W>& image);
// Names functions through fileSymbolTable when it is set.
template <class W> void PrintRuntimeFunctions(const PeImage<W>& image);
template <class W> void PrintBaseRelocations(const PeImage<W>& image);
// Finds the debug directory (with the ".debug" section rule), prints it and sets the
// debug data pointers.
template <class W> void PrintImageDebugDirectory(const PeImage<W>& image);
// The entries of that directory that lie in the file, found the same way.
template <class W>
std::span<const IMAGE_DEBUG_DIRECTORY> ImageDebugEntries(const PeImage<W>& image);

}  // namespace tarsel
