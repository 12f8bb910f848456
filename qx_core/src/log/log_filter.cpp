/*
 * Finds a target's log level by comparing it with a small table of prefixes, whatever their order
 * in it.
 */
#include "log/log_filter.hpp"

#include <array>

namespace qx::core::log {
namespace {

struct Directive {
    std::string_view prefix;
    spdlog::level::level_enum level;
};

constexpr spdlog::level::level_enum DEFAULT_LEVEL = spdlog::level::info;
constexpr std::array DIRECTIVES{
    Directive{GPU_LAYER_TARGET, spdlog::level::err},
    Directive{SHADER_TRANSLATOR_TARGET, spdlog::level::warn},
};

}  // namespace

spdlog::level::level_enum level_for_target(std::string_view target) {
    const Directive* best = nullptr;
    for (const Directive& directive : DIRECTIVES) {
        // "qx_gpu::shader::x" begins with both prefixes; the longer one wins and gives warn, while
        // "qx_gpu::x" gives err.
        if (target.starts_with(directive.prefix) &&
            (best == nullptr || directive.prefix.size() > best->prefix.size())) {
            best = &directive;
        }
    }
    return best != nullptr ? best->level : DEFAULT_LEVEL;
}

}  // namespace qx::core::log
