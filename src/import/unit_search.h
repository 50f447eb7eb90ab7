#pragma once

// Finding given UTF-16 units in decoded export text. Line ends and
// delimiters are what the reader looks for in every character of an export,
// so the search compares eight units at once where the processor has SSE2
// (every x86-64, on Linux and Windows alike) and goes unit by unit
// elsewhere. Both forms give the same answers; the tests hold the
// unit-by-unit form against the other.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#endif

namespace viloris {

// The first unit in [from, end) that is `a` or `b`; `end` when there is none.
inline const char16_t *find_either_by_unit(const char16_t *from, const char16_t *end, char16_t a, char16_t b)
{
    while (from != end && *from != a && *from != b)
        ++from;
    return from;
}

inline const char16_t *find_either(const char16_t *from, const char16_t *end, char16_t a, char16_t b)
{
#if defined(__SSE2__)
    const __m128i all_a = _mm_set1_epi16(static_cast<short>(a));
    const __m128i all_b = _mm_set1_epi16(static_cast<short>(b));
    for (; end - from >= 8; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi16(units, all_a), _mm_cmpeq_epi16(units, all_b));
        // Two mask bits per unit.
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)))
            return from + std::countr_zero(mask) / 2;
    }
#endif
    return find_either_by_unit(from, end, a, b);
}

// Calls `visit(position)` for every unit in [begin, end) that is `c`, in
// order.
template <typename Visit>
void for_each_unit_by_unit(const char16_t *begin, const char16_t *end, char16_t c, Visit visit)
{
    for (; begin != end; ++begin) {
        if (*begin == c)
            visit(begin);
    }
}

template <typename Visit>
void for_each_unit(const char16_t *begin, const char16_t *end, char16_t c, Visit visit)
{
#if defined(__SSE2__)
    const __m128i all_c = _mm_set1_epi16(static_cast<short>(c));
    for (; end - begin >= 8; begin += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin));
        // One mask bit per unit: the lower of its two bytes.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, all_c))) & 0x5555u;
        for (; mask != 0; mask &= mask - 1)
            visit(begin + std::countr_zero(mask) / 2);
    }
#endif
    for_each_unit_by_unit(begin, end, c, visit);
}

} // namespace viloris
