// Helpers shared by the debug directory, CodeView and debug file tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "report/output_buffer.h"
#include "common/byte_view.h"
#include "common/options.h"
#include "common/output.h"
#include "report/text_report.h"
#include "support/bytes.h"

namespace tarsel::test {

// Everything `print` writes to the report.
template <class F>
std::string Capture(F&& print) {
    StringSink sink;
    SetOutputSink(&sink);
    print();
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

// A copy of the bytes in a heap block of exactly their size, so that the address sanitizer
// sees any read past the end (a vector's spare capacity would hide it).
class ExactBuffer {
  public:
    explicit ExactBuffer(const Bytes& b) : size_(b.size()), data_(new uint8_t[b.size()]) {
        if (size_) std::memcpy(data_.get(), b.vec().data(), size_);
    }
    ByteView view() const { return {data_.get(), size_}; }

  private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

// Replaces the undecoration service for one test with a table of known names. A name not
// in the table fails with error 13 and leaves the buffer as it was. Records the buffer
// length and flags of the last call.
class ScopedFakeUndecorator {
  public:
    explicit ScopedFakeUndecorator(std::map<std::string, std::string> known)
        : saved_(OptionalServices) {
        Known() = std::move(known);
        OptionalServices.undecorateSymbolName = &Undecorate;
        OptionalServices.undecorateLastError = &LastError;
        lastLength = lastFlags = 0;
    }
    ~ScopedFakeUndecorator() { OptionalServices = saved_; }

    static inline uint32_t lastLength = 0;
    static inline uint32_t lastFlags = 0;

  private:
    static std::map<std::string, std::string>& Known() {
        static std::map<std::string, std::string> known;
        return known;
    }
    static uint32_t Undecorate(const char* name, char* output, uint32_t length, uint32_t flags) {
        lastLength = length;
        lastFlags = flags;
        auto it = Known().find(name);
        if (it == Known().end()) return 0;
        return static_cast<uint32_t>(FormatTo(output, length, "%s", it->second.c_str()));
    }
    static uint32_t LastError() { return 13; }

    OptionalServicesRecord saved_;
};

// No undecoration service for one test.
class ScopedNoUndecorator {
  public:
    ScopedNoUndecorator() : saved_(OptionalServices) {
        OptionalServices.undecorateSymbolName = nullptr;
        OptionalServices.undecorateLastError = nullptr;
    }
    ~ScopedNoUndecorator() { OptionalServices = saved_; }

  private:
    OptionalServicesRecord saved_;
};

}  // namespace tarsel::test
