// Data symbols of the CodeView dump through the built-in undecorator (the real service,
// looked up as the tool looks it up), beside the raw-name rewrite for names it rejects.
#include <gtest/gtest.h>

#include "common/options.h"
#include "debuginfo/codeview.h"
#include "support/bytes.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

// An S_PUB32 body as FormatDataSymbol reads it: reclen, rectyp, off, seg, typind, name.
Bytes PublicRecord(const std::string& name) {
    Bytes b;
    b.U16(static_cast<uint16_t>(10 + 1 + name.size())).U16(0x0203).U32(0x1000).U16(1).U16(0);
    b.U8(static_cast<uint8_t>(name.size())).Str(name, false);
    return b;
}

std::string Text(const std::string& name) {
    Bytes b = PublicRecord(name);
    std::string text;
    EXPECT_TRUE(FormatDataSymbol(ByteView(b.data(), b.size()), 0, text));
    return text;
}

TEST(CodeViewUndecoration, RealServiceWithAllFlags) {
    ASSERT_NE(OptionalServices.undecorateSymbolName, nullptr);
    ScopedOptions options{OptionsRecord{}};
    // The flags 0xFFF drop the return type, calling convention and access: name and
    // parameters remain.
    EXPECT_EQ(Text("?Open@File@@QAEHXZ"), "0001:00001000 type:0 File::Open(void)");
    EXPECT_EQ(Text("_main"), "0001:00001000 type:0 _main");
    // A name the undecorator rejects is rewritten from its raw form.
    EXPECT_EQ(Text("?Open@File@@"), "0001:00001000 type:0 File::Open()");
    Options.debugLevel = 1;
    EXPECT_EQ(Text("?Open@File@@").rfind("0001:00001000 type:0 fail ", 0), 0u);
}

}  // namespace
}  // namespace tarsel::test
