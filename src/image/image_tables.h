// The image report's routines for the data directories, one .cpp file per table.
//
// Each is a template on the image width (Pe32, Pe64), instantiated for both in its file.
#pragma once

#include "report/report.h"
#include <span>

#include "coff/symbol_table.h"
#include "debuginfo/debug_directory.h"
#include "image/image_width.h"

namespace tarsel {
class ImageDigests;
}

namespace tarsel {

template <class W> void PrintImportTable(Report& out, const PeImage<W>& image);
template <class W> void PrintDelayImportTable(Report& out, const PeImage<W>& image, bool isPe32Plus);
template <class W> void PrintBoundImportTable(Report& out, const PeImage<W>& image);
template <class W> void PrintExportTable(Report& out, const PeImage<W>& image);
template <class W> void PrintTlsDirectory(Report& out, const PeImage<W>& image);
template <class W> void PrintLoadConfig(Report& out, const PeImage<W>& image);
template <class W> void PrintClrHeader(Report& out, const PeImage<W>& image);
// With --modern, the signatures are checked with `digests`, the image's (or a set of the
// listing's own when null).
template <class W>
void PrintCertificates(Report& out, const PeImage<W>& image, ImageDigests* digests = nullptr);
// Names functions through `symbols` when there is a table.
template <class W>
void PrintRuntimeFunctions(Report& out, const PeImage<W>& image,
                           const SymbolTableView* symbols = nullptr);
template <class W> void PrintBaseRelocations(Report& out, const PeImage<W>& image);
// Finds the debug directory (with the ".debug" section rule), reports it and returns where
// its entries point.
template <class W> DebugDataFound PrintImageDebugDirectory(Report& out, const PeImage<W>& image);
// The entries of that directory that lie in the file, found the same way.
template <class W>
std::span<const IMAGE_DEBUG_DIRECTORY> ImageDebugEntries(const PeImage<W>& image);

}  // namespace tarsel
