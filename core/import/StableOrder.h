#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace nivlet {

// A stable merge sort that only ever asks `before(a, b)`: an element moves ahead of an earlier
// one only when `before` says so. Unlike the standard sorts it stays well defined, and finishes in
// n log n calls, when `before` is not a strict weak order (overlapping frames on a page).
template <class T, class Before>
void stableOrder(std::vector<T>& items, Before before) {
    std::size_t n = items.size();
    if (n < 2) return;
    std::vector<T> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = before(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]);
            while (i < mid) buffer[k++] = std::move(items[i++]);
            while (j < hi) buffer[k++] = std::move(items[j++]);
        }
        items.swap(buffer);
    }
}

}  // namespace nivlet
