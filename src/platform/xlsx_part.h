#pragma once
// One XML part of a workbook archive, streamed out of the zip and parsed as it inflates: the
// reader's parts are handlers of its start tags, end tags and character data. Inflated bytes are
// counted as they arrive and the read stops once a cap is passed, whatever the entry's header
// claims; a DOCTYPE is refused, so no entity is ever declared. The parser's memory is charged to
// the read's budget, its nesting and its tokens are bounded, and an exception thrown by a
// handler is held while the parser stops and thrown again once it has returned.

#include "platform/xlsx_budget.h"
#include "platform/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct XML_ParserStruct;
struct zip;

namespace platform::xlsx {

class XmlPart;

// One fault ends the whole read; the first one's text and kind are kept.
struct ReadState {
    explicit ReadState(const XlsxLimits& l) : limits(l), budget(l.maxHeldBytes) {}
    const XlsxLimits& limits;
    zip* archive = nullptr;
    uint64_t totalBytes = 0;
    std::size_t cells = 0;
    std::size_t strings = 0;  // shared and inline, kept or not
    uint64_t elements = 0;    // start tags of every part read
    ReadBudget budget;
    XlsxError error;

    bool Fail(std::string text, XlsxFault fault = XlsxFault::Damaged)
    {
        if (error.fault == XlsxFault::None) {
            error.fault = fault;
            error.text = std::move(text);
        }
        return false;
    }
    bool TooLarge(XlsxLimit limit, uint64_t value, std::string text)
    {
        if (error.fault == XlsxFault::None) {
            error.limit = limit;
            error.limitValue = value;
        }
        return Fail(std::move(text), XlsxFault::TooLarge);
    }
    // Charges bytes about to be held; beyond the budget the read is refused, `what` telling by what.
    bool Hold(uint64_t bytes, const std::string& what)
    {
        if (budget.Charge(bytes))
            return true;
        return HeldTooMuch(what);
    }
    bool HeldTooMuch(const std::string& what)
    {
        return TooLarge(XlsxLimit::HeldBytes, budget.Limit(),
                        what + ": the read would hold more than " + std::to_string(budget.Limit()) + " bytes");
    }
};

// A kept string: charged with what the store grows by (the blocks it moves out of given back
// once moved), then added.
bool KeepString(ReadState& state, XmlPart& part, XlsxStrings& strings, std::string_view text, uint32_t& index);

// What a node of a std::map or std::set takes beyond its texts' own blocks, with the allocator's
// header and rounding.
inline constexpr uint64_t kMapNodeBytes = 160;

// Room for one more element of a vector that grows by doubling: the larger array is charged
// before it is taken and the one it replaces given back.
template <typename T>
bool ReserveOneMore(ReadState& state, XmlPart& part, std::vector<T>& items);

using platform::HeapTextBytes;

// The attributes of a start tag, by local name; a name with a namespace prefix is qualified.
class Attributes {
public:
    explicit Attributes(const char** pairs) : m_pairs(pairs) {}
    std::optional<std::string_view> Get(std::string_view name, bool qualified = false) const;

    // The plain attributes r, s and t of a row or cell, found in one pass: they come in every
    // cell, and looking each up on its own tripled the work.
    struct OfCell {
        std::optional<std::string_view> r, s, t;
    };
    OfCell Cell() const;

private:
    const char** m_pairs;
};

// Whitespace-trimmed unsigned and finite decimal numbers, as the parts write them.
bool ParseUint(std::string_view text, uint64_t& value);
bool ParseNumber(std::string_view text, double& value);

// UTF-16 units of UTF-8 text: one per character, two for one beyond the basic plane.
std::size_t Utf16Units(std::string_view text);
// "_xHHHH_" stands for one UTF-16 unit: the escape Excel uses for control characters. Two that
// make a surrogate pair are one character; a lone surrogate becomes U+FFFD.
std::string DecodeEscapes(const std::string& text);
// Character data of one value, capped as it grows: room for "_xHHHH_" escapes, seven characters
// each, decoded later.
bool AppendCapped(XmlPart& part, const XlsxLimits& limits, std::string& out, std::size_t& units, std::string_view text);
// A string of the workbook, its escapes decoded in place, checked against the length and count
// limits and counted.
bool CheckString(ReadState& state, XmlPart& part, std::string& text);
// Bytes about to be held, charged to the read's budget.
bool Hold(ReadState& state, XmlPart& part, uint64_t bytes);
std::string_view Trimmed(std::string_view text);
// At least the characters a number cell's text takes (XlsxCellText).
std::size_t PrintedLengthBound(double number, int decimals);

class XmlPart {
public:
    XmlPart(ReadState& state, std::string name);
    virtual ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // Streams the part through the handlers. False with the state's error when it did not parse
    // whole; a part that is not in the archive sets *missing instead when missing is given.
    bool Parse(bool* missing = nullptr);
    // The fault at the current line; ends the parse. A part that passes a limit is TooLarge.
    bool Fail(const std::string& text);
    bool TooLarge(XlsxLimit limit, uint64_t value, const std::string& text);
    const std::string& Name() const { return m_name; }
    std::string AtLine(const std::string& text) const;

protected:
    // The inflated bytes the part may take.
    void SetMaxBytes(uint64_t bytes) { m_maxBytes = bytes; }

