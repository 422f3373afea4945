// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's record reader on arbitrary bytes, as the report meets them in a results
// folder: it must refuse or accept without a fault, and what it accepts must write back
// to a record that reads the same.
#include "results/Journal.h"
#include "report/Report.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto record = Journal::Record::fromJson(bytes);
    if (!record)
        return 0;
    const QByteArray again = record->toJson();
    const auto back = Journal::Record::fromJson(again);
    if (!back || back->toJson() != again)
        std::abort();
    Report::Analysis analysis;
    analysis.add(*record);
    for (const Report::QuestionStats &q : analysis.questions())
        if (q.facility < 0 || q.facility > 1 || q.discrimination < -1.0000001 ||
            q.discrimination > 1.0000001)
            std::abort();
    return 0;
}
