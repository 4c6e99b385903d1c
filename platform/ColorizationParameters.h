#pragma once

#include <cstdint>

// The compositor's colour parameters, passed to and from its entry points by
// address in exactly this layout.
struct ColorizationParameters {
    uint32_t color; // 0xAARRGGBB
    uint32_t afterglowColor;
    uint32_t colorBalance;
    uint32_t afterglowBalance;
    uint32_t blurBalance;
    uint32_t sixthParameter;
    uint32_t seventhParameter;
};

static_assert(sizeof(ColorizationParameters) == 28, "the compositor expects seven packed words");
