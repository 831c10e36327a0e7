// The thread-local storage directory: six fields, the four addresses as stored (virtual
// addresses, 32-bit in PE32 and 64-bit in PE32+), each printed with at least eight digits.
#include <cinttypes>

#include "common/output.h"
#include "image/image_tables.h"
#include "image/partial_block.h"

namespace tarsel {

template <class W>
void PrintTlsDirectory(Report& out, const PeImage<W>& image) {
    using T = typename W::TlsDirectory;
    auto block = OpenDirectoryBlock<T>(image, IMAGE_DIRECTORY_ENTRY_TLS, "TLS directory:\n");
    if (!block) return;
    PartialBlock<T>& tls = *block;
    // The addresses are widened to 64 bits for both widths: a 32-bit value prints the
    // same way through either conversion.
    if (tls.Fits(&T::StartAddressOfRawData)) {
        Print("  StartAddressOfRawData: %08" PRIX64 "\n", uint64_t{tls->StartAddressOfRawData});
    }
    if (tls.Fits(&T::EndAddressOfRawData)) {
        Print("  EndAddressOfRawData:   %08" PRIX64 "\n", uint64_t{tls->EndAddressOfRawData});
    }
    if (tls.Fits(&T::AddressOfIndex)) {
        Print("  AddressOfIndex:        %08" PRIX64 "\n", uint64_t{tls->AddressOfIndex});
    }
    if (tls.Fits(&T::AddressOfCallBacks)) {
        Print("  AddressOfCallBacks:    %08" PRIX64 "\n", uint64_t{tls->AddressOfCallBacks});
    }
    if (tls.Fits(&T::SizeOfZeroFill)) {
        Print("  SizeOfZeroFill:        %08X\n", uint32_t{tls->SizeOfZeroFill});
    }
    if (tls.Fits(&T::Characteristics)) {
        Print("  Characteristics:       %08X\n", uint32_t{tls->Characteristics});
    }
    PrintText("\n");
}

#define INSTANTIATE(W) template void PrintTlsDirectory<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
