// Number texts of the referral screens. A commission amount in yuan shows as "points" (yuan ×
// 10000, computed in single precision like the records) and as yuan; fixed decimals round halves
// away from zero, as the screens have always shown them.
#pragma once
#include <string>

namespace sizzle::invite_text {

// `v` with exactly `decimals` decimals (halves away from zero); thousands separators with `group`.
std::string Fixed(double v, int decimals, bool group = false);
// The shortest decimal text that reads back as the same float ("0.3", "20", "12345.6").
std::string Shortest(float v);
// yuan × 10000 in single precision.
float Points(float yuan);
// Points with thousands separators and no decimals ("12,346").
std::string PointsText(float yuan);
// Points rounded to the nearest integer, halves to even, plain ("3000").
std::string PointsRounded(float yuan);
// "约" + yuan with three decimals below 100, else with thousands separators and no decimals, + "元".
std::string YuanText(float yuan);

}  // namespace sizzle::invite_text
