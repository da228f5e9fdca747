// The workbook's strings in blocks: the first small, each next twice the last up to a cap, so a
// small workbook takes little and a large one a few hundred blocks.

#include "platform/xlsx_reader.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kLargestBlockBytes = 1 << 20;

}  // namespace

// The capacity to reserve before adding one element: unchanged while there is room, else doubled
// and at least 16, so 0 gives 16 and 16 gives 32. GrowthOf and Add both use it, so the growth
// foretold is the growth asked for.
std::size_t XlsxStrings::NextCapacity(std::size_t size, std::size_t capacity)
{
    return size < capacity ? capacity : std::max<std::size_t>(16, capacity * 2);
}

std::size_t XlsxStrings::NextBlockBytes(std::size_t textBytes) const
{
    // Only the last block is tried; room left over in earlier ones stays unused.
    if (!m_blocks.empty()) {
        const Block& last = m_blocks.back();
        if (last.capacity - last.used >= textBytes)
            return 0;
    }
    const std::size_t grown = m_blocks.empty() ? kFirstBlockBytes
                                               : std::min(m_blocks.back().capacity * 2, kLargestBlockBytes);
    // A text longer than the next block gets a block of exactly its own size, since a text is
    // never split.
    return std::max(grown, textBytes);
}

uint64_t XlsxStrings::HeldBytes() const
{
    return m_blockBytes + m_spans.capacity() * sizeof(Span) + m_blocks.capacity() * sizeof(Block);
}

uint64_t XlsxStrings::GrowthOf(std::size_t textBytes) const
{
    uint64_t growth = NextBlockBytes(textBytes);
    const std::size_t spans = NextCapacity(m_spans.size(), m_spans.capacity());
    // The new array counts in full, not just the difference, because old and new exist together
    // while the elements move.
    if (spans != m_spans.capacity())
        growth += spans * sizeof(Span);
    if (growth > 0 && m_blocks.size() == m_blocks.capacity())
        growth += NextCapacity(m_blocks.size(), m_blocks.capacity()) * sizeof(Block);
    return growth;
}

uint32_t XlsxStrings::Add(std::string_view text)
{
    if (const std::size_t bytes = NextBlockBytes(text.size()); bytes > 0) {
        m_blocks.reserve(NextCapacity(m_blocks.size(), m_blocks.capacity()));
        m_blocks.push_back(Block{std::make_unique<char[]>(bytes), bytes, 0});
        m_blockBytes += bytes;
    }
    m_spans.reserve(NextCapacity(m_spans.size(), m_spans.capacity()));
    Block& block = m_blocks.back();
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
        std::memcpy(block.data.get() + block.used, text.data(), text.size());
    m_spans.push_back(Span{static_cast<uint32_t>(m_blocks.size() - 1), static_cast<uint32_t>(block.used),
                           static_cast<uint32_t>(text.size())});
    block.used += text.size();
    return static_cast<uint32_t>(m_spans.size() - 1);
}

}  // namespace platform
