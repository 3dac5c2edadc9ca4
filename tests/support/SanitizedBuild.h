#pragma once

// TZ_TEST_SANITIZED is defined where a sanitizer runs this build (GCC names it with a macro, Clang answers
// __has_feature), for the bounds that code slowed down by it needs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TZ_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TZ_TEST_SANITIZED 1
#endif
#endif
