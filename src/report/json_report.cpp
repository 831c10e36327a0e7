// The JSON renderer: a streaming writer over the report calls.
#include "report/json_report.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "report/output_buffer.h"
#include "report/utf8.h"

namespace tarsel {
namespace {

// A document is held until it is whole, then written with one write call, so that the
// lines of several processes writing to one file stay whole. A document that grows past
// kHoldLimit, or is about to with a value whose length is known (the hex dump of a large
// section), is written in pieces of kBufferLimit from then on, so that memory stays flat
// however large the report.
constexpr size_t kHoldLimit = 64 << 20;
constexpr size_t kBufferLimit = 1 << 16;
constexpr char kHexDigits[] = "0123456789abcdef";

// The two digits of every byte value, so that a byte costs one table read and a 2-byte copy.
struct HexPairTable {
    char pair[256][2];
    constexpr HexPairTable() : pair() {
        for (int i = 0; i < 256; ++i) {
            pair[i][0] = kHexDigits[i >> 4];
            pair[i][1] = kHexDigits[i & 15];
        }
    }
};
constexpr HexPairTable kHexPairs;

// The line a bracketed note kind prints, without its indent: "[truncated: ...]".
const char* BracketWord(NoteKind kind) {
    switch (kind) {
        case NoteKind::Truncated: return "truncated";
        case NoteKind::Stopped: return "stopped";
        case NoteKind::NotEntered: return "not entered";
        default: return nullptr;
    }
}

}  // namespace

JsonReport::JsonReport() {
    frames_.resize(16);
    buffer_.reserve(kBufferLimit);
}

void JsonReport::Hold(size_t coming) {
    if (out_ != &buffer_ || streaming_ || buffer_.size() + coming <= kHoldLimit) return;
    // The document will not be written whole: what is held goes out now and its memory is
    // given back, so that it does not add to the pages of the file that the walk reads
    // (with -H, every page of every section).
    streaming_ = true;
    FlushBuffer();
    std::string().swap(buffer_);
    buffer_.reserve(kBufferLimit);
}

void JsonReport::Put(const char* data, size_t size) {
    Hold(size);
    out_->append(data, size);
    if (out_ == &buffer_ && streaming_ && buffer_.size() >= kBufferLimit) FlushBuffer();
}

void JsonReport::Put(char c) { Put(&c, 1); }

void JsonReport::FlushBuffer() {
    WriteOutput(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void JsonReport::Push(ScopeKind kind, const char* key) {
    if (depth_ == frames_.size()) frames_.resize(frames_.size() * 2);
    Frame& f = frames_[depth_++];
    f.kind = kind;
    f.empty = true;
    f.key = key;
    f.items = 0;
    f.keys.clear();
    f.wrapped = false;
}

void JsonReport::Pop() {
    Frame& f = Top();
    Put(f.kind == ScopeKind::List ? ']' : '}');
    --depth_;
}

void JsonReport::BeginFile() {
    if (inFile_) EndFile();
    inFile_ = true;
    fileComplete_ = true;
    notes_.clear();
    depth_ = 0;
    Push(ScopeKind::Block, nullptr);
    Put("{\"schema\":\"");
    Put(kSchema);
    Put('"');
    Top().empty = false;
    Top().keys.push_back("schema");
}

void JsonReport::EndFile() {
    if (!inFile_) return;
    while (depth_ > 1) Pop();
    Put(fileComplete_ ? ",\"complete\":true,\"notes\":[" : ",\"complete\":false,\"notes\":[");
    Put(notes_);
    Put("]}\n");
    depth_ = 0;
    inFile_ = false;
    if (streaming_) {
        FlushBuffer();
        FlushOutput();
    } else {
        WriteWhole(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    streaming_ = false;
    if (buffer_.capacity() > 4 * kBufferLimit) std::string().swap(buffer_);
}

void JsonReport::WriteKey(const char* key, int suffix) {
    if (suffix > 1) {
        // A key that repeats in one scope: "key_2", "key_3"... (a walk that reports the
        // same key twice in one scope is a fault the tests look for; the document stays
        // valid all the same). The name is whole before it is written: a streamed document
        // may have sent its closing quote already.
        char text[16];
        std::snprintf(text, sizeof text, "_%d", suffix);
        WriteString(std::string(key ? key : "") + text);
    } else {
        WriteString(key ? key : "");
    }
    Put(':');
}

bool JsonReport::BeginMember(const char* key) {
    if (!inFile_ || depth_ == 0) return false;
    Frame* top = &Top();
    if (top->kind == ScopeKind::List) {
        // A keyed value straight in a list: it becomes an item of its own.
        if (!top->empty) Put(',');
        top->empty = false;
        ++top->items;
        Push(ScopeKind::Item, nullptr);
        Put('{');
        top = &Top();
        top->wrapped = true;
    }
    int suffix = 1;
    for (const char* k : top->keys) {
        if (k == key || (k && key && std::strcmp(k, key) == 0)) ++suffix;
    }
    top->keys.push_back(key);
    if (!top->empty) Put(',');
    top->empty = false;
    WriteKey(key, suffix);
    return true;
}

void JsonReport::Open(ScopeKind kind, const char* key) {
    if (!inFile_ || depth_ == 0) return;
    Frame& top = Top();
    if (kind == ScopeKind::Item && top.kind == ScopeKind::List) {
        if (!top.empty) Put(',');
        top.empty = false;
        ++top.items;
        Push(ScopeKind::Item, nullptr);
        Put('{');
        return;
    }
    // An item outside a list is kept as a block named "item".
    if (kind == ScopeKind::Item) {
        kind = ScopeKind::Block;
        key = "item";
    }
    if (!BeginMember(key)) return;
    Push(kind, key);
    Put(kind == ScopeKind::List ? '[' : '{');
}

void JsonReport::Close() {
    if (!inFile_ || depth_ <= 1) return;
    Pop();
    // Close the item that was opened around a keyed value reported into a list.
    if (depth_ > 1 && Top().wrapped) Pop();
}

void JsonReport::EmitDatum(const char* key, const Value& value) {
    if (!BeginMember(key)) return;
    WriteValue(key, value);
    if (Top().wrapped) Pop();
}

void JsonReport::WriteUnsigned(uint64_t v) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    Put(p, static_cast<size_t>(end - p));
}

void JsonReport::WriteSigned(int64_t v) {
    if (v < 0) {
        Put('-');
        WriteUnsigned(0 - static_cast<uint64_t>(v));
    } else {
        WriteUnsigned(static_cast<uint64_t>(v));
    }
}

void JsonReport::WriteStamp(int64_t seconds) {
    Put("{\"value\":");
    WriteSigned(seconds);
    Put(",\"utc\":");
    struct tm t{};
    time_t when = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(when) == seconds && gmtime_r(&when, &t) && t.tm_year >= -1900 &&
        t.tm_year <= 9999 - 1900) {
        char text[32];
        int n = std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"",
                              t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                              t.tm_sec);
        Put(text, static_cast<size_t>(n));
    } else {
        Put("null");
    }
    Put('}');
}

bool JsonReport::WriteString(std::string_view s) {
    bool wellFormed = true;
    Put('"');
    size_t run = 0;  // start of the bytes not yet written
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        size_t length = c < 0x80 ? 1 : Utf8SequenceLength(s, i);
        if (length > 1 && !IsEncodedC1Control(s, i, length)) {
            i += length;
            continue;
        }
        Put(s.data() + run, i - run);
        if (length == 2) {
            // A C1 control (U+0080 to U+009F) is escaped like the C0 ones, so that the
            // output is as safe on a terminal as the text report.
            unsigned u = static_cast<unsigned char>(s[i + 1]);
            char esc[6] = {'\\', 'u', '0', '0', kHexDigits[u >> 4], kHexDigits[u & 15]};
            Put(esc, 6);
            i += 2;
            run = i;
            continue;
        }
        if (length == 0) {
            Put("\xEF\xBF\xBD", 3);  // U+FFFD
            wellFormed = false;
        } else if (c == '"' || c == '\\') {
            char esc[2] = {'\\', static_cast<char>(c)};
            Put(esc, 2);
        } else {
            char esc[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]};
            Put(esc, 6);
        }
        ++i;
        run = i;
    }
    Put(s.data() + run, s.size() - run);
    Put('"');
    return wellFormed;
}

