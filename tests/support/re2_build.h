// Whether this talmo was built with RE2, so that extended expressions (-E) are there.
#pragma once

namespace talmo::testing {

#ifdef TALMO_HAVE_RE2
inline constexpr bool builtWithRe2 = true;
#else
inline constexpr bool builtWithRe2 = false;
#endif

}  // namespace talmo::testing
