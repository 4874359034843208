// Sets over one-byte enumerations, held in a fixed-width integer whose bit n is member n.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vcl {

template <class E, class Bits = std::uint32_t>
class TSet {
    static_assert(std::is_enum_v<E>, "TSet holds enumeration values");
    static_assert(std::is_unsigned_v<Bits>, "TSet is held in an unsigned integer");

public:
    using Storage = Bits;

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> Members) {
        for (E M : Members) FBits |= Bit(M);
    }

    static constexpr TSet FromRaw(Bits Raw) {
        TSet S;
        S.FBits = Raw;
        return S;
    }
    constexpr Bits Raw() const { return FBits; }

    constexpr bool Contains(E M) const { return (FBits & Bit(M)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }

    // Include and exclude, in the class library's stream style: Shift << ssCtrl.
    constexpr TSet& operator<<(E M) {
        FBits |= Bit(M);
        return *this;
    }
    constexpr TSet& operator>>(E M) {
        FBits &= static_cast<Bits>(~Bit(M));
        return *this;
    }
    constexpr TSet operator+(TSet O) const { return FromRaw(FBits | O.FBits); }
    constexpr TSet operator*(TSet O) const { return FromRaw(FBits & O.FBits); }
    constexpr TSet operator-(TSet O) const { return FromRaw(FBits & static_cast<Bits>(~O.FBits)); }
    constexpr TSet& operator+=(TSet O) { return *this = *this + O; }
    constexpr TSet& operator*=(TSet O) { return *this = *this * O; }
    constexpr TSet& operator-=(TSet O) { return *this = *this - O; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr Bits Bit(E M) {
        const auto N = static_cast<unsigned>(M);
        // A member beyond the storage is a programming error; keep it out of the set.
        return N < sizeof(Bits) * 8 ? static_cast<Bits>(Bits{1} << N) : Bits{0};
    }
    Bits FBits = 0;
};

}  // namespace vcl