void JsonReport::WriteHex(const char* data, size_t size) {
    // Its length is known before the first digit: a value too long to hold (the hex dump
    // of a large section) makes the document stream from here, not after 64 MB of it.
    Hold(2 * size + 2);
    Put('"');
    char chunk[16384];
    for (size_t at = 0; at < size;) {
        size_t n = std::min(size - at, sizeof chunk / 2);
        char* p = chunk;
        for (size_t i = at; i < at + n; ++i, p += 2) {
            std::memcpy(p, kHexPairs.pair[static_cast<unsigned char>(data[i])], 2);
        }
        Put(chunk, 2 * n);
        at += n;
    }
    Put('"');
}

void JsonReport::WriteValue(const char* key, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null:
            Put("null");
            break;
        case Value::Kind::Uint:
            WriteUnsigned(v.number);
            break;
        case Value::Kind::Int:
            WriteSigned(v.AsInt());
            break;
        case Value::Kind::Bool:
            Put(v.number ? "true" : "false");
            break;
        case Value::Kind::Stamp:
            WriteStamp(v.AsInt());
            break;
        case Value::Kind::Text:
            WriteString(v.AsText());
            break;
        case Value::Kind::FileText:
            if (!WriteString(v.AsText())) {
                // The raw bytes beside the text, so that nothing is lost.
                Put(",");
                std::string hexKey = std::string(key ? key : "") + "_hex";
                WriteString(hexKey);
                Put(':');
                WriteHex(v.text, v.length);
            }
            break;
        case Value::Kind::Enum:
            Put("{\"value\":");
            WriteUnsigned(v.number);
            Put(",\"name\":");
            if (v.text) {
                WriteString(v.text);
            } else {
                Put("null");
            }
            Put('}');
            break;
        case Value::Kind::Flags: {
            Put("{\"value\":");
            WriteUnsigned(v.number);
            Put(",\"names\":[");
            uint64_t named = 0;
            bool first = true;
            for (const NamedValue& e : v.Names()) {
                named |= e.value;
                if (!(e.value & v.number)) continue;
                if (!first) Put(',');
                first = false;
                WriteString(e.name ? e.name : "");
            }
            Put("],\"unnamed\":[");
            uint64_t rest = v.number & ~named;
            first = true;
            for (int bit = 0; bit < 64; ++bit) {
                if (!(rest >> bit & 1)) continue;
                if (!first) Put(',');
                first = false;
                WriteUnsigned(uint64_t{1} << bit);
            }
            Put("]}");
            break;
        }
        case Value::Kind::Bytes:
            WriteHex(v.text, v.length);
            break;
        case Value::Kind::Decimal:
            // Our own digits and point, a JSON number as they stand.
            if (v.length == 0) {
                Put("null");
            } else {
                Put(v.text, v.length);
            }
            break;
    }
}

