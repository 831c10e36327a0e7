// Dialog templates under -R: the classic form field by field, the extended form's
// separator, and templates that run past the end of the file.
#include <gtest/gtest.h>

#include <string>

#include "common/options.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/resource_builder.h"

namespace tarsel::test {
namespace {

OptionsRecord WithDetails() {
    OptionsRecord o;
    o.listResourceDetails = 1;
    return o;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Template pieces. A string field of no characters is the empty field.
void Text(Bytes& b, std::u16string_view s) {
    b.Utf16(s).U16(0);
}
void Ordinal(Bytes& b, uint16_t v) {
    b.U16(0xFFFF).U16(v);
}
void Header(Bytes& b, uint32_t style, uint32_t exStyle, uint16_t cdit, int16_t x, int16_t y,
            int16_t cx, int16_t cy) {
    b.U32(style).U32(exStyle).U16(cdit);
    for (int16_t v : {x, y, cx, cy}) b.U16(static_cast<uint16_t>(v));
}
void Item(Bytes& b, uint32_t style, uint32_t exStyle, int16_t x, int16_t y, int16_t cx, int16_t cy,
          uint16_t id) {
    b.Align(4);  // the data starts 8-aligned in the file, so this aligns the file offset
    b.U32(style).U32(exStyle);
    for (int16_t v : {x, y, cx, cy}) b.U16(static_cast<uint16_t>(v));
    b.U16(id);
}

// Menu ordinal, class string, title, font; an ordinal class, a 300-byte creation data
// block, an ordinal title; negative coordinates.
Bytes FullDialog() {
    Bytes d;
    Header(d, 0x80C800C0, 0x00000088, 3, -10, 5, 20, 100);
    Ordinal(d, 101);
    Text(d, u"MyDialogClass");
    Text(d, u"Sample");
    d.U16(8);
    Text(d, u"MS Shell Dlg");
    Item(d, 0x50010001, 0, -3, -4, 50, 14, 1);
    Ordinal(d, 0x80);
    Text(d, u"OK");
    d.U16(0);
    Item(d, 0x50000000, 0, 7, 40, 100, 8, 1001);
    Ordinal(d, 0x82);
    Text(d, u"");
    d.U16(300);
    for (int i = 0; i < 298; ++i) d.U8(0xCC);
    Item(d, 0x50810080, 0x00000200, 7, 20, 100, 12, 1000);
    Text(d, u"EDIT");
    Ordinal(d, 5);
    d.U16(6).U16(0xAAAA).U16(0xBBBB);
    return d;
}

// No menu, class, title or font: the control follows the title at the next 4-byte boundary.
Bytes BareDialog() {
    Bytes d;
    Header(d, 0x80880000, 0, 1, 0, 0, -1, 2);
    Text(d, u"");
    Text(d, u"");
    Text(d, u"");
    Item(d, 0x50000000, 0, -1, 0, 1, 1, 0xFFFF);
    Ordinal(d, 0x81);
    Text(d, u"Name:");
    d.U16(0);
    return d;
}

// A menu string and an ordinal class, no controls.
Bytes NoControlsDialog() {
    Bytes d;
    Header(d, 0x00000000, 0, 0, 1, 2, 3, 4);
    Text(d, u"MAINMENU");
    Ordinal(d, 0x8002);
    Text(d, u"Empty");
    return d;
}

Bytes ExtendedDialog() {
    Bytes d;
    d.U16(1).U16(0xFFFF).U32(0).U32(0).U32(0x80C80040).U16(0);
    for (int i = 0; i < 4; ++i) d.U16(10);
    return d;
}

ResourceNode DialogTree() {
    return ResourceRoot(
        {ResourceDir(5, {
                            ResourceDir(u"NAMEDDLG", {ResourceData(0x409, ExtendedDialog())}),
                            ResourceDir(100, {ResourceData(0x409, FullDialog())}),
                            ResourceDir(101, {ResourceData(0x409, BareDialog())}),
                            ResourceDir(102, {ResourceData(0x409, NoControlsDialog())}),
                            ResourceDir(103, {ResourceData(0x409, ExtendedDialog())}),
                        })});
}

TEST(Dialogs, ClassicAndExtendedTemplatesBothWidths) {
    ScopedOptions options(WithDetails());
    for (bool pe32plus : {false, true}) {
        ImageBuilder b(pe32plus);
        AddResourceSection(b, DialogTree());
        ExpectGolden(ResourceReport(b.Build()), "resources/dialogs.txt");
    }
}

std::string DialogPart(const std::string& report) {
    size_t at = report.find("Dialogs\n");
    return at == std::string::npos ? report : report.substr(at);
}

// An image whose only dialog is the last thing in the file.
Bytes LastDialog(const Bytes& dialog) {
    ImageBuilder b(false);
    ResourceLayout layout;
    AddResourceSection(b,
                       ResourceRoot({ResourceDir(5, {ResourceDir(1, {ResourceData(0, dialog)})})}),
                       0x2000, &layout);
    Bytes file = b.Build();
    file.Truncate(b.SectionFileOffset(0) + layout.dataOffsets[0] + dialog.size());
    return file;
}

TEST(Dialogs, ControlsPastTheEndOfTheFileStopTheDialog) {
    ScopedOptions options(WithDetails());
    Bytes d;
    Header(d, 0, 0, 0xFFFF, 0, 0, 0, 0);
    Text(d, u"");
    Text(d, u"");
    Text(d, u"");
    Item(d, 1, 2, 3, 4, 5, 6, 7);
    Text(d, u"");
    Text(d, u"");
    d.U16(0);
    d.U16(0);  // the next control's first bytes
    EXPECT_EQ(DialogPart(ResourceReport(LastDialog(d))),
              "Dialogs\n"
              "  ====================\n"
              "  style: 00000000\n"
              "  extended style: 00000000\n"
              "  controls: 65535\n"
              "  (0,0) - (0,0)\n"
              "\n"
              "    style:          00000001\n"
              "    extended style: 00000002\n"
              "    (3,4) - (8,10)\n"
              "    id: 7\n"
              "\n"
              "\n"
              "\n"
              "    [truncated: past end of file]\n"
              "\n"
              "\n"
              "\n");
}

TEST(Dialogs, StringWithoutTerminatorStopsTheDialog) {
    ScopedOptions options(WithDetails());
    Bytes d;
    Header(d, 0x40, 0, 0, 0, 0, 0, 0);
    Text(d, u"");
    Text(d, u"");
    d.Utf16(u"Unended");
    EXPECT_EQ(DialogPart(ResourceReport(LastDialog(d))),
              "Dialogs\n"
              "  ====================\n"
              "  style: 00000040\n"
              "  extended style: 00000000\n"
              "  controls: 0\n"
              "  (0,0) - (0,0)\n"
              "  title: Unended\n"
              "  [truncated: past end of file]\n"
              "\n"
              "\n"
              "\n");
}

TEST(Dialogs, SharedTemplatesCannotMultiplyTheOutput) {
    ScopedOptions options(WithDetails());
    // 2000 dialogs whose entries all lead to one language directory and one template.
    const uint32_t dialogs = 2000;
    const uint32_t language = 0x28 + 8 * dialogs;
    const uint32_t dataEntry = language + 24;
    const uint32_t templ = dataEntry + 16;
    Bytes d;
    d.U32(0).U32(0).U32(0).U16(0).U16(1).U32(5).U32(0x80000018);  // root
    d.U32(0).U32(0).U32(0).U16(0).U16(dialogs);                   // DIALOG at 0x18
    for (uint32_t i = 0; i < dialogs; ++i) d.U32(i + 1).U32(0x80000000 | language);
    d.U32(0).U32(0).U32(0).U16(0).U16(1).U32(0x409).U32(dataEntry);
    d.U32(0x2000 + templ).U32(0).U32(0).U32(0);
    Header(d, 0, 0, 0, 0, 0, 0, 0);
    Text(d, u"");
    Text(d, u"");
    Text(d, std::u16string(1000, u'T'));

    ImageBuilder b(false);
    auto& s = b.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = d;
    b.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(d.size()));
    std::string text = DialogPart(ResourceReport(b.Build()));
    EXPECT_EQ(Count(text, "  [stopped: more resource data than the file holds]\n"), 1u);
    // About 19 KB of file: the 2 KB template shows about nine times.
    EXPECT_LT(Count(text, "  title: TTT"), 15u);
    EXPECT_GT(Count(text, "  title: TTT"), 5u);
}

}  // namespace
}  // namespace tarsel::test
