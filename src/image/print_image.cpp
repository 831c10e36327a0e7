// The image report: NT header validation, the width choice and the fixed order of blocks.
#include "image/print_image.h"

#include <memory>
#include <optional>

#include "coff/line_numbers.h"
#include "coff/symbol_table.h"
#include "common/file_header.h"
#include "common/hex_dump.h"
#include "common/options.h"
#include "common/section_table.h"
#include "debuginfo/debug_directory.h"
#include "image/file_identity.h"
#include "image/image_tables.h"
#include "image/optional_header.h"
#include "image/security_summary.h"
#include "resources/resources.h"

namespace tarsel {
namespace {

template <class W>
void PrintImageReport(Report& out, const PeImage<W>& image) {
    ByteView file = image.File();
    const IMAGE_FILE_HEADER& fh = image.FileHeader();
    // The triage digests start now, while the headers are reported.
    std::optional<ImageTriage<W>> triage;
    if (Options.modern) triage.emplace(image);

    PrintFileHeader(out, fh);
    out.Raw("\n");
    PrintOptionalHeader(out, image);
    out.Raw("\n");
    // With --modern, long section names (GNU ld writes "/4" for .debug_info) are looked up
    // in the string table after the COFF symbols.
    ByteView stringTable;
    if (Options.modern && fh.PointerToSymbolTable != 0) {
        SymbolTableView symbols(file, fh.PointerToSymbolTable, fh.NumberOfSymbols);
        stringTable = file.From(symbols.StringTableOffset());
    }
    PrintSectionTable(out, file, image.SectionTableOffset(), fh.NumberOfSections, true,
                      Options.modern ? &stringTable : nullptr,
                      triage ? triage->Sections() : std::span<const SectionMeasure>());
    out.Raw("\n");

    DebugDataFound debug = PrintImageDebugDirectory(out, image);
    // Without a symbol table pointer there is nothing for the COFF debug entry to describe.
    if (fh.PointerToSymbolTable == 0) debug.coffSymbolsHeader.Clear();
    out.Raw("\n");

    PrintResources(out, image);
    out.Raw("\n");

    if (image.DataDirectory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress != 0) {
        PrintTlsDirectory(out, image);
    }
    PrintImportTable(out, image);
    PrintDelayImportTable(out, image, image.Magic() == IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    if (image.DataDirectory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT).VirtualAddress != 0) {
        PrintBoundImportTable(out, image);
    }
    PrintExportTable(out, image);
    PrintClrHeader(out, image);
    if (image.DataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG).VirtualAddress != 0) {
        PrintLoadConfig(out, image);
    }
    // One set of digests for every block that checks a signature: the file is hashed once
    // per algorithm, the SHA-256 digest shared with the triage facts.
    ImageDigests digests(DigestLayoutOf(image));
    if (triage) {
        digests.Lend("sha256", [&triage]() -> const ImageDigest& { return triage->Authentihash(); });
    }
    if (Options.modern) PrintSecuritySummary(out, image, digests);
    if (triage) PrintFileIdentity(out, image, *triage);
    if (image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY).VirtualAddress != 0) {
        PrintCertificates(out, image, &digests);
    }

    // The symbols are located through the file header; a COFF debug entry must exist.
    std::unique_ptr<SymbolTableView> table;
    if (debug.coffSymbolsHeader) {
        table = std::make_unique<SymbolTableView>(file, fh.PointerToSymbolTable,
                                                  fh.NumberOfSymbols);
    } else if (Options.modern && fh.PointerToSymbolTable != 0 && fh.NumberOfSymbols != 0) {
        // GNU ld keeps the symbol table without a COFF debug entry; its values are offsets
        // into the symbols' sections.
        table = std::make_unique<SymbolTableView>(file, fh.PointerToSymbolTable,
                                                  fh.NumberOfSymbols);
        table->SetSections(image.Sections());
        table->SetValuesAreSectionOffsets();
    }

    if (Options.listPdata) {
        PrintRuntimeFunctions(out, image, table.get());
        out.Raw("\n");
    }
    if (Options.listBaseRelocations) {
        PrintBaseRelocations(out, image);
        out.Raw("\n");
    }
    if (Options.listSymbolTable) {
        if (debug.misc) {
            PrintMiscDebugInfo(out, file, debug.misc.offset);
            out.Raw("\n");
        }
        if (debug.codeView) {
            PrintCodeViewSignature(out, file, debug.codeView.offset);
            out.Raw("\n");
        }
        if (debug.coffSymbolsHeader) {
            PrintCoffDebugInfoHeader(out, file, debug.coffSymbolsHeader.offset);
            out.Raw("\n");
        }
    }
    if (Options.listLineNumbers && debug.coffSymbolsHeader) {
        // Line numbers of an image come only from the COFF debug information.
        if (const auto* h = file.At<IMAGE_COFF_SYMBOLS_HEADER>(debug.coffSymbolsHeader.offset)) {
            ListingBudget budget(file);
            PrintLineNumbers(out, file, debug.coffSymbolsHeader.offset + h->LvaToFirstLinenumber,
                             h->NumberOfLinenumbers, budget, table.get());
        } else {
            auto list = out.List("line_numbers");
            out.Raw("Line Numbers\n");
            out.Truncated();
        }
        out.Raw("\n");
    }
    if (Options.listSymbolTable && fh.NumberOfSymbols != 0 && fh.PointerToSymbolTable != 0 &&
        table) {
        PrintSymbolTable(out, *table);
        out.Raw("\n");
    }
    if (Options.listHexDumps) {
        // The section headers after SizeOfOptionalHeader, as for every other block: EFI
        // images with a shorter data directory (SizeOfOptionalHeader 144 or 160) put them
        // before the fixed end of the NT headers.
        PrintSectionHexDumps(out, file, image.SectionTableOffset(), fh.NumberOfSections);
    }
}

}  // namespace

void PrintImage(Report& out, ByteView file) {
    // The NT headers must lie inside the file with room to spare (the last byte of the 248
    // may not be the last byte of the file), and begin with "PE\0\0".
    const auto* dos = file.At<IMAGE_DOS_HEADER>(0);
    if (dos) {
        // The text report shows none of it: the two fields that lead to the NT headers.
        auto block = out.Block("dos_header");
        out.Datum("e_magic", Value::Uint(dos->e_magic));
        out.Datum("e_lfanew", Value::Int(static_cast<int32_t>(dos->e_lfanew.value())));
    }
    int32_t lfanew = dos ? static_cast<int32_t>(dos->e_lfanew.value()) : -1;
    if (lfanew < 0 || uint64_t(lfanew) + sizeof(IMAGE_NT_HEADERS32) >= file.size() ||
        *file.At<le32>(uint64_t(lfanew)) != IMAGE_NT_SIGNATURE) {
        out.Note(NoteKind::Unrecognized, 0, "Not a Portable Executable (PE) EXE\n");
        return;
    }
    uint64_t nt = static_cast<uint64_t>(lfanew);
    if (file.U16OrZero(nt + 24) == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        PrintImageReport(out, PeImage<Pe64>(file, nt));
    } else {
        PrintImageReport(out, PeImage<Pe32>(file, nt));
    }
}

}  // namespace tarsel
