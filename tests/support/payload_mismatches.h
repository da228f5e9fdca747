#pragma once
// For its scope, window messages that reach a typed handler with another payload type (or none)
// are recorded here instead of stopping the test program; the messages are dropped, as a release
// build drops them.

#include "platform/message_target.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace testenv {

class RecordedPayloadMismatches {
public:
    RecordedPayloadMismatches()
        : m_previous(platform::InstallPayloadMismatchHandler(
              [this](const platform::PayloadMismatch& mismatch) { m_list.push_back(mismatch); }))
    {
    }
    ~RecordedPayloadMismatches() { platform::InstallPayloadMismatchHandler(std::move(m_previous)); }
    RecordedPayloadMismatches(const RecordedPayloadMismatches&) = delete;
    RecordedPayloadMismatches& operator=(const RecordedPayloadMismatches&) = delete;

    const std::vector<platform::PayloadMismatch>& List() const { return m_list; }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const platform::PayloadMismatch& m : m_list)
            ids.push_back(m.id);
        return ids;
    }

private:
    std::vector<platform::PayloadMismatch> m_list;
    platform::PayloadMismatchHandler m_previous;
};

}  // namespace testenv
