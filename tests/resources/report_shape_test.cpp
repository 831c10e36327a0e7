// The resource tree and the listings after it, told through the shape-checking renderer:
// every scope closed, every key in a block or an item and unique there, the same text as
// the text renderer, and the data of each kind under its key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/image_width.h"
#include "common/options.h"
#include "report/text_output.h"
#include "report/text_report.h"
#include "resources/resources.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/resource_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// The text of PrintResources over `image` told to `report`, as one file's report.
std::string Told(Report& report, const Bytes& image) {
    // The output sink is set for the whole process and points at this local, so it must be set
    // back to null before the function returns. The flush comes before that, so that text still
    // held back reaches `sink` and not whatever follows.
    StringSink sink;
    SetOutputSink(&sink);
    ByteView view(image.vec().data(), image.size());
    const auto* lfanew = view.At<le32>(0x3C);
    // When the field at 0x3C can't be read, the headers are taken to start at offset 0 and the
    // report is still produced.
    uint64_t nt = lfanew ? lfanew->value() : 0;
    report.BeginFile();
    // The optional header follows the 4-byte signature and the 20-byte file header, hence 24, and
    // its first word is the magic. Whatever is not the 64-bit magic is read as PE32.
    if (view.U16OrZero(nt + 24) == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        PrintResources(report, PeImage<Pe64>(view, nt));
    } else {
        PrintResources(report, PeImage<Pe32>(view, nt));
    }
    report.EndFile();
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

Bytes SourceImage(const char* path) {
    Bytes image;
    image.Append(ReadSourceBytes(path));
    return image;
}


// One cursor group of one cursor.
Bytes CursorGroupImage() {
    Bytes group;
    // A 6-byte group header (reserved 0, type 2 for cursors, count 1), then one 14-byte entry:
    // width 32, height 64, one plane, one bit, 0x134 bytes of data, cursor ID 3. Cursor entries
    // hold width and height as 16-bit words, where icon entries use single bytes.
    group.U16(0).U16(2).U16(1).U16(32).U16(64).U16(1).U16(1).U32(0x134).U16(3);
    ImageBuilder b(true);
    // Type 12 is the cursor group type. The middle level carries a string instead of a number,
    // which is what gives the group its `name_utf16` key.
    AddResourceSection(
        b, ResourceRoot({ResourceDir(12, {ResourceDir(u"ARROW", {ResourceData(0, group)})})}));
    return b.Build();
}

// A tree whose directories each lead twice to the next, 24 levels deep, and whose last
// one leads back to the root: the walk is stopped, and the loop is not entered.
Bytes SharedAndLoopingTree() {
    Bytes d;
    for (uint32_t i = 0; i < 24; ++i) {
        // Each directory takes 32 bytes, a 16-byte header and two 8-byte entries, so directory i +
        // 1 starts at 32 * (i + 1). The high bit marks the offset as a subdirectory: for i = 0 the
        // value is 0x80000020. With two ways down at each of 24 levels, a walk without a limit
        // would reach the last directory 2^24 times from 792 bytes of data.
        uint32_t next = 0x80000000 | (32 * (i + 1));
        d.U32(0).U32(0).U16(0).U16(0).U16(0).U16(2).U32(1).U32(next).U32(2).U32(next);
    }
    // This last directory lies at 768, where the entries written for i = 23 point. Its single
    // entry has offset 0 with the subdirectory bit, which is the root.
    d.U32(0).U32(0).U16(0).U16(0).U16(0).U16(1).U32(3).U32(0x80000000);
    ImageBuilder b(false);
    auto& s = b.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = d;
    // Data directory 2 is the resource table. Its address must equal the section's 0x2000, since
    // offsets in the tree count from its start.
    b.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(d.size()));
    return b.Build();
}

