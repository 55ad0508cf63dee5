// The stretches of the staves that a grid with triplets writes as triplets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace korvel {

// A stretch of one staff written as triplets: a quarter beat, or a half bar of triplet
// quarters. Grids with triplets make them; the notes and rests in it are shown as 3 in the
// time of 2.
struct TupletSpan {
    int32_t Staff = 0;
    int64_t Start = 0; // tick
    int64_t End = 0;
    friend bool operator==(const TupletSpan&, const TupletSpan&) = default;
};

// The first span after (staff, tick) in spans sorted by staff, then start.
inline std::vector<TupletSpan>::const_iterator SpanAfter(const std::vector<TupletSpan>& spans,
                                                         int32_t staff, int64_t tick) {
    return std::upper_bound(spans.begin(), spans.end(), std::pair{staff, tick},
                            [](const std::pair<int32_t, int64_t>& k, const TupletSpan& s) {
                                return k.first < s.Staff ||
                                       (k.first == s.Staff && k.second < s.Start);
                            });
}

// The span of a staff that holds tick, or nullptr.
inline const TupletSpan* SpanHolding(const std::vector<TupletSpan>& spans, int32_t staff,
                                     int64_t tick) {
    auto it = SpanAfter(spans, staff, tick);
    if (it == spans.begin()) return nullptr;
    --it;
    return it->Staff == staff && tick >= it->Start && tick < it->End ? &*it : nullptr;
}

// A note or rest of a span from start to end is written as a triplet, unless it fills the span.
constexpr bool WrittenAsTriplet(const TupletSpan& span, int64_t start, int64_t end) {
    return !(start == span.Start && end >= span.End);
}

} // namespace korvel
