#pragma once
// What a workbook read may hold and scan: one budget that every holder charges before it takes
// memory (the XML parser included, through its memory functions), and a scan of the bytes fed
// to the parser that refuses a token no workbook writes before the parser scans it again and
// again.

#include <cstdint>

struct XML_ParserStruct;

namespace platform::xlsx {

class ReadBudget {
public:
    explicit ReadBudget(uint64_t limit) : m_limit(limit) {}

    // False, taking nothing, when the bytes would pass the limit.
    bool Charge(uint64_t bytes)
    {
        if (bytes > m_limit - m_held) {
            m_spent = true;
            return false;
        }
        m_held += bytes;
        if (m_held > m_peak)
            m_peak = m_held;
        return true;
    }
    void Release(uint64_t bytes) { m_held -= bytes < m_held ? bytes : m_held; }

    uint64_t Limit() const { return m_limit; }
    uint64_t Held() const { return m_held; }
    uint64_t Peak() const { return m_peak; }
    // Whether a charge was refused: memory the parser lacked was the budget's, not the system's.
    bool Spent() const { return m_spent; }

private:
    uint64_t m_limit;
    uint64_t m_held = 0;
    uint64_t m_peak = 0;
    bool m_spent = false;
};

// A namespace-aware parser whose every allocation is charged to the budget (and given back when
// freed); null when even that could not be had. The budget must outlive the parser.
XML_ParserStruct* CreateBudgetedParser(ReadBudget& budget, char namespaceSeparator);

// While it lives, the parser's allocations on this thread are charged to the budget: around
// every call that feeds the parser or frees it.
class BudgetScope {
public:
    explicit BudgetScope(ReadBudget& budget);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    ReadBudget* m_before;
};

// The XML tokens of a part as its bytes pass, by kind only: text, a reference, a tag (quotes
// kept apart, so a '>' inside an attribute value does not end it), a comment, a processing
// instruction, a CDATA section, a declaration. Feed reports the first token that grows past
// the length limit; text between tags may run on (the parser hands it on in pieces).
class TokenScanner {
public:
    explicit TokenScanner(uint64_t maxTokenBytes) : m_max(maxTokenBytes) {}
    // False once a token is longer than the limit.
    bool Feed(const char* data, uint64_t size);

private:
    enum class State : uint8_t { Text, Reference, Open, Bang, Tag, Comment, Instruction, Cdata, Declaration };
    bool Grow(uint64_t bytes)
    {
        m_length += bytes;
        return m_length <= m_max;
    }

    uint64_t m_max;
    State m_state = State::Text;
    uint64_t m_length = 0;  // of the token being scanned
    char m_quote = 0;       // inside a tag or declaration: the open quote, or 0
    int m_run = 0;          // closing characters seen: '-' of "-->", ']' of "]]>", '?' of "?>"
    int m_bang = 0;         // characters after "<!" looked at to tell a comment from a CDATA section
};

}  // namespace platform::xlsx
