#pragma once
// How the embedded image is stored: byte i of the stored array is unscrambled by rotating it left
// by (i + K) mod 8 bits, XOR-ing it with M and rotating it left again by (K - i) mod 8 bits. The
// build-time generator stores the image through the inverse. Shared by the generator and the
// program, so the two always agree.

#include <cstddef>
#include <cstdint>

namespace qx::core::loading::embedded_image {

inline constexpr std::uint32_t K = 5;
inline constexpr std::uint8_t M = 0xA7;

constexpr std::uint8_t rotl(std::uint8_t value, unsigned bits) {
    bits &= 7U;
    return static_cast<std::uint8_t>((value << bits) | (value >> ((8U - bits) & 7U)));
}
constexpr std::uint8_t rotr(std::uint8_t value, unsigned bits) { return rotl(value, (8U - (bits & 7U)) & 7U); }

constexpr unsigned first_turn(std::size_t i) { return static_cast<unsigned>((i + K) % 8); }
constexpr unsigned second_turn(std::size_t i) { return static_cast<unsigned>((K + 8 - i % 8) % 8); }

constexpr std::uint8_t unscramble(std::uint8_t stored, std::size_t i) {
    return rotl(static_cast<std::uint8_t>(rotl(stored, first_turn(i)) ^ M), second_turn(i));
}
constexpr std::uint8_t scramble(std::uint8_t plain, std::size_t i) {
    return rotr(static_cast<std::uint8_t>(rotr(plain, second_turn(i)) ^ M), first_turn(i));
}

}  // namespace qx::core::loading::embedded_image
