#pragma once
// The index-linked lists the sweeps keep in per-edge arrays: the active edge list and the
// coincidence rings. No operation allocates; every operation checks the indices it is given.

#include "qx_tess/arena_list.hpp"
#include "qx_tess/tess_edge.hpp"

#include <cstdint>
#include <utility>

namespace qx::tess {

// A doubly linked list of edge indices (NO_INDEX for none).
struct ActiveEdgeList {
    Checked<std::uint64_t> prev;
    Checked<std::uint64_t> next;
    std::uint64_t head = NO_INDEX;
    std::uint64_t tail = NO_INDEX;

    bool empty() const { return head == NO_INDEX; }

    // Links e just before `before` (NO_INDEX appends). Returns the entry now in front of e.
    std::uint64_t insert(std::uint64_t e, std::uint64_t before) {
        prev.index(e);
        if (before != NO_INDEX) prev.index(before);
        const std::uint64_t p = before == NO_INDEX ? tail : prev[before];
        const std::uint64_t n = p == NO_INDEX ? head : next[p];
        join(p, e);
        join(e, n);
        return p;
    }

    // Unlinks e; e's own links are left as they were.
    void remove(std::uint64_t e) {
        prev.index(e);
        join(prev[e], next[e]);
    }

    // `fresh` takes the place of `old`; old's own links are left as they were.
    void replace(std::uint64_t old, std::uint64_t fresh) {
        prev.index(old);
        prev.index(fresh);
        const std::uint64_t p = prev[old];
        const std::uint64_t n = next[old];
        join(p, fresh);
        join(fresh, n);
    }

    // a and b exchange places, neighbours or not.
    void swap(std::uint64_t a, std::uint64_t b) {
        prev.index(a);
        prev.index(b);
        if (a == b) return;
        if (next[b] == a) std::swap(a, b);
        const std::uint64_t pa = prev[a], na = next[a], pb = prev[b], nb = next[b];
        if (na == b) {  // neighbours: pa, b, a, nb
            join(pa, b);
            join(b, a);
            join(a, nb);
        } else {
            join(pa, b);
            join(b, na);
            join(pb, a);
            join(a, nb);
        }
    }

private:
    // Makes `second` follow `first`; NO_INDEX on either side stands for the list's ends.
    void join(std::uint64_t first, std::uint64_t second) {
        if (first != NO_INDEX) {
            next[first] = second;
        } else {
            head = second;
        }
        if (second != NO_INDEX) {
            prev[second] = first;
        } else {
            tail = first;
        }
    }
};

// Circular lists of coincident edges; an edge alone links to itself.
struct CoincidenceRings {
    Checked<std::uint64_t> ring_prev;
    Checked<std::uint64_t> ring_next;

    bool alone(std::uint64_t e) const { return ring_next[e] == e; }

    // Puts e (alone) into o's ring, just before o.
    void link(std::uint64_t e, std::uint64_t o) {
        ring_prev.index(e);
        ring_prev.index(o);
        const std::uint64_t p = ring_prev[o];
        ring_next[p] = e;
        ring_prev[e] = p;
        ring_next[e] = o;
        ring_prev[o] = e;
    }

    // Joins e's neighbours and leaves e alone.
    void unlink(std::uint64_t e) {
        ring_prev.index(e);
        const std::uint64_t p = ring_prev[e];
        const std::uint64_t n = ring_next[e];
        ring_next[p] = n;
        ring_prev[n] = p;
        ring_prev[e] = e;
        ring_next[e] = e;
    }
};

}  // namespace qx::tess
