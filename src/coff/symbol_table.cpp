// Placeholder until this block is built: prints nothing.
#include "coff/symbol_table.h"

namespace tarsel {

SymbolTableView* fileSymbolTable = nullptr;

const char* SymbolCursor::Name() { return ""; }
const char* SymbolCursor::TypeText() { return typeText_; }
const char* SymbolCursor::StorageClassText() const { return ""; }
bool SymbolCursor::AuxText(char*, size_t) const { return false; }
uint32_t SymbolCursor::Value() const { return 0; }
int16_t SymbolCursor::SectionNumber() const { return 0; }
uint16_t SymbolCursor::Type() const { return 0; }
uint8_t SymbolCursor::StorageClass() const { return 0; }
uint8_t SymbolCursor::NumberOfAuxSymbols() const { return 0; }

SymbolTableView::SymbolTableView(ByteView file, uint64_t firstSymbol, uint32_t symbolCount)
    : file_(file), firstSymbol_(firstSymbol), symbolCount_(symbolCount),
      stringTable_(firstSymbol + 18ull * symbolCount) {}

std::unique_ptr<SymbolCursor> SymbolTableView::Next(std::unique_ptr<SymbolCursor>) const {
    return nullptr;
}
std::unique_ptr<SymbolCursor> SymbolTableView::SymbolAt(uint32_t) const { return nullptr; }
std::unique_ptr<SymbolCursor> SymbolTableView::FindSymbolByValue(uint32_t) const {
    return nullptr;
}

void PrintSymbolTable(const SymbolTableView&) {}
void SectionNumberText(int16_t, char* buffer, size_t capacity) {
    if (capacity) buffer[0] = 0;
}
bool CopySymbolNameByIndex(uint32_t, char*, size_t) { return false; }

}  // namespace tarsel
