// Whether this is a checking build: every shortcut of the scheduler also makes the long way
// beside its own result and stops at a difference. A constant rather than an #if, so that
// the checks compile in every build.
#pragma once

#ifdef VELA_CHECK_STEP_MEMO
inline constexpr bool checking_build = true;
#else
inline constexpr bool checking_build = false;
#endif

// Whether every shortened commitment what-if is compared with the full one.
#ifdef VELA_CHECK_WHAT_IF
inline constexpr bool checking_what_if = true;
#else
inline constexpr bool checking_what_if = false;
#endif
