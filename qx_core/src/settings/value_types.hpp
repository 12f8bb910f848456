#pragma once
// The value types of the settings: colours and the five enumerations stored by variant name.

#include <array>
#include <cstdint>
#include <string_view>

namespace qx::core::settings {

struct Srgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Srgb&) const = default;
};

struct Srgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    bool operator==(const Srgba&) const = default;
};

// Enumerations are held as their variant index; the stored text is the variant name.
enum class UiScaling : std::uint8_t { X100, X125, X150, X175, X200, X225, X250, X275, X300, X325, X350, X375, X400 };
enum class MouseMode : std::uint8_t { Select, Pan };
enum class CenteringMode : std::uint8_t { Always, WhenHidden, Never };
enum class TransparencyMode : std::uint8_t { Off, ImagesOnly, GeometryOnly, ImagesAndGeometry, Full };
enum class GraphicsBackend : std::uint8_t { Vulkan, Metal, Dx12 };

// The variant names of an enumeration, in index order.
template <typename E>
struct EnumNames;

template <>
struct EnumNames<UiScaling> {
    static constexpr std::array<std::string_view, 13> NAMES{
        "X100", "X125", "X150", "X175", "X200", "X225", "X250",
        "X275", "X300", "X325", "X350", "X375", "X400"};
};
template <>
struct EnumNames<MouseMode> {
    static constexpr std::array<std::string_view, 2> NAMES{"Select", "Pan"};
};
template <>
struct EnumNames<CenteringMode> {
    static constexpr std::array<std::string_view, 3> NAMES{"Always", "WhenHidden", "Never"};
};
template <>
struct EnumNames<TransparencyMode> {
    static constexpr std::array<std::string_view, 5> NAMES{"Off", "ImagesOnly", "GeometryOnly",
                                                           "ImagesAndGeometry", "Full"};
};
template <>
struct EnumNames<GraphicsBackend> {
    static constexpr std::array<std::string_view, 3> NAMES{"Vulkan", "Metal", "Dx12"};
};

template <typename E>
concept SettingsEnum = requires { EnumNames<E>::NAMES; };

template <SettingsEnum E>
constexpr std::string_view enum_name(E value) {
    return EnumNames<E>::NAMES[static_cast<std::size_t>(value)];
}

// The GUI's scale factor of a UiScaling: 1.0 + 0.25 per step.
constexpr float ui_scale_factor(UiScaling scaling) {
    return 1.0F + 0.25F * static_cast<float>(static_cast<int>(scaling));
}

}  // namespace qx::core::settings
