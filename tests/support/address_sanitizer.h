#pragma once
// TALLY_TEST_ADDRESS_SANITIZER is defined in a build with the address sanitizer, which reserves
// more address space than a test's limits allow: such tests skip there.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALLY_TEST_ADDRESS_SANITIZER 1
#endif
