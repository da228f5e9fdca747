/*
 * Reads one XML part out of a zip archive through a budgeted expat parser, and holds the text and
 * number helpers that go with it. XmlPart::Parse inflates the part in chunks, counts the bytes,
 * scans the tokens and hands each chunk to Feed, whose parser calls back into OnStart, OnEnd and
 * OnText. The element, string and byte counts live in the ReadState, so they run on across the
 * parts that share it. A limit passed or a fault found marks the part failed and stops the parser,
 * and Feed sorts out the result once the parser has returned.
 */
#include "platform/xlsx_part.h"

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <optional>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform::xlsx {
namespace {

// Names come as "namespace\x01local" when they have a namespace.
constexpr char kNamespaceSeparator = '\x01';
constexpr int kChunkBytes = 256 * 1024;

// Cuts at the last separator and drops the namespace itself; qualified tells only whether there
// was one, not which.
std::string_view LocalName(const char* name, bool* qualified = nullptr)
{
    const char* separator = std::strrchr(name, kNamespaceSeparator);
    if (qualified)
        *qualified = separator != nullptr;
    return separator ? std::string_view(separator + 1) : std::string_view(name);
}

// The inflated stream of one archive entry, closed with the object.
struct PartFile {
    zip_file_t* file = nullptr;
    ~PartFile()
    {
        if (file)
            zip_fclose(file);
    }
};

}  // namespace

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Counts each byte that is not a UTF-8 continuation byte, and counts the lead byte of a four-byte
// sequence twice, since such a character needs a surrogate pair. "é" (C3 A9) gives 1, and U+1F600
// (F0 9F 98 80) gives 2.
std::size_t Utf16Units(std::string_view text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? 1 : 0;
        units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
}

// Writes one code point as one to four bytes: 0x20AC takes the third branch and becomes E2 82 AC.
// It does not look for surrogates, so DecodeEscapes replaces lone ones before calling.
static void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// "_xHHHH_" at text[i]: the UTF-16 unit it stands for.
static std::optional<uint32_t> EscapeAt(const std::string& text, std::size_t i)
{
    if (i + 6 >= text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return std::nullopt;
    uint32_t unit = 0;
    const auto [end, ec] = std::from_chars(text.data() + i + 2, text.data() + i + 6, unit, 16);
    // from_chars stops at the first character that is no hex digit, so the end must be checked
    // too: "_x00G0_" parses two digits and is then refused, and stays in the text as written.
    if (ec != std::errc() || end != text.data() + i + 6)
        return std::nullopt;
    return unit;
}

// Goes through the text once and never looks at its own output again, so an escaped underscore
// protects what follows it: "_x005F_x000D_" becomes the literal "_x000D_". Text that only
// resembles an escape is copied byte by byte.
std::string DecodeEscapes(const std::string& text)
{
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<uint32_t> unit = text[i] == '_' ? EscapeAt(text, i) : std::nullopt;
        if (!unit) {
            out += text[i++];
            continue;
        }
        i += 7;
        uint32_t cp = *unit;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs a low one in the very next escape. "_xD83D__xDE00_" gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the next escape is something else, only
            // the high one turns into U+FFFD, and i stays put so that the next escape is decoded
            // by itself.
            const std::optional<uint32_t> low = EscapeAt(text, i);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Adds one piece of a text that may arrive in several; units is the caller's running count for the
// whole text. The cap is loose because the text is still undecoded, and seven characters of escape
// can shrink to one. It bounds what is gathered, while CheckString applies the exact limit after
// decoding.
bool AppendCapped(XmlPart& part, const XlsxLimits& limits, std::string& out, std::size_t& units, std::string_view text)
{
    units += Utf16Units(text);
    if (units > limits.maxStringLength * 7 + 64)
        return part.TooLarge(XlsxLimit::StringLength, limits.maxStringLength, "a text longer than the limit");
    out.append(text);
    return true;
}

// Decodes text in place and measures the result, so an escape counts as the character it stands
// for. The string is counted only once it has passed both limits; with a limit of 3, the third is
// accepted and the fourth fails the part.
bool CheckString(ReadState& state, XmlPart& part, std::string& text)
{
    if (text.find("_x") != std::string::npos)
        text = DecodeEscapes(text);
    if (Utf16Units(text) > state.limits.maxStringLength)
        return part.TooLarge(XlsxLimit::StringLength, state.limits.maxStringLength,
                             "a text longer than " + std::to_string(state.limits.maxStringLength) + " characters");
    if (state.strings >= state.limits.maxStrings)
        return part.TooLarge(XlsxLimit::Strings, state.limits.maxStrings,
                             "more than " + std::to_string(state.limits.maxStrings) + " strings");
    ++state.strings;
    return true;
}

// Must be called before the memory is taken. When the budget refuses, nothing is charged and the
// part is failed, so the caller need only return.
bool Hold(ReadState& state, XmlPart& part, uint64_t bytes)
{
    if (state.budget.Charge(bytes))
        return true;
    return part.TooLarge(XlsxLimit::HeldBytes, state.budget.Limit(),
                         "the read would hold more than " + std::to_string(state.budget.Limit()) + " bytes");
}

// Charges the growth foretold for the string before adding it, then gives back what was not used.
// With 100 bytes held, 50 charged and 130 held afterwards, 20 are released. The subtraction is
// unsigned, so Add must not grow the store by more than GrowthOf said. index is set only on
// success.
bool KeepString(ReadState& state, XmlPart& part, XlsxStrings& strings, std::string_view text, uint32_t& index)
{
    const uint64_t before = strings.HeldBytes();
    const uint64_t growth = strings.GrowthOf(text.size());
    if (!Hold(state, part, growth))
        return false;
    index = strings.Add(text);
    state.budget.Release(before + growth - strings.HeldBytes());
    return true;
}

// Expat passes names and values alternately, ending with a null name. The qualified flag keeps
// apart "r:id" and "id", which have the same local name. The view points into the parser's memory
// and is good only during the handler call.
std::optional<std::string_view> Attributes::Get(std::string_view name, bool qualified) const
{
    for (const char** pair = m_pairs; pair && *pair; pair += 2) {
        bool isQualified = false;
        if (LocalName(pair[0], &isQualified) == name && isQualified == qualified)
            return std::string_view(pair[1]);
    }
    return std::nullopt;
}

// Finds three attributes in one pass, where Get would go through the list once for each and search
// every name for its separator.
Attributes::OfCell Attributes::Cell() const
{
    // A qualified name holds the namespace separator, so a one-letter name is a plain one.
    OfCell found;
    for (const char** pair = m_pairs; pair && *pair; pair += 2) {
        const char* name = pair[0];
        if (name[0] == '\0' || name[1] != '\0')
            continue;
        if (name[0] == 'r')
            found.r = pair[1];
        else if (name[0] == 's')
            found.s = pair[1];
        else if (name[0] == 't')
            found.t = pair[1];
    }
    return found;
}

// The whole text must be digits once blanks are trimmed; a sign or an overflow is refused. value
// may have been written even when this returns false: "12a" leaves 12 in it.
bool ParseUint(std::string_view text, uint64_t& value)
{
    text = Trimmed(text);
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseNumber(std::string_view text, double& value)
{
    text = Trimmed(text);
    if (text.empty() || text.size() > 64)
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which the isfinite test turns away.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

XmlPart::XmlPart(ReadState& state, std::string name)
    : m_state(state), m_name(std::move(name)), m_maxBytes(state.limits.maxPartBytes)
{
}

XmlPart::~XmlPart()
{
    // Needs no BudgetScope: each block's header names the budget to give its bytes back to. That
    // budget must still exist here.
    if (m_parser)
        XML_ParserFree(m_parser);
}

std::string XmlPart::AtLine(const std::string& text) const
{
    const auto line = m_parser ? XML_GetCurrentLineNumber(m_parser) : 0;
    return m_name + " line " + std::to_string(line) + ": " + text;
}

// Takes the line number before the parser is stopped, and returns false so that a caller can
// report and leave in one statement.
bool XmlPart::Fail(const std::string& text)
{
    m_state.Fail(AtLine(text));
    return Failed();
}

bool XmlPart::TooLarge(XlsxLimit limit, uint64_t value, const std::string& text)
{
    m_state.TooLarge(limit, value, AtLine(text));
    return Failed();
}

bool XmlPart::Failed()
{
    m_failed = true;
    Stop();
    return false;
}

// Ends the reading early without a fault. The false only lets a caller leave as it does after
// Fail; Feed sees m_done and returns true.
bool XmlPart::Done()
{
    m_done = true;
    Stop();
    return false;
}

void XmlPart::Stop()
{
    // XML_FALSE makes the stop final, not a pause. The running XML_ParseBuffer call then returns
    // an error status, which is why Feed looks at the part's own flags before asking the parser
    // for its error.
    if (m_parser)
        XML_StopParser(m_parser, XML_FALSE);
}

// No exception may pass through the parser's C frames: it is held, the parser stopped, and it is
// thrown again once the parser has returned.
template <typename Handle>
void XmlPart::Guarded(Handle&& handle)
{
    // Expat can still make a call or two after it was stopped, such as the end of an empty
    // element, and those must not reach the part.
    if (!Live())
        return;
    try {
        handle();
    } catch (...) {
        m_thrown = std::current_exception();
        Stop();
    }
}

void XmlPart::StartHandler(void* self, const char* name, const char** attributes)
{
    auto* part = static_cast<XmlPart*>(self);
    part->Guarded([&] {
        // Elements are counted across the parts that share the state, depth within this part
        // alone.
        if (++part->m_state.elements > part->m_state.limits.maxElements) {
            part->TooLarge(XlsxLimit::Elements, part->m_state.limits.maxElements,
                           "more than " + std::to_string(part->m_state.limits.maxElements) + " elements");
            return;
        }
        if (++part->m_depth > kMaxXmlDepth) {
            part->TooLarge(XlsxLimit::Nesting, kMaxXmlDepth,
                           "elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels");
            return;
        }
        part->OnStart(LocalName(name), Attributes(attributes));
    });
}

void XmlPart::EndHandler(void* self, const char* name)
{
    auto* part = static_cast<XmlPart*>(self);
    part->Guarded([&] {
        // The depth drops before OnEnd runs, so the root element has depth 1 in OnStart and 0 in
        // OnEnd.
        --part->m_depth;
        part->OnEnd(LocalName(name));
    });
}

// Expat may hand over one run of text in several calls, at line ends, references or chunk borders,
// so OnText must join the pieces itself.
void XmlPart::TextHandler(void* self, const char* text, int length)
{
    auto* part = static_cast<XmlPart*>(self);
    part->Guarded([&] { part->OnText(std::string_view(text, static_cast<std::size_t>(length))); });
}

// Entities are declared inside a DOCTYPE, so failing at its start comes before any declaration in
// it is used.
void XmlPart::DoctypeHandler(void* self, const char*, const char*, const char*, int)
{
    static_cast<XmlPart*>(self)->Fail("a DOCTYPE is not accepted");
}

// Returns true when the part was read to its end or until Done. When the caller passes missing, an
// absent part sets it and returns false with no failure recorded, so the caller must look at it to
// tell the two apart. The name is looked up without regard to case.
bool XmlPart::Parse(bool* missing)
{
    const zip_int64_t index = zip_name_locate(m_state.archive, m_name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (missing) {
            *missing = true;
            return false;
        }
        return m_state.Fail("the part " + m_name + " is missing");
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_state.archive, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return m_state.Fail(m_name + ": " + zip_strerror(m_state.archive));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return m_state.Fail(m_name + ": the part is encrypted");
    // Held by an object because the many returns below must each close the stream.
    PartFile part{zip_fopen_index(m_state.archive, static_cast<zip_uint64_t>(index), 0)};
    if (!part.file)
        return m_state.Fail(m_name + ": " + zip_strerror(m_state.archive));

    m_parser = CreateBudgetedParser(m_state.budget, kNamespaceSeparator);
    if (!m_parser)
        return m_state.HeldTooMuch(m_name);
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &XmlPart::StartHandler, &XmlPart::EndHandler);
    XML_SetCharacterDataHandler(m_parser, &XmlPart::TextHandler);
    XML_SetStartDoctypeDeclHandler(m_parser, &XmlPart::DoctypeHandler);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);

    uint64_t partBytes = 0;
    for (;;) {
        void* buffer = nullptr;
        {
            // Getting the buffer may make the parser allocate, and without a budget set on this
            // thread Allocate would refuse.
            const BudgetScope scope(m_state.budget);
            buffer = XML_GetBuffer(m_parser, kChunkBytes);
        }
        if (!buffer)
            return m_state.HeldTooMuch(m_name);
        const zip_int64_t n = zip_fread(part.file, buffer, kChunkBytes);
        if (n < 0)
            return m_state.Fail(m_name + ": " + zip_error_strerror(zip_file_get_error(part.file)));
        partBytes += static_cast<uint64_t>(n);
        m_state.totalBytes += static_cast<uint64_t>(n);
        // The limits are checked against the bytes really inflated, not the size the archive
        // states, and before the parser sees the chunk. A part of exactly the limit still passes.
        if (partBytes > m_maxBytes)
            return m_state.TooLarge(XlsxLimit::InflatedBytes, m_maxBytes,
                                    m_name + ": inflates beyond the size limit");
        if (m_state.totalBytes > m_state.limits.maxTotalBytes)
            return m_state.TooLarge(XlsxLimit::InflatedBytes, m_state.limits.maxTotalBytes,
                                    m_name + ": inflates beyond the size limit");
        if (!m_tokens.Feed(static_cast<const char*>(buffer), static_cast<uint64_t>(n)))
            return TooLarge(XlsxLimit::TokenBytes, kMaxXmlTokenBytes,
                            "an XML token longer than " + std::to_string(kMaxXmlTokenBytes) + " bytes");
        // An empty read marks the end. It is still fed, as the final chunk, so that the parser can
        // report a document that breaks off with elements open.
        const bool last = n == 0;
        if (!Feed(static_cast<int>(n), last))
            return false;
        if (m_done || last)
            return true;
    }
}

// One chunk through the parser: false when the part ends in a fault (an exception a handler
// threw is thrown again here); true when it read on or was read far enough.
bool XmlPart::Feed(int bytes, bool last)
{
    XML_Status status;
    {
        const BudgetScope scope(m_state.budget);
        status = XML_ParseBuffer(m_parser, bytes, last ? XML_TRUE : XML_FALSE);
    }
    // This comes first: Guarded stops the parser without setting m_failed, so the exception would
    // otherwise be reported as an aborted parse. The exchange empties m_thrown before the throw.
    if (m_thrown)
        std::rethrow_exception(std::exchange(m_thrown, nullptr));
    if (m_failed)
        return false;
    // After Done the status is an error too, the parser's own word for having been stopped, so
    // m_done overrides it.
    if (status == XML_STATUS_OK || m_done)
        return true;
    if (XML_GetErrorCode(m_parser) == XML_ERROR_NO_MEMORY) {
        // What the parser lacked was the budget's, or memory the system would not give.
        return TooLarge(XlsxLimit::HeldBytes, m_state.budget.Limit(),
                        m_state.budget.Spent()
                            ? "the parser would hold more than " + std::to_string(m_state.budget.Limit()) + " bytes"
                            : "out of memory");
    }
    return Fail(XML_ErrorString(XML_GetErrorCode(m_parser)));
}

}  // namespace platform::xlsx
