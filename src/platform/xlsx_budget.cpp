/*
 * Charges the blocks an expat parser takes to a ReadBudget, and measures XML tokens as their bytes
 * go by. CreateBudgetedParser and BudgetScope set the thread's current budget, Allocate reads it,
 * and from then on the block's own header tells Reallocate and Free which budget to settle with.
 * TokenScanner works apart from that: it is a state machine that keeps its state and the length of
 * the open token between Feed calls, so a token cut by a chunk border is still counted whole.
 */
#include "platform/xlsx_budget.h"

#include <expat.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace platform::xlsx {
namespace {

// Each block the parser takes carries its size and its budget ahead of it, so that freeing and
// resizing it need nothing else; a new block is charged to the budget of the parser being made
// or fed on this thread (expat's memory functions take no context of their own).
struct alignas(std::max_align_t) Header {
    ReadBudget* budget;
    std::size_t size;
};

thread_local ReadBudget* t_budget = nullptr;

// What a block costs beyond its size: its header here and the allocator's own.
constexpr std::size_t kBlockCost = sizeof(Header) + 16;

// Charges first and allocates second, so the limit is checked before any memory is taken. With no
// budget set on this thread it returns null, which the parser takes for a lack of memory.
void* Allocate(std::size_t size)
{
    ReadBudget* budget = t_budget;
    if (!budget || !budget->Charge(size + kBlockCost))
        return nullptr;
    auto* header = static_cast<Header*>(std::malloc(size + sizeof(Header)));
    if (!header) {
        budget->Release(size + kBlockCost);
        return nullptr;
    }
    header->budget = budget;
    header->size = size;
    // The parser gets the address just past the header; Free and Reallocate step back by one
    // Header to find it again. Header's alignment keeps that address fit for any ordinary type.
    return header + 1;
}

void Free(void* block)
{
    if (!block)
        return;
    Header* header = static_cast<Header*>(block) - 1;
    header->budget->Release(header->size + kBlockCost);
    std::free(header);
}

void* Reallocate(void* block, std::size_t size)
{
    if (!block)
        return Allocate(size);
    Header* header = static_cast<Header*>(block) - 1;
    ReadBudget* budget = header->budget;
    const std::size_t old = header->size;
    // Only the difference is charged, as the block's fixed cost was paid when it was made: growing
    // from 100 to 160 bytes charges 60. A refusal leaves the old block and its charge as they
    // were.
    if (size > old && !budget->Charge(size - old))
        return nullptr;
    auto* moved = static_cast<Header*>(std::realloc(header, size + sizeof(Header)));
    if (!moved) {
        if (size > old)
            budget->Release(size - old);
        return nullptr;
    }
    // A shrinking block gives its bytes back only after realloc has succeeded; until then the old
    // size is still held.
    if (size < old)
        budget->Release(old - size);
    moved->size = size;
    return moved + 1;
}

constexpr XML_Memory_Handling_Suite kSuite{&Allocate, &Reallocate, &Free};

}  // namespace

XML_ParserStruct* CreateBudgetedParser(ReadBudget& budget, char namespaceSeparator)
{
    // The earlier budget is put back afterwards, so this may run inside a BudgetScope for another
    // budget.
    ReadBudget* const before = t_budget;
    t_budget = &budget;
    const XML_Char separator[2] = {namespaceSeparator, '\0'};
    XML_Parser parser = XML_ParserCreate_MM(nullptr, &kSuite, separator);
    t_budget = before;
    return parser;
}

BudgetScope::BudgetScope(ReadBudget& budget) : m_before(t_budget)
{
    t_budget = &budget;
}

BudgetScope::~BudgetScope()
{
    t_budget = m_before;
}

// Each round handles one state's stretch of bytes and adds its length to m_length. The count
// starts again at the '<' or '&' that opens a token, and plain text is never counted.
bool TokenScanner::Feed(const char* data, uint64_t size)
{
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        const char* const start = p;
        switch (m_state) {
        case State::Text:
            while (p < end && *p != '<' && *p != '&')
                ++p;
            if (p == end)
                return true;
            m_state = *p == '<' ? State::Open : State::Reference;
            m_length = 0;
            if (!Grow(1))
                return false;
            ++p;
            continue;
        case State::Reference:
            while (p < end && *p != ';' && *p != '<')
                ++p;
            if (!Grow(static_cast<uint64_t>(p - start)))
                return false;
            // The ';' is stepped over without being counted, so "&amp;" counts 4.
            if (p < end && *p == ';') {
                m_state = State::Text;
                ++p;
            } else if (p < end) {
                m_state = State::Text;  // the parser refuses it; the '<' starts the next token
            }
            continue;
        case State::Open:
            if (*p == '!') {
                m_state = State::Bang;
                m_bang = 0;
                ++p;
            } else if (*p == '?') {
                m_state = State::Instruction;
                m_run = 0;
                ++p;
            } else {
                // The character is not consumed here; the Tag state reads it on the next round, so
                // a '>' right after the '<' still ends the tag.
                m_state = State::Tag;
                m_quote = 0;
            }
            if (!Grow(static_cast<uint64_t>(p - start)))
                return false;
            continue;
        case State::Bang:
            // "<!--" a comment, "<![" a CDATA section, anything else a declaration.
            if (m_bang == 0 && *p == '-') {
                m_bang = 1;
                ++p;
            } else if (m_bang == 1 && *p == '-') {
                m_state = State::Comment;
                m_run = 0;
                ++p;
            } else if (m_bang == 0 && *p == '[') {
                m_state = State::Cdata;
                m_run = 0;
                ++p;
            } else {
                m_state = State::Declaration;
                m_quote = 0;
            }
            if (!Grow(static_cast<uint64_t>(p - start)))
                return false;
            continue;
        case State::Tag:
        case State::Declaration:
            while (p < end) {
                const char c = *p++;
                if (m_quote != 0) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    m_state = State::Text;
                    break;
                }
            }
            break;
        case State::Comment:
        case State::Instruction:
        case State::Cdata: {
            const char closing = m_state == State::Comment ? '-' : m_state == State::Cdata ? ']' : '?';
            const int needed = m_state == State::Instruction ? 1 : 2;
            while (p < end) {
                const char c = *p++;
                // A run longer than needed also closes, so "--->" ends a comment: m_run is 3 at
                // the '>' and 2 are needed.
                if (c == '>' && m_run >= needed) {
                    m_state = State::Text;
                    break;
                }
                m_run = c == closing ? m_run + 1 : 0;
            }
            break;
        }
        }
        if (!Grow(static_cast<uint64_t>(p - start)))
            return false;
    }
    return true;
}

}  // namespace platform::xlsx
