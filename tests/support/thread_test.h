// Tests that start threads are declared with these macros: the build reads the declarations
// to label the tests "threads" and to give them a place in the ThreadSanitizer run.
#pragma once
#include <gtest/gtest.h>

#define KEL_THREAD_TEST(suite, name) TEST(suite, name)
#define KEL_THREAD_TEST_F(fixture, name) TEST_F(fixture, name)
