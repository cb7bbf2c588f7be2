// Edits of a lane's points and patterns that recording passes make: point
// reduction and cutting a time range out of the patterns.
//
// GUI thread: the recording passes call these while they write into the
// project; they allocate.
#pragma once

#include <cstdint>
#include <functional>

#include "automation/automation.hpp"

namespace autorec {

// Thins the points with times a..b (both included): of every run, only the
// points that deviate more than 0.003 from the straight line between the
// kept points around them stay; the first and last of the range always stay.
void thin(automation::Lane& lane, std::int64_t a, std::int64_t b);

// Removes from..to (both included) from the lane's patterns: a pattern over
// the whole range keeps its head and continues in a new tail pattern (id from
// `next_id`) at the same point of its wave; one starting inside keeps its
// part after the range; one inside is removed. The list ends sorted by start.
void cut_patterns(automation::Lane& lane, std::int64_t from, std::int64_t to, double samples_per_beat,
                  const std::function<std::uint64_t()>& next_id);

// Puts a point into the lane at its sorted place; a point at exactly that
// time takes the value (curve 0) instead.
void put_point(automation::Lane& lane, std::int64_t t, float v);

}  // namespace autorec