    // Each returns false to end the parse (after Fail, or after Done for a part read far enough).
    virtual bool OnStart(std::string_view name, const Attributes& attributes) = 0;
    virtual bool OnEnd(std::string_view name) = 0;
    virtual bool OnText(std::string_view) { return true; }
    // Nothing after this point matters: the parse ends without a fault.
    bool Done();

    ReadState& m_state;

private:
    static void StartHandler(void* self, const char* name, const char** attributes);
    static void EndHandler(void* self, const char* name);
    static void TextHandler(void* self, const char* text, int length);
    static void DoctypeHandler(void* self, const char*, const char*, const char*, int);
    void Stop();
    bool Failed();
    // Whether handlers still run; false after a fault, the end, or a held exception.
    bool Live() const { return !m_failed && !m_done && !m_thrown; }
    template <typename Handle>
    void Guarded(Handle&& handle);
    bool Feed(int bytes, bool last);

    std::string m_name;
    uint64_t m_maxBytes;
    XML_ParserStruct* m_parser = nullptr;
    TokenScanner m_tokens{kMaxXmlTokenBytes};
    int m_depth = 0;
    bool m_failed = false;
    bool m_done = false;
    std::exception_ptr m_thrown;
};

// The text of a <si> or <is>: its <t> elements, directly or in runs; phonetic runs left out, and
// so is anything nested inside a <t>.
class RichText {
public:
    void Clear()
    {
        text.clear();
        units = 0;
    }
    void Begin()
    {
        m_depth = 0;
        m_textDepth = -1;
        m_skipDepth = -1;
    }
    void Start(std::string_view name)
    {
        ++m_depth;
        if (m_skipDepth >= 0 || m_textDepth >= 0)
            return;
        if (name == "t")
            m_textDepth = m_depth;
        else if (name == "rPh" || name == "phoneticPr")
            m_skipDepth = m_depth;
    }
    // True when the element holding the text ends.
    bool End()
    {
        if (m_depth == 0)
            return true;
        if (m_depth == m_textDepth)
            m_textDepth = -1;
        if (m_depth == m_skipDepth)
            m_skipDepth = -1;
        --m_depth;
        return false;
    }
    bool Text(XmlPart& part, const XlsxLimits& limits, std::string_view data)
    {
        if (m_textDepth < 0 || m_depth != m_textDepth)
            return true;
        return AppendCapped(part, limits, text, units, data);
    }

    std::string text;
    std::size_t units = 0;

private:
    int m_depth = 0;
    int m_textDepth = -1;
    int m_skipDepth = -1;
};

// The text index of a cell whose text is not kept: it reads as empty.
inline constexpr uint32_t kUnkeptText = UINT32_MAX;

// Where the rows of a worksheet part go as they are read: into the workbook, to a caller's row
// by row, or nowhere when the part is only checked.
class SheetRows {
public:
    virtual ~SheetRows() = default;
    // The columns whose texts are kept and counted: a text cell beyond them refers to
    // kUnkeptText. 0 for a part only checked, whose inline texts are not counted either.
    virtual uint32_t KeptColumns() const = 0;
    // Keeps the inline text of a cell of the row being read (checked; it may be moved from) and
    // sets the index the cell refers to it by; false (the read's error set) when it cannot.
    virtual bool KeepText(XmlPart& part, std::string& text, uint32_t& index) = 0;
    // The cells of one row, ascending columns, never empty; rows in ascending order. False (the
    // read's error set) when the row cannot be kept.
    virtual bool Row(XmlPart& part, uint32_t index, std::span<const XlsxCell> cells) = 0;
    // Whether each cell's text is charged as its reader will copy it out: a workbook kept whole
    // is read row by row by its caller, a streamed one's sink says itself what it keeps.
    virtual bool ChargesCellTexts() const { return false; }
};

// The cells of one worksheet part, read with the workbook's shared strings (the first
// sharedCount of `strings`) and the styles' decimals, into rows.
bool ReadSheetPart(ReadState& state, const std::string& name, const XlsxStrings& strings, std::size_t sharedCount,
                   const std::vector<int8_t>& decimalsOfStyle, SheetRows& rows);

template <typename T>
bool ReserveOneMore(ReadState& state, XmlPart& part, std::vector<T>& items)
{
    if (items.size() < items.capacity())
        return true;
    const std::size_t grown = items.capacity() < 8 ? 16 : items.capacity() * 2;
    if (!Hold(state, part, grown * sizeof(T)))
        return false;
    state.budget.Release(items.capacity() * sizeof(T));
    items.reserve(grown);
    return true;
}

}  // namespace platform::xlsx
