#include "platform/xlsx_reader.h"

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

namespace platform {
namespace {

// One fault ends the whole read; the first one's text is kept.
struct ReadState {
    explicit ReadState(const XlsxLimits& l) : limits(l) {}
    const XlsxLimits& limits;
    zip_t* zip = nullptr;
    uint64_t totalBytes = 0;
    std::size_t cells = 0;
    std::string error;

    bool Fail(std::string text)
    {
        if (error.empty())
            error = std::move(text);
        return false;
    }
};

// A part of the archive as a sequential device. Inflated bytes are counted as they arrive and the
// read stops once a cap is passed, whatever the entry's header claims its size to be.
class PartDevice : public QIODevice {
public:
    PartDevice(zip_file_t* file, ReadState& state) : m_file(file), m_state(state) { open(QIODevice::ReadOnly); }
    ~PartDevice() override
    {
        close();
        zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    bool OverLimit() const { return m_overLimit; }
    const std::string& ReadError() const { return m_readError; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_overLimit || !m_readError.empty() || m_ended)
            return -1;
        if (maxSize <= 0)
            return 0;
        const zip_int64_t n = zip_fread(m_file, data, static_cast<zip_uint64_t>(maxSize));
        if (n < 0) {
            m_readError = zip_error_strerror(zip_file_get_error(m_file));
            return -1;
        }
        if (n == 0) {
            m_ended = true;
            return -1;
        }
        m_partBytes += static_cast<uint64_t>(n);
        m_state.totalBytes += static_cast<uint64_t>(n);
        if (m_partBytes > m_state.limits.maxPartBytes || m_state.totalBytes > m_state.limits.maxTotalBytes) {
            m_overLimit = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    ReadState& m_state;
    uint64_t m_partBytes = 0;
    bool m_overLimit = false;
    bool m_ended = false;
    std::string m_readError;
};

// One XML part being parsed. Next() refuses a DOCTYPE, so no entity is ever declared.
class XmlPart {
public:
    XmlPart(std::string name, zip_file_t* file, ReadState& state)
        : m_name(std::move(name)), m_device(file, state), m_state(state)
    {
        m_xml.setDevice(&m_device);
    }

    QXmlStreamReader::TokenType Next()
    {
        const auto token = m_xml.readNext();
        if (token == QXmlStreamReader::DTD)
            m_xml.raiseError(QStringLiteral("a DOCTYPE is not accepted"));
        return m_xml.hasError() ? QXmlStreamReader::Invalid : token;
    }
    QXmlStreamReader& Xml() { return m_xml; }
    const std::string& Name() const { return m_name; }

    // Collects character data up to the end of the current element, nested elements skipped.
    bool ReadText(QString& out)
    {
        for (;;) {
            switch (Next()) {
            case QXmlStreamReader::Characters:
                // Room for "_xHHHH_" escapes, seven characters each, decoded later.
                if (static_cast<std::size_t>(out.size() + m_xml.text().size()) > m_state.limits.maxStringLength * 7 + 64)
                    return Fail("a text longer than the limit");
                out += m_xml.text();
                break;
            case QXmlStreamReader::StartElement:
                if (!Skip())
                    return false;
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                return Finish();
            default:
                break;
            }
        }
    }

    // Skips the rest of the current element and everything inside it.
    bool Skip()
    {
        int depth = 1;
        while (depth > 0) {
            switch (Next()) {
            case QXmlStreamReader::StartElement: ++depth; break;
            case QXmlStreamReader::EndElement: --depth; break;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument: return Finish();
            default: break;
            }
        }
        return true;
    }

    bool Fail(const std::string& text)
    {
        return m_state.Fail(m_name + " line " + std::to_string(m_xml.lineNumber()) + ": " + text);
    }

    // At the end of reading: false with the reason when the part did not parse whole.
    bool Finish()
    {
        if (m_device.OverLimit())
            return m_state.Fail(m_name + ": inflates beyond the size limit");
        if (!m_device.ReadError().empty())
            return m_state.Fail(m_name + ": " + m_device.ReadError());
        if (m_xml.hasError())
            return Fail(m_xml.errorString().toStdString());
        return true;
    }

private:
    std::string m_name;
    PartDevice m_device;
    ReadState& m_state;
    QXmlStreamReader m_xml;
};

std::unique_ptr<XmlPart> OpenPart(ReadState& state, const std::string& name, bool* missing = nullptr)
{
    const zip_int64_t index = zip_name_locate(state.zip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (missing)
            *missing = true;
        else
            state.Fail("the part " + name + " is missing");
        return nullptr;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(state.zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        state.Fail(name + ": " + zip_strerror(state.zip));
        return nullptr;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        state.Fail(name + ": the part is encrypted");
        return nullptr;
    }
    zip_file_t* file = zip_fopen_index(state.zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        state.Fail(name + ": " + zip_strerror(state.zip));
        return nullptr;
    }
    return std::make_unique<XmlPart>(name, file, state);
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"
std::string RelsPathOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// A relationship target taken relative to the folder of its source part ("/..." from the root).
std::string ResolveTarget(const std::string& sourcePart, const std::string& target)
{
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = target.substr(1);
    } else {
        const auto slash = sourcePart.rfind('/');
        joined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const auto end = std::min(joined.find('/', start), joined.size());
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments) {
        if (!out.empty())
            out += '/';
        out += segment;
    }
    return out;
}

bool EndsWith(QStringView text, QStringView tail)
{
    return text.size() >= tail.size() && text.right(tail.size()) == tail;
}

struct Relationship {
    QString type;
    std::string target;  // resolved part name
};

// Id -> relationship of one .rels part; external targets are left out.
bool ReadRelationships(ReadState& state, const std::string& sourcePart, std::map<QString, Relationship>& out,
                       bool* missing)
{
    auto part = OpenPart(state, RelsPathOf(sourcePart), missing);
    if (!part)
        return missing && *missing;
    for (;;) {
        const auto token = part->Next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return part->Finish();
        if (token != QXmlStreamReader::StartElement || part->Xml().name() != u"Relationship")
            continue;
        const auto attributes = part->Xml().attributes();
        if (attributes.value(QLatin1String("TargetMode")) == u"External")
            continue;
        if (out.size() >= 100000)
            return part->Fail("too many relationships");
        out[attributes.value(QLatin1String("Id")).toString()] =
            Relationship{attributes.value(QLatin1String("Type")).toString(),
                         ResolveTarget(sourcePart, attributes.value(QLatin1String("Target")).toString().toStdString())};
    }
}

bool ParseUint(QStringView text, uint64_t& value)
{
    const std::string ascii = text.trimmed().toString().toStdString();
    if (ascii.empty())
        return false;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return ec == std::errc() && end == ascii.data() + ascii.size();
}

bool ParseNumber(QStringView text, double& value)
{
    const std::string ascii = text.trimmed().toString().toStdString();
    if (ascii.empty() || ascii.size() > 64)
        return false;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return ec == std::errc() && end == ascii.data() + ascii.size() && std::isfinite(value);
}

// "_xHHHH_" stands for one UTF-16 unit: the escape Excel uses for control characters.
QString DecodeEscapes(const QString& text)
{
    if (!text.contains(u"_x"))
        return text;
    auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && hex(text[i + 2]) && hex(text[i + 3]) &&
            hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == u'_') {
            out += QChar(static_cast<char16_t>(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text of a <si> or <is>: its <t> elements, directly or in runs; phonetic runs left out.
bool ReadRichText(XmlPart& part, QString& out)
{
    int depth = 1;
    while (depth > 0) {
        switch (part.Next()) {
        case QXmlStreamReader::StartElement:
            if (part.Xml().name() == u"t") {
                if (!part.ReadText(out))
                    return false;
            } else if (part.Xml().name() == u"rPh" || part.Xml().name() == u"phoneticPr") {
                if (!part.Skip())
                    return false;
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument: return part.Finish();
        default: break;
        }
    }
    return true;
}

bool AddString(ReadState& state, XmlPart& part, XlsxWorkbook& book, const QString& raw)
{
    const QString text = DecodeEscapes(raw);
    if (static_cast<std::size_t>(text.size()) > state.limits.maxStringLength)
        return part.Fail("a text longer than " + std::to_string(state.limits.maxStringLength) + " characters");
    if (book.strings.size() >= state.limits.maxStrings)
        return part.Fail("more than " + std::to_string(state.limits.maxStrings) + " strings");
    book.strings.push_back(text.toStdString());
    return true;
}

bool ReadSharedStrings(ReadState& state, const std::string& name, XlsxWorkbook& book)
{
    auto part = OpenPart(state, name);
    if (!part)
        return false;
    for (;;) {
        const auto token = part->Next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return part->Finish();
        if (token == QXmlStreamReader::StartElement && part->Xml().name() == u"si") {
            QString text;
            if (!ReadRichText(*part, text) || !AddString(state, *part, book, text))
                return false;
        }
    }
}

// The fixed decimals of every cell style (index = the cell's "s").
bool ReadStyles(ReadState& state, const std::string& name, std::vector<int8_t>& decimalsOfStyle)
{
    auto part = OpenPart(state, name);
    if (!part)
        return false;
    std::map<uint64_t, int> customDecimals;
    std::vector<uint64_t> formatOfStyle;
    bool inCellXfs = false;
    for (;;) {
        const auto token = part->Next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument) {
            if (!part->Finish())
                return false;
            break;
        }
        const auto elementName = part->Xml().name();
        if (token == QXmlStreamReader::EndElement && elementName == u"cellXfs")
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = part->Xml().attributes();
        if (elementName == u"cellXfs") {
            inCellXfs = true;
        } else if (elementName == u"numFmt") {
            uint64_t id = 0;
            if (!ParseUint(attributes.value(QLatin1String("numFmtId")), id))
                return part->Fail("a number format without a valid id");
            if (customDecimals.size() >= 65536)
                return part->Fail("too many number formats");
            customDecimals[id] = FixedDecimalsOfFormat(attributes.value(QLatin1String("formatCode")).toString().toStdString());
        } else if (elementName == u"xf" && inCellXfs) {
            uint64_t id = 0;
            if (attributes.hasAttribute(QLatin1String("numFmtId")) && !ParseUint(attributes.value(QLatin1String("numFmtId")), id))
                return part->Fail("a cell style without a valid number format id");
            if (formatOfStyle.size() >= 65536)
                return part->Fail("too many cell styles");
            formatOfStyle.push_back(id);
        }
    }
    decimalsOfStyle.clear();
    for (const uint64_t id : formatOfStyle) {
        int decimals = -1;
        if (id == 1)
            decimals = 0;  // built-in "0"
        else if (id == 2)
            decimals = 2;  // built-in "0.00"
        else if (auto it = customDecimals.find(id); it != customDecimals.end())
            decimals = it->second;
        decimalsOfStyle.push_back(static_cast<int8_t>(decimals));
    }
    return true;
}

struct SheetEntry {
    std::string name;
    QString relationshipId;
};

bool ReadWorkbookPart(ReadState& state, const std::string& name, std::vector<SheetEntry>& sheets)
{
    auto part = OpenPart(state, name);
    if (!part)
        return false;
    for (;;) {
        const auto token = part->Next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return part->Finish();
        if (token != QXmlStreamReader::StartElement || part->Xml().name() != u"sheet")
            continue;
        SheetEntry entry;
        for (const auto& attribute : part->Xml().attributes()) {
            if (attribute.name() == u"name" && attribute.namespaceUri().isEmpty())
                entry.name = attribute.value().toString().toStdString();
            else if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty())
                entry.relationshipId = attribute.value().toString();
        }
        if (entry.name.empty() || entry.relationshipId.isEmpty())
            return part->Fail("a sheet without a name or relationship");
        if (sheets.size() >= state.limits.maxSheets)
            return part->Fail("too many sheets");
        const QString folded = QString::fromStdString(entry.name).toCaseFolded();
        for (const auto& other : sheets)
            if (QString::fromStdString(other.name).toCaseFolded() == folded)
                return part->Fail("two sheets named " + entry.name);
        sheets.push_back(std::move(entry));
    }
}

// "AB12" -> column 27, row 11 (0-based). False for anything else or beyond the limits.
bool ParseCellReference(QStringView ref, const XlsxLimits& limits, uint32_t& column, uint32_t& row)
{
    qsizetype i = 0;
    uint64_t col = 0;
    for (; i < ref.size(); ++i) {
        char16_t c = ref[i].unicode();
        if (c >= 'a' && c <= 'z')
            c = static_cast<char16_t>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        col = col * 26 + (c - 'A' + 1);
        if (col > limits.maxColumns)
            return false;
    }
    if (i == 0 || i == ref.size())
        return false;
    uint64_t r = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + (c - '0');
        if (r > limits.maxRows)
            return false;
    }
    if (r == 0)
        return false;
    column = static_cast<uint32_t>(col - 1);
    row = static_cast<uint32_t>(r - 1);
    return true;
}

bool ReadCell(ReadState& state, XmlPart& part, XlsxWorkbook& book, std::size_t sharedCount,
              const std::vector<int8_t>& decimalsOfStyle, XlsxRow& row, int64_t& lastColumn)
{
    const auto attributes = part.Xml().attributes();
    const QString type = attributes.value(QLatin1String("t")).toString();
    uint64_t next = static_cast<uint64_t>(lastColumn + 1);
    uint32_t column = static_cast<uint32_t>(std::min<uint64_t>(next, state.limits.maxColumns));
    if (attributes.hasAttribute(QLatin1String("r"))) {
        uint32_t refRow = 0;
        if (!ParseCellReference(attributes.value(QLatin1String("r")), state.limits, column, refRow))
            return part.Fail("the cell reference " + attributes.value(QLatin1String("r")).toString().toStdString() +
                             " is outside the sheet's limits");
        if (refRow != row.index)
            return part.Fail("a cell outside its row");
    } else if (column >= state.limits.maxColumns) {
        return part.Fail("a cell beyond the last column");
    }
    if (static_cast<int64_t>(column) <= lastColumn)
        return part.Fail("cells out of order");
    lastColumn = column;
    uint64_t style = 0;
    if (attributes.hasAttribute(QLatin1String("s")) && !ParseUint(attributes.value(QLatin1String("s")), style))
        return part.Fail("a cell with an invalid style");

    QString value;
    QString inlineText;
    bool hasValue = false;
    bool hasInline = false;
    for (;;) {
        const auto token = part.Next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return part.Finish() && part.Fail("the sheet ends inside a cell");
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (part.Xml().name() == u"v") {
            value.clear();
            if (!part.ReadText(value))
                return false;
            hasValue = true;
        } else if (part.Xml().name() == u"is") {
            if (!ReadRichText(part, inlineText))
                return false;
            hasInline = true;
        } else if (!part.Skip()) {
            return false;
        }
    }

    XlsxCell cell;
    cell.column = column;
    if (type.isEmpty() || type == u"n") {
        if (!hasValue)
            return true;  // a formatted empty cell holds nothing
        if (!ParseNumber(value, cell.number))
            return part.Fail("a number cell that holds no number");
        cell.kind = XlsxCellKind::Number;
        cell.decimals = style < decimalsOfStyle.size() ? decimalsOfStyle[style] : int8_t{-1};
    } else if (type == u"s") {
        uint64_t index = 0;
        if (!hasValue || !ParseUint(value, index) || index >= sharedCount)
            return part.Fail("a shared string index out of range");
        cell.text = static_cast<uint32_t>(index);
    } else if (type == u"inlineStr" || type == u"str" || type == u"e" || type == u"d") {
        if (!hasInline && !hasValue)
            return true;
        if (!AddString(state, part, book, hasInline ? inlineText : value))
            return false;
        cell.text = static_cast<uint32_t>(book.strings.size() - 1);
    } else if (type == u"b") {
        const QString trimmed = value.trimmed();
        if (!hasValue || (trimmed != u"0" && trimmed != u"1"))
            return part.Fail("a boolean cell that is neither 0 nor 1");
        cell.kind = XlsxCellKind::Boolean;
        cell.number = trimmed == u"1" ? 1.0 : 0.0;
    } else {
        return part.Fail("an unknown cell type " + type.toStdString());
    }
    if (++state.cells > state.limits.maxCells)
        return part.Fail("more than " + std::to_string(state.limits.maxCells) + " cells");
    row.cells.push_back(cell);
    return true;
}

bool ReadSheet(ReadState& state, const std::string& name, XlsxWorkbook& book, std::size_t sharedCount,
               const std::vector<int8_t>& decimalsOfStyle, XlsxSheet& sheet)
{
    auto part = OpenPart(state, name);
    if (!part)
        return false;
    bool inSheetData = false;
    int64_t lastRow = -1;
    for (;;) {
        const auto token = part->Next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            return part->Finish();
        if (token == QXmlStreamReader::EndElement && part->Xml().name() == u"sheetData")
            return true;  // nothing after the cells matters here
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (part->Xml().name() == u"sheetData") {
            inSheetData = true;
            continue;
        }
        if (!inSheetData || part->Xml().name() != u"row") {
            continue;
        }
        XlsxRow row;
        const auto attributes = part->Xml().attributes();
        uint64_t number = static_cast<uint64_t>(lastRow + 2);
        if (attributes.hasAttribute(QLatin1String("r")) && !ParseUint(attributes.value(QLatin1String("r")), number))
            return part->Fail("a row with an invalid number");
        if (number == 0 || number > state.limits.maxRows)
            return part->Fail("a row number outside the sheet's limits");
        if (static_cast<int64_t>(number - 1) <= lastRow)
            return part->Fail("rows out of order");
        row.index = static_cast<uint32_t>(number - 1);
        lastRow = row.index;
        int64_t lastColumn = -1;
        for (;;) {
            const auto inner = part->Next();
            if (inner == QXmlStreamReader::Invalid || inner == QXmlStreamReader::EndDocument)
                return part->Finish() && part->Fail("the sheet ends inside a row");
            if (inner == QXmlStreamReader::EndElement)
                break;
            if (inner != QXmlStreamReader::StartElement)
                continue;
            if (part->Xml().name() == u"c") {
                if (!ReadCell(state, *part, book, sharedCount, decimalsOfStyle, row, lastColumn))
                    return false;
            } else if (!part->Skip()) {
                return false;
            }
        }
        if (!row.cells.empty())
            sheet.rows.push_back(std::move(row));
    }
}

std::optional<XlsxWorkbook> ReadArchive(ReadState& state)
{
    const zip_int64_t entries = zip_get_num_entries(state.zip, 0);
    if (entries < 0 || entries > state.limits.maxEntries) {
        state.Fail("the archive holds more than " + std::to_string(state.limits.maxEntries) + " entries");
        return std::nullopt;
    }

    std::string workbookPart = "xl/workbook.xml";
    std::map<QString, Relationship> packageRels;
    bool missing = false;
    if (!ReadRelationships(state, "", packageRels, &missing))
        return std::nullopt;
    for (const auto& [id, rel] : packageRels)
        if (EndsWith(rel.type, u"/officeDocument"))
            workbookPart = rel.target;

    std::vector<SheetEntry> entriesOfBook;
    if (!ReadWorkbookPart(state, workbookPart, entriesOfBook))
        return std::nullopt;
    std::map<QString, Relationship> bookRels;
    if (!ReadRelationships(state, workbookPart, bookRels, nullptr))
        return std::nullopt;

    XlsxWorkbook book;
    std::vector<int8_t> decimalsOfStyle;
    for (const auto& [id, rel] : bookRels) {
        if (EndsWith(rel.type, u"/styles") && !ReadStyles(state, rel.target, decimalsOfStyle))
            return std::nullopt;
    }
    for (const auto& [id, rel] : bookRels) {
        if (EndsWith(rel.type, u"/sharedStrings") && !ReadSharedStrings(state, rel.target, book))
            return std::nullopt;
    }
    const std::size_t sharedCount = book.strings.size();

    for (const auto& entry : entriesOfBook) {
        const auto rel = bookRels.find(entry.relationshipId);
        if (rel == bookRels.end()) {
            state.Fail("the sheet " + entry.name + " has no part");
            return std::nullopt;
        }
        if (!EndsWith(rel->second.type, u"/worksheet"))
            continue;  // chart and dialog sheets hold no cells
        XlsxSheet sheet;
        sheet.name = entry.name;
        if (!ReadSheet(state, rel->second.target, book, sharedCount, decimalsOfStyle, sheet))
            return std::nullopt;
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

std::string ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::optional<XlsxWorkbook> Finish(ReadState& state, std::string* error, std::optional<XlsxWorkbook> book)
{
    zip_discard(state.zip);
    if (!book && error)
        *error = state.error.empty() ? std::string("not a workbook") : state.error;
    return book;
}

}  // namespace

std::optional<XlsxWorkbook> ReadXlsxFile(const std::filesystem::path& path, std::string* error,
                                         const XlsxLimits& limits)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = "cannot open " + path.string();
        return std::nullopt;
    }
    if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes) {
        if (error)
            *error = path.string() + ": larger than " + std::to_string(limits.maxFileBytes) + " bytes";
        return std::nullopt;
    }
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        if (error)
            *error = path.string() + ": " + ZipErrorText(code);
        return std::nullopt;
    }
    ReadState state(limits);
    state.zip = zip;
    auto book = ReadArchive(state);
    if (!book && !state.error.empty())
        state.error = path.string() + ": " + state.error;
    return Finish(state, error, std::move(book));
}

std::optional<XlsxWorkbook> ReadXlsxBytes(std::span<const uint8_t> bytes, std::string* error,
                                          const XlsxLimits& limits)
{
    if (bytes.size() > limits.maxFileBytes) {
        if (error)
            *error = "larger than " + std::to_string(limits.maxFileBytes) + " bytes";
        return std::nullopt;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
    if (!source) {
        if (error)
            *error = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return std::nullopt;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!zip) {
        if (error)
            *error = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        zip_source_free(source);
        return std::nullopt;
    }
    zip_error_fini(&zipError);
    ReadState state(limits);
    state.zip = zip;
    return Finish(state, error, ReadArchive(state));
}

std::string XlsxCellText(const XlsxWorkbook& book, const XlsxCell& cell)
{
    switch (cell.kind) {
    case XlsxCellKind::Text:
        return cell.text < book.strings.size() ? book.strings[cell.text] : std::string();
    case XlsxCellKind::Number:
        return FormatXlsxNumber(cell.number, cell.decimals);
    case XlsxCellKind::Boolean:
        return cell.number != 0.0 ? "TRUE" : "FALSE";
    }
    return {};
}

int FixedDecimalsOfFormat(std::string_view formatCode)
{
    if (formatCode == "0")
        return 0;
    if (formatCode.size() < 3 || formatCode.substr(0, 2) != "0.")
        return -1;
    const std::string_view decimals = formatCode.substr(2);
    if (decimals.size() > static_cast<std::size_t>(kMaxFixedDecimals) ||
        decimals.find_first_not_of('0') != std::string_view::npos)
        return -1;
    return static_cast<int>(decimals.size());
}

std::string FormatXlsxNumber(double value, int decimals)
{
    char buffer[512];
    std::to_chars_result result;
    if (decimals >= 0 && decimals <= kMaxFixedDecimals)
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, result.ptr);
}

}  // namespace platform
