// The poster sizes the program makes: 1 to 10 A4 landscape pages per side.
// The question and -n accept these and no other.
#pragma once

// The smallest and largest poster, in pages per side.
constexpr long kSmallestPoster = 1;
constexpr long kLargestPoster = 10;

constexpr bool is_poster_size(long pages) { return pages >= kSmallestPoster && pages <= kLargestPoster; }
