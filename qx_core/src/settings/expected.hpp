#pragma once
// std::expected's transform for g++ 12, whose library does not have the monadic members yet.

#include <expected>
#include <functional>
#include <type_traits>
#include <utility>

namespace qx::core::settings {

// The value mapped through `f`, or the error unchanged. `f` takes no argument for expected<void>.
template <typename T, typename E, typename F>
auto transform(std::expected<T, E> result, F&& f) {
    if constexpr (std::is_void_v<T>) {
        using U = std::remove_cv_t<std::invoke_result_t<F>>;
        if (!result) {
            return std::expected<U, E>(std::unexpect, std::move(result.error()));
        }
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f));
            return std::expected<U, E>();
        } else {
            return std::expected<U, E>(std::invoke(std::forward<F>(f)));
        }
    } else {
        using U = std::remove_cv_t<std::invoke_result_t<F, T&&>>;
        if (!result) {
            return std::expected<U, E>(std::unexpect, std::move(result.error()));
        }
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f), std::move(*result));
            return std::expected<U, E>();
        } else {
            return std::expected<U, E>(std::invoke(std::forward<F>(f), std::move(*result)));
        }
    }
}

}  // namespace qx::core::settings