// Each image is told twice under the same options, first to the text renderer for the expected
// text and then to the shape checker. The listed paths guard against a report that is well formed
// but lacks the data.
TEST(ResourceReportShape, WellShapedAndTheSameText) {
    struct Case {
        const char* what;
        Bytes image;
        bool modern;
        bool details;
        // Key paths the data must hold.
        std::vector<const char*> paths;
    };
    const char* x64Modern = "tests/data/resources/mingw-x64-modern.exe";
    const char* x86Modern = "tests/data/resources/mingw-x86-modern.exe";
    const char* x64Classic = "tests/data/resources/mingw-x64-resources.exe";
    const Case cases[] = {
        {"tree alone", SourceImage(x64Classic), false, false,
         {"resources.virtual_address", "resources.directory.number_of_id_entries",
          "resources.directory.entries[0].id",
          "resources.directory.entries[0].directory.entries[0].directory.entries[0]"
          ".data_entry.code_page"}},
        {"classic string tables and dialogs", SourceImage(x64Classic), false, true,
         {"string_tables[0].text_utf16", "string_tables[0].language", "dialogs[0].style",
          "dialogs[0].items[0].id", "dialogs[0].x"}},
        {"decoded blocks", SourceImage(x64Modern), true, false,
         {"version_info[0].fixed_file_info.file_version_ms", "version_info[0].language",
          "version_info[0].children[0].children[0].children[0].value", "manifests[0].text"}},
        {"decoded details", SourceImage(x64Modern), true, true,
         {"string_tables[0].id", "dialogs[0].item_count", "menus[0].items[0].text_utf16",
          "accelerators[0].entries[0].flags", "message_tables[0].blocks[0].entries[0].id",
          "icon_groups[0].entries[0].bytes_in_res", "menus[1].items[0].items[0].type",
          "message_tables[1].blocks[0].entries[0].text",
          "message_tables[0].blocks[0].entries[0].text_utf16"}},
        {"decoded details, PE32", SourceImage(x86Modern), true, true,
         {"version_info[0].children[1].children[0].translations[0].code_page",
          "dialogs[0].font.point_size"}},
        {"menu nested too deep", DeepMenuImage(false), true, true, {"menus[0].items[0].flags"}},
        {"named cursor group", CursorGroupImage(), true, true,
         {"cursor_groups[0].name_utf16", "cursor_groups[0].entries[0].height"}},
        {"shared and looping tree", SharedAndLoopingTree(), false, true,
         {"resources.directory.entries[0].directory.number_of_id_entries"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsRecord o;
        o.modern = c.modern;
        o.listResourceDetails = c.details;
        // Stays in scope for both renderings below, so a difference in text can't come from
        // different options.
        ScopedOptions options(o);
        TextReport text;
        std::string expected = Told(text, c.image);
        ShapeReport shape;
        EXPECT_EQ(Told(shape, c.image), expected);
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the faults themselves.
        EXPECT_EQ(shape.Faults(), std::vector<std::string>{});
        const auto& told = shape.FieldPaths();
        for (const char* path : c.paths) {
            EXPECT_NE(std::find(told.begin(), told.end(), path), told.end()) << path;
        }
    }
}

// The notes keep their weight for --strict: a stop counts, a directory not entered does not.
TEST(ResourceReportShape, NotesMarkTheReportAsTheyDid) {
    struct Case {
        const char* what;
        Bytes image;
        const char* note;
        uint64_t marks;
    };
    ImageBuilder loop(false);
    Bytes d;
    // A root directory whose only entry, ID 3, leads back to offset 0, the root itself.
    d.U32(0).U32(0).U16(0).U16(0).U16(0).U16(1).U32(3).U32(0x80000000);
    auto& s = loop.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = d;
    loop.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(d.size()));
    const Case cases[] = {
        {"directory loop", loop.Build(), "[not entered: directory loop", 0},
        {"menu nested too deep", DeepMenuImage(false), "[stopped: menu nesting too deep]", 1},
        {"shared and looping tree", SharedAndLoopingTree(),
         "[stopped: more resource data than the file holds]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsRecord o;
        o.modern = 1;
        o.listResourceDetails = 1;
        ScopedOptions options(o);
        TextReport report;
        // Taken before the rendering so that the check below counts just the notes this report
        // adds.
        uint64_t before = report.IncompleteNotes();
        std::string text = Told(report, c.image);
        EXPECT_NE(text.find(c.note), std::string::npos) << text;
        EXPECT_EQ(report.IncompleteNotes() - before, c.marks);
    }
}

}  // namespace
}  // namespace tarsel::test
