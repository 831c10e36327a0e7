// The records the switches and the start-up look-up of the optional services fill in.
#pragma once

#include <cstdint>

namespace tarsel {

// One global record, written while the switches are parsed and read-only afterwards.
struct OptionsRecord {
    int listBaseRelocations = 0;  // -B
    int listHexDumps = 0;         // -H
    int listSymbolTable = 0;      // -S
    int listLineNumbers = 0;      // -L
    int listIatAddresses = 0;     // -I: accepted, changes nothing in the report
    int listPdata = 0;            // -P
    int listResourceDetails = 0;  // -R
    int demangleNames = 1;        // cleared by -D
    int debugLevel = 0;           // one more per -d
    int modern = 0;               // --modern: today's tables and readers besides the classic report
    int strict = 0;               // --strict: exit status 2 when a report is incomplete
    int json = 0;                 // --json: the report as JSON Lines instead of text
};

extern OptionsRecord Options;

// Undecorates a Microsoft C++ name into `output` (capacity `outputLength`, always
// terminated); returns the length written, or 0 on failure with the reason in the
// service's last-error number.
using UnDecorateSymbolNameFn = uint32_t (*)(const char* name, char* output,
                                            uint32_t outputLength, uint32_t flags);
// The error number of the last failed undecoration.
using GetLastErrorFn = uint32_t (*)();
// Computes the image checksum of a mapped file; the header sum is the one stored in it.
using CheckSumMappedFileFn = bool (*)(const void* base, uint32_t fileLength,
                                      uint32_t* headerSum, uint32_t* checkSum);

struct OptionalServicesRecord {
    UnDecorateSymbolNameFn undecorateSymbolName = nullptr;
    GetLastErrorFn undecorateLastError = nullptr;
    CheckSumMappedFileFn checkSumMappedFile = nullptr;
};

extern OptionalServicesRecord OptionalServices;

}  // namespace tarsel
