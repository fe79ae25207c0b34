#pragma once
// Scale ends and steps of the bar graphs (single-precision arguments).
#include <array>
#include <cstdint>

using TEqualArr = std::array<uint16_t, 10>;
float RealMod(float k, float x);
int RealDiv(float k, float x);
// x rounded outward to a multiple of k (the bar graph scale rounds its ends this way).
float GetMinPoint(bool inverted, float k, float x);
float GetMaxPoint(bool inverted, float k, float x);
TEqualArr GetEqualSteps(int n);
