// The codes of a list window's operations (the `sysright_img_id` of its operation rows), as the
// action handlers dispatch on them.
#pragma once

namespace ListAction {
inline constexpr int Close = 0;
inline constexpr int Run = 2;
inline constexpr int New = 3;
inline constexpr int Modify = 4;
inline constexpr int Delete = 5;
inline constexpr int Audit = 6;
inline constexpr int Export = 7;
inline constexpr int Print = 8;
inline constexpr int Query = 10;
inline constexpr int Copy = 12;
inline constexpr int Design = 15;
// A bill's process steps.
inline constexpr int StepBack = 23;
inline constexpr int StepOn = 24;
} // namespace ListAction
