#pragma once
// Queries: the entities that have a set of components, as rows of references.
//
//   Query<Entity, Transform&, const Name&, With<Camera>, Without<Hidden>> cameras;
//   for (auto [entity, transform, name] : cameras) { ... }
//   auto row = cameras.single();  // std::expected<row, QuerySingleError>
//
// Row elements: `Entity`, `T&` (mutable), `const T&`. Filters: `With<T>`, `Without<T>`.
// A row is a std::tuple of the elements in order, filters left out.

#include "qx_engine/world.hpp"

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

// Each term looks its component store up once per query (`Cache`), then tests and fetches by it.
template <class T>
struct QueryTerm {  // a component reference
    using Component = std::remove_cvref_t<T>;
    using Cache = ComponentStore<Component>*;
    static constexpr bool required = true;
    static Cache cache(World& w) { return w.store<Component>(); }
    static bool matches(Cache s, Entity e) { return s && s->contains(e); }
    static std::tuple<T> fetch(Cache s, Entity e) { return {*s->get(e)}; }
    static const std::vector<Entity>* entities(Cache s) {
        static const std::vector<Entity> none;
        return s ? &s->entities() : &none;
    }
};
template <>
struct QueryTerm<Entity> {
    using Cache = std::nullptr_t;
    static constexpr bool required = false;
    static Cache cache(World&) { return nullptr; }
    static bool matches(Cache, Entity) { return true; }
    static std::tuple<Entity> fetch(Cache, Entity e) { return {e}; }
    static const std::vector<Entity>* entities(Cache) { return nullptr; }
};
template <class T>
struct QueryTerm<With<T>> {
    using Cache = ComponentStore<T>*;
    static constexpr bool required = true;
    static Cache cache(World& w) { return w.store<T>(); }
    static bool matches(Cache s, Entity e) { return s && s->contains(e); }
    static std::tuple<> fetch(Cache, Entity) { return {}; }
    static const std::vector<Entity>* entities(Cache s) { return QueryTerm<T&>::entities(s); }
};
template <class T>
struct QueryTerm<Without<T>> {
    using Cache = ComponentStore<T>*;
    static constexpr bool required = false;
    static Cache cache(World& w) { return w.store<T>(); }
    static bool matches(Cache s, Entity e) { return !s || !s->contains(e); }
    static std::tuple<> fetch(Cache, Entity) { return {}; }
    static const std::vector<Entity>* entities(Cache) { return nullptr; }
};

}  // namespace detail

template <class... Ts>
class Query {
public:
    using Row = decltype(std::tuple_cat(
        detail::QueryTerm<Ts>::fetch(std::declval<typename detail::QueryTerm<Ts>::Cache>(), Entity{})...));

    explicit Query(World& world)
        : world_(&world), caches_(detail::QueryTerm<Ts>::cache(world)...), candidates_(pick_candidates()) {}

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
        return world_->is_alive(e) && std::apply([&](auto... c) {
            return (detail::QueryTerm<Ts>::matches(c, e) && ...);
        }, caches_);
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
    // The shortest entity list of a required term, else every entity.
    const std::vector<Entity>* pick_candidates() const {
        const std::vector<Entity>* best = nullptr;
        std::apply([&](auto... c) {
            for (auto* list : {detail::QueryTerm<Ts>::entities(c)...}) {
                if (list && (!best || list->size() < best->size())) best = list;
            }
        }, caches_);
        return best ? best : &world_->alive_entities();
    }
    Row fetch(Entity e) const {
        return std::apply([&](auto... c) { return std::tuple_cat(detail::QueryTerm<Ts>::fetch(c, e)...); }, caches_);
    }

    World* world_;
    std::tuple<typename detail::QueryTerm<Ts>::Cache...> caches_;  // component stores, once
    const std::vector<Entity>* candidates_;
};

}  // namespace qx::engine
