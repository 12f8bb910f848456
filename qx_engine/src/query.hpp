#pragma once
// Queries: the entities that have a set of components, as rows of references.
//
//   Query<Entity, Transform&, const Name&, With<Camera>, Without<Hidden>> cameras;
//   for (auto [entity, transform, name] : cameras) { ... }
//   auto row = cameras.single();  // std::expected<row, QuerySingleError>
//
// Row elements: `Entity`, `T&` (mutable), `const T&`. Filters: `With<T>`, `Without<T>`.
// A row is a std::tuple of the elements in order, filters left out.

#include "world.hpp"

#include <algorithm>
#include <cstddef>
#include <expected>
#include <tuple>
#include <type_traits>

namespace qx::engine {

template <class T>
struct With {};  // filter: the entity has a T
template <class T>
struct Without {};  // filter: the entity has no T

enum class QuerySingleError {
    NoEntities,        // nothing matched
    MultipleEntities,  // more than one entity matched
};

namespace detail {

template <class T>
struct QueryTerm {  // a component reference
    using Component = std::remove_cvref_t<T>;
    static constexpr bool is_row = true;
    static constexpr bool required = true;
    static bool matches(World& w, Entity e) { return w.has<Component>(e); }
    static std::tuple<T> fetch(World& w, Entity e) { return {*w.get<Component>(e)}; }
};
template <>
struct QueryTerm<Entity> {
    using Component = void;
    static constexpr bool is_row = true;
    static constexpr bool required = false;
    static bool matches(World&, Entity) { return true; }
    static std::tuple<Entity> fetch(World&, Entity e) { return {e}; }
};
template <class T>
struct QueryTerm<With<T>> {
    using Component = T;
    static constexpr bool is_row = false;
    static constexpr bool required = true;
    static bool matches(World& w, Entity e) { return w.has<T>(e); }
    static std::tuple<> fetch(World&, Entity) { return {}; }
};
template <class T>
struct QueryTerm<Without<T>> {
    using Component = void;
    static constexpr bool is_row = false;
    static constexpr bool required = false;
    static bool matches(World& w, Entity e) { return !w.has<T>(e); }
    static std::tuple<> fetch(World&, Entity) { return {}; }
};

template <class T>
const std::vector<Entity>* required_entities(World& w) {
    using Term = QueryTerm<T>;
    if constexpr (Term::required) {
        auto* s = w.store<typename Term::Component>();
        static const std::vector<Entity> none;
        return s ? &s->entities() : &none;
    } else {
        return nullptr;
    }
}

}  // namespace detail

template <class... Ts>
class Query {
public:
    using Row = decltype(std::tuple_cat(detail::QueryTerm<Ts>::fetch(std::declval<World&>(),
                                                                       Entity{})...));

    explicit Query(World& world) : world_(&world), candidates_(pick_candidates(world)) {}

    class Iterator {
    public:
        Iterator(const Query* q, std::size_t i) : query_(q), index_(i) { skip(); }
        Row operator*() const { return query_->fetch((*query_->candidates_)[index_]); }
        Iterator& operator++() {
            ++index_;
            skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        void skip() {
            while (index_ < query_->candidates_->size() &&
                   !query_->matches((*query_->candidates_)[index_])) {
                ++index_;
            }
        }
        const Query* query_;
        std::size_t index_;
    };

    Iterator begin() const { return {this, 0}; }                    // rows in storage order
    Iterator end() const { return {this, candidates_->size()}; }    //
    [[nodiscard]] bool matches(Entity e) const {                    // e has every term
        return world_->is_alive(e) && (detail::QueryTerm<Ts>::matches(*world_, e) && ...);
    }
    std::expected<Row, QuerySingleError> get(Entity e) const {  // NoEntities when e does not match
        if (!matches(e)) return std::unexpected(QuerySingleError::NoEntities);
        return fetch(e);
    }
    std::expected<Row, QuerySingleError> single() const {  // exactly one matching entity
        auto it = begin();
        if (it == end()) return std::unexpected(QuerySingleError::NoEntities);
        auto next = it;
        if (++next != end()) return std::unexpected(QuerySingleError::MultipleEntities);
        return *it;
    }
    [[nodiscard]] std::size_t count() const {  // matching entities
        std::size_t n = 0;
        for (auto it = begin(); it != end(); ++it) ++n;
        return n;
    }
    [[nodiscard]] bool empty() const { return begin() == end(); }

private:
    static const std::vector<Entity>* pick_candidates(World& w) {
        const std::vector<Entity>* best = nullptr;
        for (auto* list : {detail::required_entities<Ts>(w)...}) {
            if (list && (!best || list->size() < best->size())) best = list;
        }
        return best ? best : &w.alive_entities();
    }
    Row fetch(Entity e) const { return std::tuple_cat(detail::QueryTerm<Ts>::fetch(*world_, e)...); }

    World* world_;
    const std::vector<Entity>* candidates_;
};

}  // namespace qx::engine
