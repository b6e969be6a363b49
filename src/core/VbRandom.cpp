#include "core/VbRandom.h"

#include "widgets/parts/Services.h"

#include <QDate>
#include <QTime>
#include <bit>
#include <cmath>
#include <cstdint>

namespace VbRandom {

namespace {
constexpr unsigned kMask = 0xFFFFFF;
constexpr float kScale = 16777216.0f;
unsigned g_state = 327680;
unsigned g_clockReseeds = 0;

unsigned step(unsigned s)
{
    return static_cast<unsigned>((std::uint64_t(s) * 1140671485u + 12820163u) & kMask);
}

// A 32-bit finaliser (from MurmurHash3) so that neighbouring times land far apart in the state.
std::uint32_t mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}
} // namespace

float next()
{
    g_state = step(g_state);
    return g_state / kScale;
}

float reseedNegative(float x)
{
    // -0 counts as negative, so that a scrambling key of 0 still gives a fixed sequence.
    if (!std::signbit(x))
        return x == 0 ? g_state / kScale : next(); // as BASIC's Rnd: 0 repeats the last value
    const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
    g_state = (b + (b >> 24)) & kMask;
    return next();
}

void reseedFromClock()
{
    const QDateTime now = Services::clock().now();
    const auto ms = static_cast<std::uint32_t>(now.time().msecsSinceStartOfDay());
    const auto day = static_cast<std::uint32_t>(now.date().toJulianDay());
    // The counter keeps two reseeds within one clock tick (or under a fixed test clock) apart.
    const std::uint32_t count = ++g_clockReseeds;
    unsigned s = mix(ms ^ mix(day ^ mix(count))) & kMask;
    if (s == g_state)
        s = (s + 1) & kMask;
    g_state = s;
}

unsigned state()
{
    return g_state;
}

void setState(unsigned s)
{
    g_state = s & kMask;
}

} // namespace VbRandom