std::string JsonReport::Path() const {
    std::string path;
    for (size_t i = 1; i < depth_; ++i) {
        const Frame& f = frames_[i];
        if (f.kind == ScopeKind::Item) {
            const Frame& list = frames_[i - 1];
            path += '[';
            path += std::to_string(list.items == 0 ? 0 : list.items - 1);
            path += ']';
        } else {
            if (!path.empty()) path += '.';
            path += f.key ? f.key : "";
        }
    }
    return path;
}

void JsonReport::Note(NoteKind kind, int, const char* detail) {
    if (NoteMakesIncomplete(kind)) {
        ++incompleteNotes_;
        fileComplete_ = false;
    }
    std::string text;
    if (const char* word = BracketWord(kind)) {
        text = std::string("[") + word + ": " +
               (kind == NoteKind::Truncated ? "past end of file" : (detail ? detail : "")) + "]";
    } else if (detail) {
        text = detail;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    }
    // The note's object goes to the notes buffer, through the same writer.
    out_ = &notes_;
    Put(notes_.empty() ? "{\"code\":" : ",{\"code\":");
    WriteString(NoteCode(kind));
    Put(",\"path\":");
    WriteString(Path());
    Put(",\"text\":");
    WriteString(text);
    Put('}');
    out_ = &buffer_;
}

}  // namespace tarsel
