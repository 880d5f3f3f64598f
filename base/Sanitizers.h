#pragma once

// Which sanitizer instruments this translation unit, as 1 or 0. gcc says so
// through __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang (the sanitizer
// build and the fuzzers) defines neither and answers only __has_feature.

#if defined(__SANITIZE_ADDRESS__)
#define ORVANTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ORVANTA_ADDRESS_SANITIZER
#define ORVANTA_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define ORVANTA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANTA_THREAD_SANITIZER 1
#endif
#endif
#ifndef ORVANTA_THREAD_SANITIZER
#define ORVANTA_THREAD_SANITIZER 0
#endif
